#!/usr/bin/env bash
# Signs the shipped programs with Authenticode (osslsigncode, SHA-256).
#
#   BOOT_SIGN_PASSWORD_FILE=~/keys/vorn.pass \
#     bootstrap-sign --pkcs12 ~/keys/vorn.p12 --timestamp http://timestamp.example/rfc3161 \
#     mydepot/setup.exe
#
# --pkcs12 FILE         the certificate and its private key (PKCS#12)
# --password-file FILE  the PKCS#12 password: the first line of the file
#                       (or BOOT_SIGN_PASSWORD_FILE; or the password itself in
#                       BOOT_SIGN_PASSWORD). Never on the command line, where
#                       any user's ps shows it; this script never prints it.
# --timestamp URL       an RFC 3161 time-stamp server: the signature stays valid
#                       after the certificate expires (optional)
# --description TEXT    the signed program's name in the elevation prompt
#                       (default: "Vorn Teldar Bootstrap")
# --out DIR             write the signed copies there (default: sign in place)
# FILE...               the programs to sign
# --help, --version     this text; the version
# Every option with a value also takes it as --option=value. In the kit this
# script is bin/bootstrap-sign.
#
# Exit status 0 when every file was signed, 1 when one was not, 2 for a usage
# error. A file that fails to sign is left as it was.
set -euo pipefail
name=$(basename "$0")
here=$(cd "$(dirname "$0")" && pwd)

# The text above: on standard output for --help, else on standard error with exit code 2.
usage() {
  local out=2 code=2
  [ "${1:-}" = help ] && out=1 code=0
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" >&$out
  exit $code
}

pkcs12=""
password_file="${BOOT_SIGN_PASSWORD_FILE:-}"
timestamp=""
description="Vorn Teldar Bootstrap"
out_dir=""
files=()
while (($#)); do
  case $1 in
  --pkcs12=* | --password-file=* | --timestamp=* | --description=* | --out=*)
    set -- "${1%%=*}" "${1#*=}" "${@:2}"
    continue
    ;;
  --pkcs12 | --password-file | --timestamp | --description | --out)
    (($# >= 2)) || usage
    case $1 in
    --pkcs12) pkcs12=$2 ;;
    --password-file) password_file=$2 ;;
    --timestamp) timestamp=$2 ;;
    --description) description=$2 ;;
    --out) out_dir=$2 ;;
    esac
    shift 2
    ;;
  -h | --help) usage help ;;
  --version)
    # Installed with the kit, the version is beside the kit's other parts;
    # in the source tree, the top-level CMakeLists.txt holds it.
    if [ -f "$here/../share/bootstrap-kit/version" ]; then
      echo "$name $(cat "$here/../share/bootstrap-kit/version")"
    else
      echo "$name $(bash "$here/version.sh")"
    fi
    exit 0
    ;;
  -*)
    echo "$name: unknown option $1" >&2
    usage
    ;;
  *)
    files+=("$1")
    shift
    ;;
  esac
done

[ -n "$pkcs12" ] && ((${#files[@]})) || usage

# Why a file cannot be read, in the system's words ("No such file or
# directory", "Permission denied"); empty when it can.
read_failure() {
  local why
  [ -d "$1" ] && echo "Is a directory" && return
  why=$({ : <"$1"; } 2>&1) && return
  echo "${why##*: }"
}
why=$(read_failure "$pkcs12")
if [ -n "$why" ]; then
  echo "$name: cannot read the PKCS#12 file $pkcs12: $why" >&2
  exit 2
fi
if ! command -v osslsigncode >/dev/null; then
  echo "$name: osslsigncode is missing (Debian: apt-get install osslsigncode)" >&2
  exit 2
fi

# The password stays in this shell: it reaches osslsigncode on its standard
# input through printf, a builtin, so no process shows it in its arguments.
if [ -n "$password_file" ]; then
  why=$(read_failure "$password_file")
  if [ -n "$why" ]; then
    echo "$name: cannot read the password file $password_file: $why" >&2
    exit 2
  fi
  IFS= read -r password <"$password_file" || [ -n "${password:-}" ] || {
    echo "$name: the password file $password_file is empty" >&2
    exit 2
  }
elif [ -n "${BOOT_SIGN_PASSWORD+set}" ]; then
  password=$BOOT_SIGN_PASSWORD
else
  echo "$name: no password: set BOOT_SIGN_PASSWORD_FILE (or BOOT_SIGN_PASSWORD), or give --password-file" >&2
  exit 2
fi

[ -z "$out_dir" ] || mkdir -p "$out_dir"

extra=()
[ -z "$timestamp" ] || extra+=(-ts "$timestamp")

status=0
for file in "${files[@]}"; do
  if [ -n "$out_dir" ]; then
    target="$out_dir/$(basename "$file")"
  else
    target=$file
  fi
  # Signed to a file of its own first, so a failed signing never leaves a
  # half-written program behind.
  partial="$target.signing"
  rm -f "$partial"
  if printf '%s' "$password" |
    osslsigncode sign -pkcs12 "$pkcs12" -readpass - -h sha256 -n "$description" "${extra[@]}" \
      -in "$file" -out "$partial" >"$partial.log" 2>&1; then
    mv -f "$partial" "$target"
    rm -f "$partial.log"
    echo "signed $target"
  else
    echo "$name: signing $file failed:" >&2
    sed 's/^/  /' "$partial.log" >&2
    rm -f "$partial" "$partial.log"
    status=1
  fi
done
unset password
exit $status
