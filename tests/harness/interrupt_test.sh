#!/usr/bin/env bash
# The test command, interrupted, leaves no process of its own: runs
# scripts/test.sh of this checkout (a Windows subset), with the guest's
# preparation held waiting on its cache's lock (a cache of its own, so that it
# is still under way), sends it a signal once the Windows suite runs, and
# looks for any process that still carries the run's mark in its environment,
# and for the small volume still mounted.
#   bash tests/harness/interrupt_test.sh [INT|TERM]
# Not registered in CTest: it runs the test command itself (minutes).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
signal=${1:-INT}
mark=boot-interrupt-$$-$RANDOM
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
marked() {
  grep -lsz "^BOOT_RUN_MARK=$mark\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

# The guest's preparation waits on this lock for as long as the test holds it.
exec 8>"$scratch/lock"
flock 8
# As from a terminal: a command started in the background by a script
# ignores INT, which the shell then cannot trap, so its default comes back.
BOOT_RUN_MARK=$mark BOOT_GUEST_CACHE=$scratch setsid python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp("bash", ["bash"] + sys.argv[1:])' "$root/scripts/test.sh" -R '^(Utf|Placeholders)\.' >"$scratch/test.log" 2>&1 &
run=$!
for _ in $(seq 1800); do
  kill -0 "$run" 2>/dev/null || fail "the test command ended before its Windows suite: $(tail -n 20 "$scratch/test.log")"
  procs=$(for p in $(marked); do tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline"; echo; done 2>/dev/null)
  if grep -q wineserver <<<"$procs" && grep -q wine-test.sh <<<"$procs"; then
    break
  fi
  sleep 0.5
done
echo "the Windows suite runs with $(marked | wc -l) processes of the run; sending $signal"
kill "-$signal" "$run"
wait "$run" || true
sleep 3
left=$(marked)
if [ -n "$left" ]; then
  for p in $left; do echo "  left: $p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"; done
  fail "processes of the interrupted run are left"
fi
! mountpoint -q "$root/build/x86_64/smallvol" || fail "the small volume is still mounted"
tail -n 4 "$scratch/test.log"
echo "interrupt_test: $signal: nothing of the run is left"
