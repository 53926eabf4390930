#!/usr/bin/env bash
# Checks a setup depot from Linux: runs depotcheck.exe under Wine on it, the
# depot's Linux path handed over as a Z:\ path. Options go through unchanged
# (--exe-name, --staging, --run-package, --json; --seal-manifest takes a
# Linux path, handed over as a Z:\ path too); the exit code is the
# check's: 0 sound, 1 a run would fail, 2 bad usage.
#   bash scripts/depotcheck.sh [options] <depot folder>
#   bash scripts/depotcheck.sh --help | --version
# In the source tree it runs build/x86_64/depotcheck.exe (building what is
# missing first) in a Wine prefix of that build. Installed with the kit as
# bin/depotcheck, it runs the kit's lib/bootstrap-kit/x86_64/depotcheck.exe
# with the host's wine64 in a prefix of its own: $BOOT_KIT_WINEPREFIX, else
# ~/.cache/bootstrap-kit/wineprefix (made by the first run, in a few seconds).
# With --run-package, a depot whose setup.exe is 32-bit has its package run
# where 32-bit programs run: this machine's Wine when it has 32-bit support,
# else, in the source tree, the 32-bit guest of scripts/guest.sh (a minute or
# two; its preparation the first time), where the whole check runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$0")
kit=$here/../lib/bootstrap-kit
if [ -f "$kit/x86_64/depotcheck.exe" ]; then
  installed=1
  version=$(cat "$here/../share/bootstrap-kit/version")
else
  installed=0
  root=$(cd "$here/.." && pwd)
  version=$(bash "$root/scripts/version.sh")
fi

usage() {
  cat <<TEXT
usage: $name [--exe-name <name>] [--staging <folder>] [--run-package] [--timeout <seconds>] [--json]
       [--seal-manifest <file>] <depot folder>
       $name --help | --version
  Reads a setup depot as the Bootstrap does and reports what would break a run
  (depotcheck.exe under Wine; the depot is a Linux folder).
  --exe-name     the Bootstrap's file name in the depot (default setup.exe)
  --staging      the staging folder to compose targets under, a Windows path
                 of a folder that does not exist
  --run-package  also ask the runtime package its size and unpack it once
  --timeout      the seconds the package is given per request (default 300)
  --json         the report as one JSON document: "findings" (level, file,
                 section, key, message) and "summary" (errors, warnings,
                 not_checked, exit_code, verdict)
  --seal-manifest  write the depot's seal manifest to <file> (a Linux path):
                 every file a run reads with its size and SHA-256; only for a
                 depot without errors (setupbrand --seal runs this)
Exit code: 0 a run would succeed on a volume with room, 1 it would fail, 2 bad usage,
3 a check this machine could not make (a 32-bit package without 32-bit Wine).
TEXT
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

all_args=("$@")
in_guest=
[ "${1:-}" = --in-guest ] && in_guest=1 && shift && all_args=("$@") # scripts/guest.sh runs this
args=()
depot=
exe_name=setup.exe
run_package=
while (($#)); do
  case "$1" in
    -h | --help)
      usage
      exit 0
      ;;
    --version)
      echo "$name $version"
      exit 0
      ;;
    --exe-name | --staging | --timeout)
      args+=("$1")
      (($# > 1)) && args+=("$2") && shift
      [ "${args[-2]}" = --exe-name ] && exe_name=${args[-1]}
      ;;
    --exe-name=*)
      args+=("$1")
      exe_name=${1#*=}
      ;;
    --seal-manifest | --seal-manifest=*)
      manifest=${1#--seal-manifest}
      manifest=${manifest#=}
      if [ "$1" = --seal-manifest ]; then
        (($# > 1)) || { echo "$name: --seal-manifest needs a file" >&2 && exit 2; }
        manifest=$2
        shift
      fi
      args+=(--seal-manifest "$(winpath "$(realpath -m "$manifest")")")
      ;;
    --run-package)
      args+=("$1")
      run_package=1
      ;;
    -*) args+=("$1") ;;
    *)
      if [ -n "$depot" ]; then
        echo "$name: more than one depot folder: $depot, $1" >&2
        exit 2
      fi
      depot=$1
      ;;
  esac
  shift
done
if [ -z "$depot" ]; then
  usage >&2
  exit 2
fi
if [ ! -d "$depot" ]; then
  echo "$name: not a folder: $depot" >&2
  exit 2
fi
depot=$(cd "$depot" && pwd -P)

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
  if ((!installed)) && "$root/scripts/guest.sh" prepare >&2; then
    [ -x "$root/build/x86_64/depotcheck.exe" ] || { "$root/scripts/setup.sh" && "$root/scripts/build.sh" >/dev/null; }
    results=$root/build/x86_64/depotcheck-guest
    mkdir -p "$results"
    set +e
    "$root/scripts/guest.sh" run "$results" bash "$root/scripts/depotcheck.sh" --in-guest "${all_args[@]}"
    rc=$?
    set -e
    ((rc != 255)) && exit $rc # 255: the guest itself failed
    echo "$name: the 32-bit guest failed (above); checking here instead" >&2
  fi
  echo "$name: $depot/$exe_name is a 32-bit program, and this machine's Wine runs no 32-bit" \
    "programs (no 32-bit loader /usr/lib/wine/wine) and the 32-bit guest (scripts/guest.sh of the" \
    "source tree) is not available: the package's size query and trial unpack cannot run here" >&2
fi

if ((installed)); then
  exe=$kit/x86_64/depotcheck.exe
  WINE_LOADER=/usr/lib/wine/wine64
  [ -x "$WINE_LOADER" ] || WINE_LOADER=$(command -v wine64 || command -v wine) || {
    echo "$name: Wine is missing (Debian: apt-get install wine64)" >&2
    exit 2
  }
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX=${BOOT_KIT_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/bootstrap-kit/wineprefix}
  mkdir -p "$WINEPREFIX"
  # Wine's services must start with no pipe attached, or whoever reads the
  # check's output through a pipe waits for ever. The server stays a minute
  # after the last program, for the next check; it is left running.
  wineserver -p60 </dev/null >/dev/null 2>&1 &
  "$WINE_LOADER" wineboot -i </dev/null >/dev/null 2>&1 || true
else
  build=$root/build/x86_64
  exe=$build/depotcheck.exe
  if [ ! -x "$exe" ]; then
    "$root/scripts/setup.sh"
    "$root/scripts/build.sh" >/dev/null
  fi
  source "$root/scripts/wine-env.sh"
  trap wine_stop EXIT
  if [ -n "$in_guest" ]; then
    wine_start "$WINEPREFIX"
  else
    wine_start "$build/depotcheck-prefix"
  fi
fi

set +e
"$WINE_LOADER" "$exe" "${args[@]}" "$(winpath "$depot")" </dev/null
rc=$?
set -e
exit $rc
