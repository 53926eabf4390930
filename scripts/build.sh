#!/usr/bin/env bash
# Builds both architectures: build/i686 (the 32-bit product) and build/x86_64
# (the same sources for 64-bit, with the tests that run under wine64), then
# build/native: the portable core with its unit tests and fuzzers, by the host's
# clang under the sanitizers, and the native runtime packer runtimepack.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# ccache, where it is installed, shares compiled objects between builds and
# clones: the build folder's and the source tree's paths are mapped out of
# every object (-ffile-prefix-map), so two clones compile to the same bytes
# and one may take the other's objects.
launcher=()
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_IGNOREOPTIONS='-ffile-prefix-map=*'
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The native packer first: the Windows builds pack their sample runtime with it.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$root/build/native" -j "$jobs" --target runtimepack

for arch in i686 x86_64; do
  tests=OFF
  [ "$arch" = x86_64 ] && tests=ON
  cmake -S "$root" -B "$root/build/$arch" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
    -DBOOT_RUNTIMEPACK="$root/build/native/runtimepack" \
    -DBOOT_TESTS=$tests "${launcher[@]}" >/dev/null
  cmake --build "$root/build/$arch" -j "$jobs"
done

# The native build also installs the kit, with the Windows programs of both builds.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBOOT_I686_BUILD="$root/build/i686" -DBOOT_X86_64_BUILD="$root/build/x86_64" "${launcher[@]}" >/dev/null
cmake --build "$root/build/native" -j "$jobs"
