#!/usr/bin/env bash
# Runs the Bootstrap on the bundled sample depot under Wine, quietly and waiting
# for the launcher, then shows what happened: the exit code, the staged tree,
# the command line the launcher received, and the log. Does its own set-up.
#   bash scripts/demo.sh [depot folder]
#   bash scripts/demo.sh --help | --version
# A depot folder given runs that depot's setup.exe (a 64-bit one under Wine)
# instead of the sample's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

case "${1:-}" in
  -h | --help)
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
    ;;
  --version)
    echo "demo.sh $(bash "$root/scripts/version.sh")"
    exit 0
    ;;
  -*)
    echo "demo.sh: unknown option $1 (bash scripts/demo.sh --help)" >&2
    exit 2
    ;;
esac

"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null

build=$root/build/x86_64
depot=$build/sample-depot
if (($#)); then
  depot=$(cd "$1" && pwd -P)
fi
staging_root=$build/demo-temp
rm -rf "$staging_root" && mkdir -p "$staging_root"

source "$root/scripts/wine-env.sh"
trap wine_stop EXIT
wine_start "$build/demo-prefix"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
logdir=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Vorn/VornTeldar

cmd="$(winpath "$depot/setup.exe") -quiet -wait -templocation $(winpath "$staging_root") --product-option=demo"
echo "== Running: setup.exe ${cmd#* }"
start=$(date +%s%N)
GUIRUN_CMD="$cmd" "$WINE_LOADER" "$build/tests/gui/guirun.exe" "$(winpath "$build/demo-exit.txt")" </dev/null
ms=$((($(date +%s%N) - start) / 1000000))
echo "== Exit code: $(cat "$build/demo-exit.txt")   (run took $ms ms)"

staging=$(ls -d "$staging_root"/_setup* | head -n 1)
echo "== Staged tree: $staging"
(cd "$staging" && { find . -type f -printf '%s\t%p\n'; find . -type d -empty -printf 'folder\t%p\n'; } | sort -k2)

echo "== The launcher received:"
# The stand-in launcher writes what it was given beside itself; another
# launcher has its own ways.
result=$(find "$staging" -name '*.result.txt' | head -n 1)
if [ -n "$result" ]; then
  cat "$result"
else
  echo "(no stand-in launcher in this depot: nothing recorded)"
fi

log=$(ls -t "$logdir"/*.log | head -n 1)
echo "== Log: $log"
cat "$log"
