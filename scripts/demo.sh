#!/usr/bin/env bash
# Runs the Bootstrap on the bundled sample depot under Wine, quietly and waiting
# for the launcher, then shows what happened: the exit code, the staged tree,
# the command line the launcher received, and the log. Does its own set-up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null

build=$root/build/x86_64
depot=$build/sample-depot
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
cat "$staging/launcher/launcher.result.txt"

log=$(ls -t "$logdir"/*.log | head -n 1)
echo "== Log: $log"
cat "$log"
