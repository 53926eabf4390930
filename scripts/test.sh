#!/usr/bin/env bash
# The whole test run from a fresh machine: install what is missing, build both
# architectures and the native core, run the core's tests and a short round of
# every fuzzer, then every test of the x86_64 build under wine64, then the
# shipped i686 setup.exe in the 32-bit guest (scripts/guest.sh).
#   bash scripts/test.sh [ctest options]     e.g. -R '^Sequence\.' for a subset
# The options go to the Windows suite's ctest. BOOT_GUEST=0 leaves the i686
# stage out.
#
# However it ends (a failed step, a failed test, Ctrl-C or TERM), it stops
# what it started, by their ids: the guest's preparation, the step under way,
# the Wine server and the X server of its prefix, the small volume it mounted.
# Its last lines say what was not run and why (tests the test runner skipped,
# stages left out); with CI=true anything not run fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
mkdir -p "$build"

guest_prepare= # the guest's preparation, a process group of its own
step_pid=      # the step under way, a process group of its own
smallvol=$build/x86_64/smallvol
smallvol_mounted=
wine_started=
not_run=() # "what: why", for the summary
timings=() # "<seconds> s  <step>", for the summary
setup_seconds=0
started=$SECONDS

stop_group() {
  local pid=$1
  kill -TERM -- "-$pid" 2>/dev/null || return 0
  # A moment to end, then for good.
  for _ in $(seq 50); do
    kill -0 -- "-$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
}

stop_all() {
  [ -z "$step_pid" ] || stop_group "$step_pid"
  [ -z "$guest_prepare" ] || stop_group "$guest_prepare"
  step_pid= guest_prepare=
  if [ -n "$wine_started" ]; then
    wine_stop
    wine_started=
  fi
  if [ -n "$smallvol_mounted" ]; then
    umount "$smallvol" 2>/dev/null || true
    smallvol_mounted=
  fi
}

