#!/usr/bin/env bash
# The program's folders are layers, each using only those below it:
#   core <- win <- log <- sys <- config <- staging <- run <- app
# core is portable and uses nothing else; win is the thin Win32 layer and knows
# nothing of the product (not even core); res (resource identifiers) is for log
# and above. The programs under tools/ sit above every layer and may use any of
# them; no layer may use a tool. Fails on any #include "<folder>/..." that runs the other way, and
# on the application object (theApp) named outside app/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

layers=(core win log sys config staging run app)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

# May a file of folder $1 include a header of folder $2?
allowed() {
  local from=$1 to=$2
  [ "$from" = "$to" ] && return 0
  case "$from" in
    core | win) return 1 ;;
  esac
  [ "$to" = res ] && return 0
  local r
  r=$(rank "$to")
  [ "$r" -ge 0 ] && [ "$r" -lt "$(rank "$from")" ]
}

failures=0
for folder in "${layers[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line target; do
    to=${target%%/*}
    if [ "$to" = tools ]; then
      echo "layering: $file:$line includes \"$target\" (no layer may use a tool)" >&2
      failures=$((failures + 1))
      continue
    fi
    # Only our own folders are layers; system and library headers are not.
    [ "$(rank "$to")" -ge 0 ] || [ "$to" = res ] || continue
    if ! allowed "$folder" "$to"; then
      echo "layering: $file:$line includes \"$target\" ($folder may not use $to)" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$folder" |
           sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"$/:\1/')
done

# The application object belongs to the driver; every other layer is given
# what it needs.
while IFS= read -r hit; do
  echo "layering: $hit names theApp outside app/" >&2
  failures=$((failures + 1))
done < <(grep -rnw --include='*.h' --include='*.cpp' --exclude-dir=.git --exclude-dir=build --exclude-dir=app theApp . || true)

if [ "$failures" -gt 0 ]; then
  echo "layering: $failures violation(s)" >&2
  exit 1
fi
echo "layering: ok"
