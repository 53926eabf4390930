#!/usr/bin/env bash
# Checks a setup depot from Linux: runs build/x86_64/depotcheck.exe under Wine
# on it, the depot's Linux path handed over as a Z:\ path. Builds what is
# missing first. Options go through unchanged (--exe-name, --staging,
# --run-package); the exit code is the check's: 0 sound, 1 a run would fail,
# 2 bad usage.
#   bash scripts/depotcheck.sh [options] <depot folder>
# With --run-package, a depot whose setup.exe is 32-bit has its package run
# where 32-bit programs run: this machine's Wine when it has 32-bit support,
# else the 32-bit guest of scripts/guest.sh (a minute or two; its preparation
# the first time), where the whole check runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/x86_64

all_args=("$@")
in_guest=
[ "${1:-}" = --in-guest ] && in_guest=1 && shift && all_args=("$@")
args=()
depot=
exe_name=setup.exe
run_package=
while (($#)); do
  case "$1" in
    --exe-name | --staging)
      args+=("$1")
      (($# > 1)) && args+=("$2") && shift
      [ "${args[-2]}" = --exe-name ] && exe_name=${args[-1]}
      ;;
    --run-package)
      args+=("$1")
      run_package=1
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

# The machine a PE file is built for: i386, amd64, or nothing for another file.
pe_machine() {
  local at
  at=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$at" ] || return 0
  case "$(od -An -t x2 -j $((at + 4)) -N 2 "$1" 2>/dev/null | tr -d ' ')" in
    014c) echo i386 ;;
    8664) echo amd64 ;;
  esac
}

if [ -z "$in_guest" ] && [ -n "$run_package" ] && [ "$(pe_machine "$depot/$exe_name")" = i386 ] &&
  [ ! -x /usr/lib/wine/wine ]; then
  # This machine's Wine has no 32-bit side (and its kernel may run no 32-bit
  # code at all): the check runs in the guest.
  if "$root/scripts/guest.sh" prepare >&2; then
    results=$build/depotcheck-guest
    mkdir -p "$results"
    set +e
    "$root/scripts/guest.sh" run "$results" bash "$root/scripts/depotcheck.sh" --in-guest "${all_args[@]}"
    rc=$?
    set -e
    ((rc != 125)) && exit $rc
    echo "depotcheck.sh: the 32-bit guest failed (above); checking here instead" >&2
  fi
  echo "depotcheck.sh: $depot/$exe_name is a 32-bit program, and this machine's Wine runs no 32-bit" \
    "programs (no 32-bit loader /usr/lib/wine/wine) and the 32-bit guest (scripts/guest.sh) is not" \
    "available: the package's size query and trial unpack cannot run here" >&2
fi

source "$root/scripts/wine-env.sh"
trap wine_stop EXIT
if [ -n "$in_guest" ]; then
  wine_start "$WINEPREFIX"
else
  wine_start "$build/depotcheck-prefix"
fi

winpath() { printf 'Z:%s' "${1//\//\\}"; }
set +e
"$WINE_LOADER" "$build/depotcheck.exe" "${args[@]}" "$(winpath "$depot")" </dev/null
rc=$?
set -e
exit $rc
