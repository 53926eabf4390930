#!/usr/bin/env bash
# Runs every fuzz target of build/native (build it first: scripts/build.sh).
#   scripts/fuzz.sh [seconds]  each target that long (default 60), on a scratch
#                              corpus in build/native/fuzz-work/<name> seeded
#                              from the committed one in fuzz/corpus/<name>
#   scripts/fuzz.sh --smoke    replays every committed corpus, then runs each
#                              target for a few seconds
# Prints each target's executions per second and total executions. A crash
# stops the script; its input lands in build/native/fuzz-work/ (add it to the
# committed corpus once the fault is mended).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$root/build/native
seconds=60
smoke=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  seconds=${BOOT_FUZZ_SMOKE_SECONDS:-7}
elif [ -n "${1:-}" ]; then
  seconds=$1
fi

shopt -s nullglob
targets=("$native"/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "fuzz.sh: no fuzz targets in $native/fuzz; run scripts/build.sh first" >&2
  exit 1
fi

for exe in "${targets[@]}"; do
  name=${exe##*/fuzz_}
  corpus=$root/fuzz/corpus/$name
  work=$native/fuzz-work/$name
  mkdir -p "$work" "$corpus"

  if ((smoke)); then
    "$exe" -runs=0 "$corpus" >"$native/fuzz-work/$name-replay.log" 2>&1 || {
      cat "$native/fuzz-work/$name-replay.log" >&2
      echo "fuzz.sh: $name fails on its committed corpus" >&2
      exit 1
    }
  fi

  log=$native/fuzz-work/$name.log
  if ! "$exe" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$native/fuzz-work/$name-" \
    "$work" "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz.sh: $name found a fault; the input is in $native/fuzz-work/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  printf '%-12s %6s s  %10s execs  %8s execs/s\n' "$name" "$seconds" "$runs" "$rate"
done
