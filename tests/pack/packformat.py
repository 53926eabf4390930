"""A second, independent writer of the runtime package format (see
docs/package-format.md), for tests only: it makes packages that the packer never
would (paths that leave the target, sizes that lie, damaged frames), packages
of the first format, and the fuzzer's seeds. Frames are made by the zstd
command-line program.

entries: a list of ("folder", path) and ("file", path, content) tuples; a
path given as bytes is written as it stands (a name that is not UTF-8).
"""
import struct
import subprocess
import zlib

KIND = {"folder": 1, "file": 2}
FRAME_CONTENT = 4 << 20


def encode_entries(entries, sizes=None, crcs=None):
    """The entry list; sizes/crcs map a path to a lying value."""
    sizes = sizes or {}
    crcs = crcs or {}
    out = struct.pack("<I", len(entries))
    for entry in entries:
        kind, path = entry[0], entry[1] if isinstance(entry[1], bytes) else entry[1].encode("utf-8")
        out += struct.pack("<BBH", KIND[kind], 0, len(path)) + path
        if kind == "file":
            content = entry[2]
            out += struct.pack("<QI", sizes.get(entry[1], len(content)),
                               crcs.get(entry[1], zlib.crc32(content)))
    return out


def trailer(data, index, version):
    return struct.pack("<QQII", len(data), len(index), zlib.crc32(index), version) + b"RTPKTAIL"


def zstd_frame(content, level=3):
    return subprocess.run(["zstd", "-q", "-c", f"-{level}", "--check"], input=content,
                          capture_output=True, check=True).stdout


def frames_of(entries, frame_content=FRAME_CONTENT):
    """The files' content cut into frames: [(compressed bytes, content size)]."""
    content = b"".join(e[2] for e in entries if e[0] == "file")
    pieces = [content[i:i + frame_content] for i in range(0, len(content), frame_content)]
    return [(zstd_frame(piece), len(piece)) for piece in pieces]


def package(stub, entries, sizes=None, crcs=None, frames=None, table=None):
    """A package of the current format (2). frames: [(bytes, content size)]
    to use instead of the true ones; table: the frame table's (compressed,
    content) pairs to write instead of the true ones."""
    frames = frames_of(entries) if frames is None else frames
    data = b"".join(f[0] for f in frames)
    table = [(len(f[0]), f[1]) for f in frames] if table is None else table
    index = struct.pack("<I", len(table)) + b"".join(struct.pack("<II", *t) for t in table)
    index += encode_entries(entries, sizes, crcs)
    return stub + data + index + trailer(data, index, 2)


def package_v1(stub, entries, sizes=None, crcs=None, level=9):
    """A package of the first format: one raw deflate stream."""
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    data = b"".join(compressor.compress(e[2]) for e in entries if e[0] == "file")
    data += compressor.flush()
    index = encode_entries(entries, sizes, crcs)
    return stub + data + index + trailer(data, index, 1)
