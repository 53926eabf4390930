#!/usr/bin/env python3
"""Writes the stand-in package's payload (standins/StubPayload.h, the files its
unpack writes) as a tree, so that the packer can pack the stand-in with the
index of exactly what it unpacks: the depot check compares the two.

usage: write_payload.py <folder>
"""
import os
import sys

folder = sys.argv[1]
binary = bytes((i * 131 + i // 256) & 0xFF for i in range(70000))
files = {
    "release": b'JAVA_VERSION="1.8.0-stub"\r\nOS_ARCH="stub"\r\n',
    "bin/java.txt": b"stand-in for the Java launcher\n",
    "lib/rt.jar": binary,
    "lib/ext/empty.dat": b"",
}
for path, content in files.items():
    target = os.path.join(folder, path)
    os.makedirs(os.path.dirname(target) or folder, exist_ok=True)
    with open(target, "wb") as out:
        out.write(content)
