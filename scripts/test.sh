#!/usr/bin/env bash
# The whole test run from a fresh machine: install what is missing, build both
# architectures and the native core, run the core's tests and a short round of
# every fuzzer, then every test of the x86_64 build under wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"

# The 32-bit guest for the i686 stage at the end (scripts/guest.sh), made
# meanwhile: on a fresh machine its Wine prefix takes many minutes to make
# under emulation, and it is cached for later runs.
mkdir -p "$root/build"
"$root/scripts/guest.sh" prepare >"$root/build/guest-prepare.log" 2>&1 &
guest_prepare=$!
# The folders' layering, before anything is built.
"$root/scripts/check-layers.sh"
"$root/scripts/build.sh"

# The shipped program of both builds imports only the system's known DLLs.
"$root/scripts/check-imports.sh" i686-w64-mingw32-objdump "$root/build/i686/setup.exe"
"$root/scripts/check-imports.sh" x86_64-w64-mingw32-objdump "$root/build/x86_64/setup.exe"

# Every shipped program within its byte budget (scripts/size-budget.txt); an
# oversized setup.exe also shows where its bytes go.
"$root/scripts/check-size.sh"
"$root/scripts/check-reproducible.sh"

# Every C++ file as .clang-format has it.
"$root/scripts/check-format.sh"

# The portable core, natively under the sanitizers: seconds, no Wine.
(cd "$root/build/native" && ctest --output-on-failure -j 2)
"$root/scripts/fuzz.sh" --smoke

source "$root/scripts/wine-env.sh"

# A small volume of its own, for the tests of the free-space check (needs root;
# those tests skip themselves without it).
smallvol=$root/build/x86_64/smallvol
mkdir -p "$smallvol"
if mountpoint -q "$smallvol" || mount -t tmpfs -o size=4m tmpfs "$smallvol" 2>/dev/null; then
  export BOOT_SMALL_VOLUME="Z:${smallvol//\//\\}"
fi
cleanup() {
  wine_stop
  mountpoint -q "$smallvol" && umount "$smallvol" || true
}
trap cleanup EXIT
wine_start "$root/build/x86_64/wineprefix"

cd "$root/build/x86_64"
ctest --output-on-failure --timeout 600 -j 2 "$@"

# The shipped i686 setup.exe, run for real: a 32-bit process under WOW64 in
# the guest, one boot for every check of tests/guest/i686_stage.py.
cd "$root"
if ! wait "$guest_prepare"; then
  cat "$root/build/guest-prepare.log" >&2
  echo "test.sh: the 32-bit guest could not be prepared" >&2
  exit 1
fi
rm -rf "$root/build/i686/guest-stage"
start=$SECONDS
"$root/scripts/guest.sh" run --display "$root/build/i686/guest-stage" \
  python3 "$root/tests/guest/i686_stage.py" "$root" "$root/build/i686/guest-stage"
echo "test.sh: the i686 stage took $((SECONDS - start)) s (results in build/i686/guest-stage)"
