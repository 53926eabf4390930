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
# else the 32-bit guest (a minute or two), where the whole check runs. In the
# source tree that is scripts/guest.sh, prepared the first time it is needed;
# in the kit, bootstrap-guest beside this script once it has been prepared
# (bootstrap-guest prepare).
# Signed programs (setup.exe, the runtime packages, the launcher) are verified
# here by osslsigncode, through bootstrap-sign --verify beside this script,
# and their verdicts handed to the check: Wine's own verification trusts any
# root, so it never decides.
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
       $(printf '%*s' ${#name} '') [--strict] [--seal-manifest <file>] <depot folder>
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
                 not_checked, strict, exit_code, verdict)
  --strict       a warning fails the check as an error does (exit code 1), for CI
  Signed programs are verified with osslsigncode against the system's roots: a
  signature that does not match its file is an ERROR, one whose chain reaches
  no trusted root (a test certificate) or whose certificate expired without a
  time stamp a WARNING.
  --seal-manifest  write the depot's seal manifest to <file> (a Linux path):
                 every file a run reads with its size and SHA-256; only for a
                 depot without errors (setupbrand --seal runs this)
An option's value may also follow an equals sign (--timeout=60).
Exit code: 0 a run would succeed on a volume with room, 1 it would fail (or, with
--strict, a warning was found), 2 bad usage, 3 a check this machine could not make
(a 32-bit package without a 32-bit Wine: bootstrap-guest prepare, then check again;
signatures without osslsigncode).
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
  echo "$name: no depot folder given ($name --help lists the options)" >&2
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
  guest=
  if ((installed)); then
    [ -x "$here/bootstrap-guest" ] && "$here/bootstrap-guest" status >/dev/null 2>&1 && guest=$here/bootstrap-guest
  elif "$root/scripts/guest.sh" prepare >&2; then
    [ -x "$root/build/x86_64/depotcheck.exe" ] || { "$root/scripts/setup.sh" && "$root/scripts/build.sh" >/dev/null; }
    guest=$root/scripts/guest.sh
  fi
  if [ -n "$guest" ]; then
    if ((installed)); then
      results=$(mktemp -d "${TMPDIR:-/tmp}/depotcheck-guest.XXXXXX")
    else
      results=$root/build/x86_64/depotcheck-guest
      mkdir -p "$results"
    fi
    set +e
    "$guest" run "$results" bash "$here/$name" --in-guest "${all_args[@]}"
    rc=$?
    set -e
    ((installed)) && rm -rf "$results"
    ((rc != 255)) && exit $rc # 255: the guest itself failed
    echo "$name: the 32-bit guest failed (above); checking here instead" >&2
  fi
  echo "$name: $depot/$exe_name is a 32-bit program, and this machine's Wine runs no 32-bit" \
    "programs (no 32-bit loader /usr/lib/wine/wine), and the kit's 32-bit guest is not prepared:" \
    "the package's size query and trial unpack cannot run here. Prepare the guest once with" \
    "bootstrap-guest prepare (10 to 20 minutes), or install a 32-bit Wine (Debian:" \
    "dpkg --add-architecture i386; apt-get update; apt-get install wine32)" >&2
fi

if ((installed)); then
  exe=$kit/x86_64/depotcheck.exe
  WINE_LOADER=/usr/lib/wine/wine64
  [ -x "$WINE_LOADER" ] || WINE_LOADER=$(command -v wine64 || command -v wine) || {
    echo "$name: Wine is missing (Debian: apt-get install wine64)" >&2
    exit 2
  }
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # In the guest, its own prefix (with the 32-bit side) is already set.
  [ -n "$in_guest" ] || export WINEPREFIX=${BOOT_KIT_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/bootstrap-kit/wineprefix}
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

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A path as the check names it (X:\...) as this machine names it, through the
# prefix's drive links.
unix_path() {
  local drive=${1:0:1} rest=${1:2}
  printf '%s' "$WINEPREFIX/dosdevices/${drive,,}:${rest//\\//}"
}

# The verdict on one signed program, as the check reads it: a state, its
# detail, the path as the check gave it.
sign_script=$here/bootstrap-sign
((installed)) || sign_script=$here/sign.sh
signature_verdict() {
  local path=$1 file out state detail
  file=$(unix_path "$path")
  if ! command -v osslsigncode >/dev/null; then
    state=not-checked detail="osslsigncode is missing (Debian: apt-get install osslsigncode)"
  else
    out=$(bash "$sign_script" --verify "$file" 2>&1 </dev/null | head -n 1) || true
    out=${out#"$file: "}
    detail=${out#*: }
    case ${out%%: *} in
      verified) state=valid ;;
      "changed after signing") state=bad-digest ;;
      "not trusted") state=untrusted ;;
      expired) state=expired ;;
      "not signed") state=unsigned ;;
      *) state=failed ;;
    esac
  fi
  printf '%s\t%s\t%s\n' "$state" "${detail//$'\t'/ }" "$path"
}

# The check names the signed programs it verifies; their verdicts go back to
# it in a file. A listing that fails (a usage error) is left to the check
# itself to report.
verdicts=$(mktemp "${TMPDIR:-/tmp}/depotcheck-signatures.XXXXXX")
set +e
signed=$("$WINE_LOADER" "$exe" --list-signed "${args[@]}" "$(winpath "$depot")" </dev/null 2>/dev/null)
rc=$?
set -e
if ((rc == 0)); then
  while IFS= read -r path; do
    path=${path%$'\r'}
    [ -z "$path" ] || signature_verdict "$path"
  done <<<"$signed" >"$verdicts"
  args+=(--signatures "$(winpath "$verdicts")")
fi
set +e
"$WINE_LOADER" "$exe" "${args[@]}" "$(winpath "$depot")" </dev/null
rc=$?
set -e
rm -f "$verdicts"
exit $rc
