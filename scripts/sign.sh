#!/usr/bin/env bash
# Signs the shipped programs with Authenticode (osslsigncode, SHA-256), and
# verifies signed ones.
#
#   BOOT_SIGN_PASSWORD_FILE=~/keys/vorn.pass \
#     bootstrap-sign --pkcs12 ~/keys/vorn.p12 --timestamp http://timestamp.example/rfc3161 \
#     mydepot/setup.exe
#   bootstrap-sign --verify [--ca CERT.pem] FILE...
#   bootstrap-sign --make-test-certificate DIR
#
# --pkcs12 FILE         the certificate and its private key (PKCS#12)
# --password-file FILE  the PKCS#12 password: the first line of the file
#                       (or BOOT_SIGN_PASSWORD_FILE; or the password itself in
#                       BOOT_SIGN_PASSWORD). Never on the command line, where
#                       any user's ps shows it; this script never prints it.
# --timestamp URL       an RFC 3161 time-stamp server: the signature stays valid
#                       after the certificate expires (optional)
# --description TEXT    the signed program's name in the elevation prompt
#                       (default: the product name of the program's own
#                       version resource, so a branded program shows its own)
# --out DIR             write the signed copies there (default: sign in place)
# FILE...               the programs to sign
# --verify FILE...      verify signed programs instead: one line each,
#                       "FILE: verified: signed by ..." or why not
# --ca CERT             with --verify: trust this certificate (PEM) as the
#                       root, as for a test certificate (default: the
#                       system's roots)
# --make-test-certificate DIR
#                       make a throwaway code-signing certificate FOR TESTS in
#                       DIR: test-signing.p12, its password test-signing.pass,
#                       and test-signing.pem to verify with (--ca). No machine
#                       trusts it; a release is signed with a certificate from
#                       a code-signing authority or a key store.
# --help, --version     this text; the version
# Every option with a value also takes it as --option=value. In the kit this
# script is bin/bootstrap-sign.
#
# Exit status 0 when every file was signed, 1 when one was not, 2 for a usage
# error. A file that fails to sign is left as it was. With --verify: 0 when
# every signature verifies, 1 when one does not match its file, is missing or
# fails otherwise, 3 when the rest verify intact but a chain reaches no
# trusted root or a certificate expired without a time stamp. With
# --make-test-certificate: 0 made, 1 openssl failed, 2 an earlier one there.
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
description=""
described=0
out_dir=""
verify=0
ca=""
test_dir=""
files=()
while (($#)); do
  case $1 in
  --pkcs12=* | --password-file=* | --timestamp=* | --description=* | --out=* | --ca=* | --make-test-certificate=*)
    set -- "${1%%=*}" "${1#*=}" "${@:2}"
    continue
    ;;
  --pkcs12 | --password-file | --timestamp | --description | --out | --ca | --make-test-certificate)
    (($# >= 2)) || usage
    case $1 in
    --pkcs12) pkcs12=$2 ;;
    --password-file) password_file=$2 ;;
    --timestamp) timestamp=$2 ;;
    --description) description=$2 described=1 ;;
    --out) out_dir=$2 ;;
    --ca) ca=$2 ;;
    --make-test-certificate) test_dir=$2 ;;
    esac
    shift 2
    ;;
  --verify)
    verify=1
    shift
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

# Why a file cannot be read, in the system's words ("No such file or
# directory", "Permission denied"); empty when it can.
read_failure() {
  local why
  [ -d "$1" ] && echo "Is a directory" && return
  why=$({ : <"$1"; } 2>&1) && return
  echo "${why##*: }"
}
need_osslsigncode() {
  if ! command -v osslsigncode >/dev/null; then
    echo "$name: osslsigncode is missing (Debian: apt-get install osslsigncode)" >&2
    exit 2
  fi
}

