"""Folder trees as values, for the Python tests that compare what a program
wrote with what it was given."""
import os


def snapshot(root):
    """Every folder and file under root: relative path to content (None for folders)."""
    tree = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            tree[os.path.relpath(os.path.join(folder, d), root)] = None
        for f in files:
            with open(os.path.join(folder, f), "rb") as handle:
                tree[os.path.relpath(os.path.join(folder, f), root)] = handle.read()
    return tree


def content_bytes(root):
    """The bytes of every file under root, added up."""
    return sum(len(c) for c in snapshot(root).values() if c is not None)


def files_under(root):
    """Every file under root (folders left out): relative path to its bytes."""
    return {path: content for path, content in snapshot(root).items() if content is not None}


def write_large_tree(tree):
    """The staging tests' and benchmarks' large tree: 2,000 files of 8 KiB of
    random bytes in 20 folders, each nested two deep below its group, and one
    of 24 MiB (2,001 files)."""
    for d in range(20):
        folder = os.path.join(tree, f"group{d % 4}", f"dir{d:03d}")
        os.makedirs(folder)
        for n in range(100):
            with open(os.path.join(folder, f"file{n:05d}.dat"), "wb") as f:
                f.write(os.urandom(8192))
    with open(os.path.join(tree, "big.bin"), "wb") as f:
        for _ in range(24):
            f.write(os.urandom(1 << 20))
