#!/usr/bin/env bash
# Fails when a shipped program has grown past its byte budget
# (scripts/size-budget.txt), naming it, its size, how much it grew since its
# budget was set and how far it is over. For setup.exe it then prints where
# its bytes go (scripts/size-report.sh), so that a change that pulled in a
# heavy part of a library shows at once.
#
#   bash scripts/check-size.sh [build folder holding i686/ and x86_64/]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${1:-$root/build}
budgets=$root/scripts/size-budget.txt

over=0
while read -r program budget measured _; do
  case "$program" in '' | '#'*) continue ;; esac
  file=$builds/$program
  if [ ! -f "$file" ]; then
    echo "check-size: $file is missing" >&2
    over=1
    continue
  fi
  size=$(stat -c %s "$file")
  if [ "$size" -le "$budget" ]; then
    printf 'size: %-22s %9d bytes, budget %9d\n' "$program" "$size" "$budget"
    continue
  fi
  printf 'size: %s is %d bytes: %+d since its budget was set at %d bytes, %d over its budget of %d (%s)\n' \
    "$program" "$size" "$((size - measured))" "$measured" "$((size - budget))" "$budget" "$budgets" >&2
  if [ "$(basename "$program")" = setup.exe ]; then
    "$root/scripts/size-report.sh" "$(dirname "$file")" >&2 || true
  fi
  over=1
done <"$budgets"
exit "$over"
