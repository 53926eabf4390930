#!/usr/bin/env bash
# How CTest runs a test program of the Windows builds (their crossing
# emulator): wine-test.sh <wine loader> <program.exe> [args]. The program's
# exit code and output are its own, with one exception. Under load, Wine now
# and then fails to start a program at all: the loader returns (seen: 1,
# after 0.02 to 0.12 s) and the program has written nothing, where a test
# program always writes something (GoogleTest names what it runs before
# anything else). Only that is retried, twice at most, each time with a line
# on standard error and in $BOOT_WINE_RETRY_LOG (when set) saying what Wine
# returned.
set -uo pipefail
loader=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX")
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  start=$(date +%s%N)
  # Passed on as it comes (a test that hangs shows how far it got), and kept
  # to tell whether the program wrote anything.
  "$loader" "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  ms=$((($(date +%s%N) - start) / 1000000))
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 3 ]; then
    exit "$rc"
  fi
  record="wine-test.sh: $(date -u +%FT%TZ) $*: Wine returned $rc after $ms ms and the program wrote nothing: it did not start; starting it again (attempt $((attempt + 1)))"
  echo "$record" >&2
  [ -z "${BOOT_WINE_RETRY_LOG:-}" ] || echo "$record" >>"$BOOT_WINE_RETRY_LOG"
done