summary() {
  local rc=$1
  echo
  if ((${#timings[@]})); then
    echo "test.sh: where the time went (set-up $setup_seconds s):"
    printf '  %s\n' "${timings[@]}"
  fi
  echo "test.sh: $((SECONDS - started)) s, $([ "$rc" -eq 0 ] && echo passed || echo "FAILED (exit $rc)")"
  if ((${#not_run[@]})); then
    echo "test.sh: not run here:"
    printf '  %s\n' "${not_run[@]}"
  else
    echo "test.sh: everything ran"
  fi
}

on_exit() {
  local rc=$?
  trap - EXIT INT TERM
  stop_all
  [ "$rc" -eq 0 ] || not_run+=("what follows the failure above: the run stops at its first failure")
  summary "$rc"
  if [ "$rc" -eq 0 ] && ((${#not_run[@]})) && [ "${CI:-}" = true ]; then
    echo "test.sh: CI=true: a part that was not run fails the run" >&2
    exit 1
  fi
  exit "$rc"
}
on_signal() {
  trap - EXIT INT TERM
  echo "test.sh: interrupted ($1): stopping what it started" >&2
  stop_all
  not_run+=("the rest of the run: interrupted ($1)")
  summary "$2"
  exit "$2"
}
trap on_exit EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM

# Runs one step in a process group of its own: a signal reaches this script at
# once (not after the step), and the step's whole tree can be stopped.
step() {
  local began=$SECONDS name=${1##*/}
  [[ $name != bash && $name != python3 ]] || name=${2##*/}
  [[ $name != ctest ]] || name="ctest ${3##*/}"
  setsid "$@" &
  step_pid=$!
  local rc=0
  wait "$step_pid" || rc=$?
  step_pid=
  timings+=("$((SECONDS - began)) s  $name")
  return "$rc"
}

# The tests CTest did not run (skipped, disabled, not built), from its JUnit
# report, each with the reason the test gave.
note_skipped() {
  local report=$1 line
  [ -f "$report" ] || return 0
  while IFS= read -r line; do
    not_run+=("$line")
  done < <(python3 "$root/tests/support/skipped.py" "$report")
}

# Not a step of its own: apt may ask for a password.
"$root/scripts/setup.sh"
setup_seconds=$((SECONDS - started))

# The 32-bit guest for the i686 stage at the end, made meanwhile: on a fresh
# machine its Wine prefix takes many minutes to make under emulation, and it
# is cached for later runs.
if [ "${BOOT_GUEST:-1}" != 0 ]; then
  guest_began=$(date +%s)
  setsid "$root/scripts/guest.sh" prepare >"$build/guest-prepare.log" 2>&1 &
  guest_prepare=$!
fi
# The folders' layering, before anything is built.
step "$root/scripts/check-layers.sh"
step "$root/scripts/build.sh"

# The shipped program of both builds imports only the system's known DLLs.
step "$root/scripts/check-imports.sh" i686-w64-mingw32-objdump "$build/i686/setup.exe"
step "$root/scripts/check-imports.sh" x86_64-w64-mingw32-objdump "$build/x86_64/setup.exe"

# Every shipped program within its byte budget (scripts/size-budget.txt); an
# oversized setup.exe also shows where its bytes go.
step "$root/scripts/check-size.sh"
step "$root/scripts/check-reproducible.sh"

# Every C++ file as .clang-format has it.
step "$root/scripts/check-format.sh"

# The portable core, natively under the sanitizers: seconds, no Wine.
rm -f "$build/native/ctest-report.xml"
rc=0
step ctest --test-dir "$build/native" --output-on-failure -j 2 --output-junit "$build/native/ctest-report.xml" || rc=$?
note_skipped "$build/native/ctest-report.xml"
[ "$rc" -eq 0 ] || exit "$rc"
step "$root/scripts/fuzz.sh" --smoke

source "$root/scripts/wine-env.sh"

# A small volume of its own, for the tests of the free-space check (mounting
# needs root; those tests skip themselves without it).
mkdir -p "$smallvol"
if mountpoint -q "$smallvol"; then
  export BOOT_SMALL_VOLUME="Z:${smallvol//\//\\}"
elif mount -t tmpfs -o size=4m tmpfs "$smallvol" 2>/dev/null; then
  smallvol_mounted=1
  export BOOT_SMALL_VOLUME="Z:${smallvol//\//\\}"
else
  not_run+=("the small volume's tests (SmallVolume.*, runtimepack.full_disk): mounting a tmpfs needs root")
fi
wine_started=1
wine_start "$build/x86_64/wineprefix"
# Where Wine failed to start a test program, which was then started again.
export BOOT_WINE_RETRY_LOG=$build/x86_64/wine-retries.log
rm -f "$BOOT_WINE_RETRY_LOG"

rm -f "$build/x86_64/ctest-report.xml"
rc=0
step ctest --test-dir "$build/x86_64" --output-on-failure --timeout 600 -j 2 \
  --output-junit "$build/x86_64/ctest-report.xml" "$@" || rc=$?
note_skipped "$build/x86_64/ctest-report.xml"
if [ -s "$BOOT_WINE_RETRY_LOG" ]; then
  echo "test.sh: Wine failed to start a test program $(wc -l <"$BOOT_WINE_RETRY_LOG") times; each was started again:"
  cat "$BOOT_WINE_RETRY_LOG"
fi
[ "$rc" -eq 0 ] || exit "$rc"
wine_stop
wine_started=

# The README's first command, from this clone: the x86_64 demo.
step bash "$root/tests/harness/demo_test.sh"

if [ -n "$smallvol_mounted" ]; then
  umount "$smallvol"
  smallvol_mounted=
fi

# The shipped i686 setup.exe, run for real: a 32-bit process under WOW64 in
# the guest, one boot for every check of tests/guest/i686_stage.py.
cd "$root"
if [ -z "$guest_prepare" ]; then
  not_run+=("the i686 stage (tests/guest/i686_stage.py): BOOT_GUEST=0")
  exit 0
fi
prepared=0
wait "$guest_prepare" || prepared=$?
guest_prepare=
# It ended when it wrote its log's last line; it ran beside the steps above.
timings+=("$(($(stat -c %Y "$build/guest-prepare.log") - guest_began)) s  the guest's preparation (beside the steps above)")
if [ "$prepared" -ne 0 ]; then
  tail -n 20 "$build/guest-prepare.log" >&2
  not_run+=("the i686 stage (tests/guest/i686_stage.py): the 32-bit guest could not be prepared (build/guest-prepare.log)")
  exit 0
fi
rm -rf "$build/i686/guest-stage"
stage_start=$SECONDS
rc=0
step "$root/scripts/guest.sh" run --display "$build/i686/guest-stage" \
  python3 "$root/tests/guest/i686_stage.py" "$root" "$build/i686/guest-stage" || rc=$?
echo "test.sh: the i686 stage took $((SECONDS - stage_start)) s (results in build/i686/guest-stage)"
if [ "$rc" -eq 255 ]; then
  echo "test.sh: the 32-bit guest failed (above)" >&2
fi
exit "$rc"
