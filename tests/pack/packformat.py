"""A second, independent writer of the runtime package format (see the README,
"Runtime packages"), for tests only: it makes packages that the packer never
would (paths that leave the target, sizes that lie) and the fuzzer's seeds.

entries: a list of ("folder", path) and ("file", path, content) tuples.
"""
import struct
import zlib

KIND = {"folder": 1, "file": 2}


def encode_index(entries, sizes=None, crcs=None):
    """The index; sizes/crcs map a path to a lying value."""
    sizes = sizes or {}
    crcs = crcs or {}
    out = struct.pack("<I", len(entries))
    for entry in entries:
        kind, path = entry[0], entry[1].encode("utf-8")
        out += struct.pack("<BBH", KIND[kind], 0, len(path)) + path
        if kind == "file":
            content = entry[2]
            out += struct.pack("<QI", sizes.get(entry[1], len(content)),
                               crcs.get(entry[1], zlib.crc32(content)))
    return out


def package(stub, entries, sizes=None, crcs=None, level=9):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    data = b"".join(compressor.compress(e[2]) for e in entries if e[0] == "file")
    data += compressor.flush()
    index = encode_index(entries, sizes, crcs)
    trailer = struct.pack("<QQII", len(data), len(index), zlib.crc32(index), 1) + b"RTPKTAIL"
    return stub + data + index + trailer
