#!/usr/bin/env bash
# Builds both architectures: build/i686 (the 32-bit product) and build/x86_64
# (the same sources for 64-bit, with the tests that run under wine64), and the
# native build build/native (host clang: the portable parts under sanitizers,
# the fuzzers, and the native packer runtimepack). The native packer is built
# first: the Windows builds pack their sample runtime with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/native" >/dev/null
cmake --build "$root/build/native" -j "$jobs" --target runtimepack

for arch in i686 x86_64; do
  tests=OFF
  [ "$arch" = x86_64 ] && tests=ON
  cmake -S "$root" -B "$root/build/$arch" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
    -DBOOT_RUNTIMEPACK="$root/build/native/runtimepack" \
    -DBOOT_TESTS=$tests >/dev/null
  cmake --build "$root/build/$arch" -j "$jobs"
done

cmake --build "$root/build/native" -j "$jobs"
