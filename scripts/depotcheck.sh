#!/usr/bin/env bash
# Checks a setup depot from Linux: runs build/x86_64/depotcheck.exe under Wine
# on it, the depot's Linux path handed over as a Z:\ path. Builds what is
# missing first. Options go through unchanged (--exe-name, --staging,
# --run-package); the exit code is the check's: 0 sound, 1 a run would fail,
# 2 bad usage.
#   bash scripts/depotcheck.sh [options] <depot folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/x86_64

args=()
depot=
while (($#)); do
  case "$1" in
    --exe-name | --staging)
      args+=("$1")
      (($# > 1)) && args+=("$2") && shift
      ;;
    -*) args+=("$1") ;;
    *)
      if [ -n "$depot" ]; then
        echo "depotcheck.sh: more than one depot folder: $depot, $1" >&2
        exit 2
      fi
      depot=$1
      ;;
  esac
  shift
done
if [ -z "$depot" ]; then
  echo "usage: bash scripts/depotcheck.sh [--exe-name <name>] [--staging <folder>] [--run-package] <depot folder>" >&2
  exit 2
fi
if [ ! -d "$depot" ]; then
  echo "depotcheck.sh: not a folder: $depot" >&2
  exit 2
fi
depot=$(cd "$depot" && pwd -P)

if [ ! -x "$build/depotcheck.exe" ]; then
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh" >/dev/null
fi

source "$root/scripts/wine-env.sh"
trap wine_stop EXIT
wine_start "$build/depotcheck-prefix"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
set +e
"$WINE_LOADER" "$build/depotcheck.exe" "${args[@]}" "$(winpath "$depot")" </dev/null
rc=$?
set -e
exit $rc
