#!/usr/bin/env bash
# Checks a setup depot from Linux: runs depotcheck.exe under Wine on it, the
# depot's Linux path handed over as a Z:\ path. Options go through unchanged
# (--exe-name, --staging, --run-package, --json); the exit code is the
# check's: 0 sound, 1 a run would fail, 2 bad usage.
#   bash scripts/depotcheck.sh [options] <depot folder>
#   bash scripts/depotcheck.sh --help | --version
# In the source tree it runs build/x86_64/depotcheck.exe (building what is
# missing first) in a Wine prefix of that build. Installed with the kit as
# bin/depotcheck, it runs the kit's lib/bootstrap-kit/x86_64/depotcheck.exe
# with the host's wine64 in a prefix of its own: $BOOT_KIT_WINEPREFIX, else
# ~/.cache/bootstrap-kit/wineprefix (made by the first run, in a few seconds).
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
usage: $name [--exe-name <name>] [--staging <folder>] [--run-package] [--json] <depot folder>
       $name --help | --version
  Reads a setup depot as the Bootstrap does and reports what would break a run
  (depotcheck.exe under Wine; the depot is a Linux folder).
  --exe-name     the Bootstrap's file name in the depot (default setup.exe)
  --staging      the staging folder to compose targets under, a Windows path
                 of a folder that does not exist
  --run-package  also ask the runtime package its size and unpack it once
  --json         the report as one JSON document: "findings" (level, file,
                 section, key, message) and "summary" (errors, warnings,
                 exit_code, verdict)
Exit code: 0 a run would succeed on a volume with room, 1 it would fail, 2 bad usage.
TEXT
}

args=()
depot=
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
    --exe-name | --staging)
      args+=("$1")
      (($# > 1)) && args+=("$2") && shift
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
  wine_start "$build/depotcheck-prefix"
fi

winpath() { printf 'Z:%s' "${1//\//\\}"; }
set +e
"$WINE_LOADER" "$exe" "${args[@]}" "$(winpath "$depot")" </dev/null
rc=$?
set -e
exit $rc
