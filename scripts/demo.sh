#!/usr/bin/env bash
# Runs the Bootstrap on the bundled sample depot under Wine, quietly and waiting
# for the launcher, then shows what happened: the exit code, the staged tree,
# the command line the launcher received, and the log. Does its own set-up.
#   bash scripts/demo.sh [--i686] [depot folder]
#   bash scripts/demo.sh --help | --version
# A depot folder given runs that depot's setup.exe (a 64-bit one under Wine)
# instead of the sample's. --i686 runs the program that ships, the i686 build
# (or the depot's 32-bit setup.exe), in the 32-bit guest of scripts/guest.sh:
# a 32-bit process on 64-bit Windows. That takes a minute or two, and the
# guest's preparation the first time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=x86_64
in_guest=
case "${1:-}" in
  --i686) arch=i686 && shift ;;
  --in-guest) arch=i686 in_guest=1 && shift ;; # scripts/guest.sh runs this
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

if [ -z "$in_guest" ]; then
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh" >/dev/null
fi

build=$root/build/$arch
depot=$build/sample-depot
if (($#)); then
  depot=$(cd "$1" && pwd -P)
fi
if [ "$arch" = i686 ] && [ -z "$in_guest" ]; then
  results=$root/build/i686/demo-guest
  mkdir -p "$results"
  exec "$root/scripts/guest.sh" run "$results" bash "$root/scripts/demo.sh" --in-guest "$depot"
fi
staging_root=$build/demo-temp
rm -rf "$staging_root" && mkdir -p "$staging_root"

source "$root/scripts/wine-env.sh"
trap wine_stop EXIT
# In the guest, the guest's own prefix (a 64-bit one with 32-bit support);
# what the run writes there goes with the boot.
prefix=$build/demo-prefix
[ -z "$in_guest" ] || prefix=$WINEPREFIX
wine_start "$prefix"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
logdir=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Vorn/VornTeldar

# Every path quoted: a clone's folder may hold blanks.
cmd="\"$(winpath "$depot/setup.exe")\" -quiet -wait -templocation \"$(winpath "$staging_root")\" --product-option=demo"
echo "== Running: setup.exe ${cmd#* }"
start=$(date +%s%N)
# The runner is the x86_64 build's: a 64-bit program starts the 32-bit one,
# as on 64-bit Windows.
GUIRUN_CMD="$cmd" "$WINE_LOADER" "$root/build/x86_64/tests/gui/guirun.exe" "$(winpath "$build/demo-exit.txt")" </dev/null
ms=$((($(date +%s%N) - start) / 1000000))
# The runner writes the code as Windows text (CRLF).
code=$(tr -d '\r\n' <"$build/demo-exit.txt")
echo "== Exit code: $code   (run took $ms ms)"

staging=$(find "$staging_root" -mindepth 1 -maxdepth 1 -type d -name '_setup*' | head -n 1)
if [ -z "$staging" ]; then
  echo "demo.sh: the run made no staging folder in $staging_root" >&2
  exit 1
fi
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

log=$(ls -t "$logdir"/*.log 2>/dev/null | head -n 1)
if [ -z "$log" ]; then
  echo "demo.sh: the run wrote no log in $logdir" >&2
  exit 1
fi
echo "== Log: $log"
cat "$log"
# A run that failed fails the demo, once everything above is shown.
[ "$code" = 0 ]
