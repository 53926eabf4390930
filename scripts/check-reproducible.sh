#!/usr/bin/env bash
# Fails when setup.exe is not reproducible: compiles the i686 program a second
# time, from a copy of the source tree in another folder, into a build folder
# of its own, without ccache (a cached object would hide a compile that
# differs), and compares it byte for byte with build/i686/setup.exe. Only the
# program's own target is built, so this costs one compile of setup.exe.
#
#   bash scripts/check-reproducible.sh [setup.exe of the first build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first=${1:-$root/build/i686/setup.exe}
[ -f "$first" ] || { echo "check-reproducible: $first is missing (build it first)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/source"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/source" -xf -

export CCACHE_DISABLE=1
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
start=$SECONDS
cmake -S "$scratch/source" -B "$scratch/build" \
  -DCMAKE_TOOLCHAIN_FILE="$scratch/source/cmake/toolchain-i686.cmake" \
  -DBOOT_RUNTIMEPACK="$root/build/native/runtimepack" \
  -DBOOT_ZSTD_SOURCE="$root/build/deps/zstd" \
  -DBOOT_TESTS=OFF >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; exit 1; }
cmake --build "$scratch/build" -j "$(nproc)" --target setup >"$scratch/build.log" 2>&1 ||
  { tail -50 "$scratch/build.log" >&2; exit 1; }
second=$scratch/build/setup.exe

if cmp -s "$first" "$second"; then
  echo "reproducible: setup.exe compiled again in $scratch is the same $(stat -c %s "$first") bytes ($((SECONDS - start)) s)"
  exit 0
fi
echo "check-reproducible: setup.exe differs between two builds in different folders:" >&2
cmp -l "$first" "$second" | head -20 >&2 || true
echo "first differing bytes (offset, octal values) above; sections:" >&2
diff <(i686-w64-mingw32-objdump -h "$first" | tail -n +3) <(i686-w64-mingw32-objdump -h "$second" | tail -n +3) >&2 || true
exit 1