# --- a throwaway certificate -------------------------------------------------
if [ -n "$test_dir" ]; then
  [ -z "$pkcs12" ] && ((verify == 0 && ${#files[@]} == 0)) || usage
  command -v openssl >/dev/null || {
    echo "$name: openssl is missing (Debian: apt-get install openssl)" >&2
    exit 2
  }
  mkdir -p "$test_dir"
  for made in test-signing.p12 test-signing.pass test-signing.pem; do
    if [ -e "$test_dir/$made" ]; then
      echo "$name: $test_dir/$made exists; it is left as it is (remove it to make a new certificate)" >&2
      exit 2
    fi
  done
  # Only its owner reads the key and its password; the plain key lives only
  # while the PKCS#12 file is made.
  umask 077
  key=$(mktemp "$test_dir/.test-signing-key.XXXXXX")
  trap 'rm -f "$key"' EXIT
  openssl rand -hex 16 >"$test_dir/test-signing.pass"
  if ! openssl req -x509 -newkey rsa:3072 -nodes -days 30 -subj "/CN=Bootstrap Test Signing (not for release)" \
    -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=critical,codeSigning" -keyout "$key" -out "$test_dir/test-signing.pem" \
    >"$key.log" 2>&1 ||
    ! openssl pkcs12 -export -inkey "$key" -in "$test_dir/test-signing.pem" -name "Bootstrap Test Signing" \
      -passout "file:$test_dir/test-signing.pass" -out "$test_dir/test-signing.p12" >>"$key.log" 2>&1; then
    echo "$name: openssl could not make the test certificate:" >&2
    sed 's/^/  /' "$key.log" >&2
    rm -f "$key.log" "$test_dir/test-signing.pass" "$test_dir/test-signing.pem" "$test_dir/test-signing.p12"
    exit 1
  fi
  rm -f "$key.log"
  chmod 644 "$test_dir/test-signing.pem"
  cat <<TEXT
made a throwaway code-signing certificate, FOR TESTS ONLY (valid 30 days):
  $test_dir/test-signing.p12   the certificate and its private key (PKCS#12)
  $test_dir/test-signing.pass  its password (the first line)
  $test_dir/test-signing.pem   the certificate alone: trust it with --verify --ca
No Windows machine trusts it: its prompt still names no verified publisher, and
depotcheck warns of it. A release is signed with a certificate from a
code-signing authority, or with a key held in a key store or a hardware token.
  sign:   BOOT_SIGN_PASSWORD_FILE=$test_dir/test-signing.pass $name --pkcs12 $test_dir/test-signing.p12 setup.exe
  verify: $name --verify --ca $test_dir/test-signing.pem setup.exe
TEXT
  exit 0
fi

# --- verification ------------------------------------------------------------
# One file's verdict from osslsigncode, as "STATE<TAB>DETAIL": STATE is
# verified, "changed after signing", "not trusted", expired, "not signed" or
# "not verified".
verdict() {
  local file=$1 out rc=0 signer described error
  out=$(osslsigncode verify "${ca_args[@]}" -in "$file" 2>&1 </dev/null) || rc=$?
  signer=$(sed -n 's/^[[:space:]]*Subject: *//p' <<<"$out" | head -n 1)
  described=$(sed -n 's/^[[:space:]]*Text description: *//p' <<<"$out" | head -n 1)
  # osslsigncode 2.9 says "Error: <reason>"; Debian 12's 2.5 leaves the reason
  # at the end of OpenSSL's line, after "Verify error: ".
  error=$(sed -n -e 's/^[[:space:]]*Error: *//p' -e 's/.*:Verify error: *//p' <<<"$out" | head -n 1)
  if ((rc == 0)) && grep -q '^Succeeded' <<<"$out"; then
    printf 'verified\tsigned by %s%s\n' "$signer" "${described:+, description \"$described\"}"
  elif grep -q 'MISMATCH' <<<"$out"; then
    printf 'changed after signing\tits digest is not the signed one\n'
  elif grep -q '^No signature found' <<<"$out"; then
    printf 'not signed\tno signature found\n'
  elif [ "$error" = "certificate has expired" ]; then
    printf 'expired\t%s, and no time stamp vouches for the signing time\n' "$error"
  elif [[ $error == *self-signed* || $error == *"unable to get"*"issuer certificate"* ||
    $error == *"unable to verify the first certificate"* || $error == *"certificate not trusted"* ||
    $error == *"certificate rejected"* ]]; then
    printf 'not trusted\t%s; signed by %s\n' "$error" "$signer"
  else
    [ -n "$error" ] || error=$(grep -v '^[[:space:]]*$' <<<"$out" | grep -v '^Failed$' | tail -n 1)
    printf 'not verified\t%s\n' "$error"
  fi
}

if ((verify)); then
  [ -z "$pkcs12" ] && ((${#files[@]})) || usage
  need_osslsigncode
  ca_args=()
  if [ -n "$ca" ]; then
    why=$(read_failure "$ca")
    if [ -n "$why" ]; then
      echo "$name: cannot read the certificate $ca: $why" >&2
      exit 2
    fi
    ca_args=(-CAfile "$ca")
  fi
  status=0
  for file in "${files[@]}"; do
    why=$(read_failure "$file")
    if [ -n "$why" ]; then
      echo "$file: not verified: $why"
      status=1
      continue
    fi
    IFS=$'\t' read -r state detail < <(verdict "$file")
    echo "$file: $state: $detail"
    case $state in
    verified) ;;
    "not trusted" | expired) ((status == 1)) || status=3 ;;
    *) status=1 ;;
    esac
  done
  exit $status
fi

# --- signing -----------------------------------------------------------------
[ -n "$pkcs12" ] && ((${#files[@]})) && [ -z "$ca" ] || usage

why=$(read_failure "$pkcs12")
if [ -n "$why" ]; then
  echo "$name: cannot read the PKCS#12 file $pkcs12: $why" >&2
  exit 2
fi
need_osslsigncode

# The password stays in this shell: it reaches osslsigncode on its standard
# input through printf, a builtin, so no process shows it in its arguments.
# It reads /dev/stdin by name: Debian 12's osslsigncode (2.5) opens the name
# it is given, and takes "-" for a file of that name.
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

# A little-endian number of $2 bytes at offset $1 of file $3; 0 past its end.
le() {
  local value
  value=$(od -An -tu"$2" -j"$1" -N"$2" "$3" 2>/dev/null | tr -d ' \n')
  echo "${value:-0}"
}

# The product name in a program's version resource (its first language), or
# nothing when it has none: the text the elevation prompt should show unless
# --description says otherwise. Read through the headers, the resource
# directory and the version block; the version block's texts are UTF-16.
product_name() {
  local file=$1 pe magic dirs rva count table i row va vsize raw at entry sub n id off data size
  [ "$(od -An -c -N2 "$file" 2>/dev/null | tr -d ' ')" = MZ ] || return 0
  pe=$(le 60 4 "$file")
  [ "$(od -An -tx4 -j"$pe" -N4 "$file" | tr -d ' ')" = 00004550 ] || return 0
  magic=$(le $((pe + 24)) 2 "$file")
  case $magic in 267) dirs=$((pe + 24 + 96)) ;; 523) dirs=$((pe + 24 + 112)) ;; *) return 0 ;; esac
  rva=$(le $((dirs + 16)) 4 "$file")
  ((rva)) || return 0
  count=$(le $((pe + 6)) 2 "$file")
  table=$((pe + 24 + $(le $((pe + 20)) 2 "$file")))
  # A relative address as a file offset, through the section that holds it.
  offset_of() {
    local want=$1
    for ((i = 0; i < count && i < 96; i++)); do
      row=$((table + i * 40))
      vsize=$(le $((row + 8)) 4 "$file")
      va=$(le $((row + 12)) 4 "$file")
      raw=$(le $((row + 20)) 4 "$file")
      if ((want >= va && want < va + vsize)); then
        echo $((want - va + raw))
        return
      fi
    done
  }
  at=$(offset_of "$rva")
  [ -n "$at" ] || return 0
  # Type 16 (the version), then its first name and first language.
  entry=
  n=$(($(le $((at + 12)) 2 "$file") + $(le $((at + 14)) 2 "$file")))
  for ((i = 0; i < n && i < 4096; i++)); do
    id=$(le $((at + 16 + i * 8)) 4 "$file")
    if ((id == 16)); then
      entry=$(le $((at + 20 + i * 8)) 4 "$file")
      break
    fi
  done
  [ -n "$entry" ] && ((entry & 0x80000000)) || return 0
  sub=$((at + (entry & 0x7fffffff)))
  entry=$(le $((sub + 20)) 4 "$file")
  ((entry & 0x80000000)) || return 0
  sub=$((at + (entry & 0x7fffffff)))
  entry=$(le $((sub + 20)) 4 "$file")
  ((entry & 0x80000000)) && return 0
  data=$(le $((at + entry)) 4 "$file")
  size=$(le $((at + entry + 4)) 4 "$file")
  off=$(offset_of "$data")
  [ -n "$off" ] && ((size > 0 && size < 65536)) || return 0
  # Each text is its name, padding, its value, each ending in a zero
  # character: the value is the first non-empty text after "ProductName".
  # Every stage reads to the end, so that none stops another early.
  dd if="$file" iflag=skip_bytes,count_bytes skip="$off" count="$size" status=none |
    iconv -c -f UTF-16LE -t UTF-8 2>/dev/null | tr '\0' '\n' |
    awk 'found == 1 && length($0) { print; found = 2 } /ProductName$/ && !found { found = 1 }'
}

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
  # A program whose headers say nothing readable is signed without one.
  ((described)) || description=$(product_name "$file") || description=""
  named=()
  [ -z "$description" ] || named=(-n "$description")
  if printf '%s' "$password" |
    osslsigncode sign -pkcs12 "$pkcs12" -readpass /dev/stdin -h sha256 "${named[@]}" "${extra[@]}" \
      -in "$file" -out "$partial" >"$partial.log" 2>&1; then
    mv -f "$partial" "$target"
    rm -f "$partial.log"
    echo "signed $target${description:+ (description \"$description\")}"
  else
    echo "$name: signing $file failed:" >&2
    sed 's/^/  /' "$partial.log" >&2
    rm -f "$partial" "$partial.log"
    status=1
  fi
done
unset password
exit $status
