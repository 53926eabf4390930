#!/usr/bin/env bash
# Runs every libFuzzer target of the native build (build/native/fuzz/fuzz_*).
#   scripts/fuzz.sh [seconds]   each target that long (default 60), on a scratch
#                               corpus build/native/fuzz-work/<name> seeded from
#                               the committed fuzz/corpus/<name>
#   scripts/fuzz.sh --smoke     replays every committed corpus, then runs each
#                               target for 7 seconds
# Prints each target's executions per second and total executions. A finding
# stops the run with libFuzzer's report and the crashing input in the work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$root/build/native
seconds=${1:-60}
smoke=
if [ "$seconds" = --smoke ]; then
  smoke=1
  seconds=7
fi

for target in "$native"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  corpus=$root/fuzz/corpus/$name
  work=$native/fuzz-work/$name
  mkdir -p "$work"
  cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  if [ -n "$smoke" ]; then
    "$target" -runs=0 "$corpus" >/dev/null 2>&1 || { echo "fuzz_$name fails on its committed corpus" >&2; "$target" -runs=0 "$corpus"; exit 1; }
  fi
  log=$work.log
  if ! (cd "$work/.." && "$target" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work" >"$log" 2>&1); then
    tail -n 40 "$log" >&2
    echo "fuzz_$name found a fault; its input is in $work" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$name: $runs executions in ${seconds} s ($rate per second)"
done
