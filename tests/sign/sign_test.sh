#!/usr/bin/env bash
# sign_test.sh <wine loader> <bin dir> <scratch dir> <native build dir>
# A release signing from start to end, with a throwaway certificate authority
# made here (in the build's scratch folder, never in the sources): sign copies
# of the programs with scripts/sign.sh, verify the signatures against that
# authority, and run the signed setup.exe quietly on a depot under Wine. Then
# the script's own test certificate: a branded program signed without a
# description carries its product's name; --verify tells a sound, an
# untrusted, a changed and an unsigned program apart; and the depot check,
# verifying with the system's verification (Wine's here), fails a depot whose
# setup.exe or package changed after signing.
set -euo pipefail
wine=$1
bin=$2
work=$3
native=$4
sign="$(cd "$(dirname "$0")/../.." && pwd)/scripts/sign.sh"

fail() {
  echo "FAILED: $*"
  exit 1
}
win_path() { echo "Z:${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work/pki" "$work/unsigned"
cd "$work"

# --- a throwaway authority and a code-signing certificate it issued ---------
password=$(openssl rand -hex 16)
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout pki/ca.key -out pki/ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Vorn Test Signing/O=Vorn" \
  -keyout pki/sign.key -out pki/sign.csr 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" >pki/ext.cnf
openssl x509 -req -in pki/sign.csr -CA pki/ca.pem -CAkey pki/ca.key -CAcreateserial -days 2 \
  -extfile pki/ext.cnf -out pki/sign.pem 2>/dev/null
printf '%s\n' "$password" >pki/password.txt
openssl pkcs12 -export -inkey pki/sign.key -in pki/sign.pem -certfile pki/ca.pem \
  -passout file:pki/password.txt -out pki/sign.p12

for exe in setup.exe jrestub.exe launcherstub.exe; do
  cp "$bin/$exe" unsigned/
done

# osslsigncode as the signing script finds it on PATH, recording its arguments:
# the password must never be among them, where ps would show it.
mkdir shim
real=$(command -v osslsigncode)
cat >shim/osslsigncode <<SHIM
#!/bin/sh
printf '%s\n' "\$*" >>"$work/osslsigncode.args"
exec "$real" "\$@"
SHIM
chmod +x shim/osslsigncode
export PATH="$work/shim:$PATH"

# --- signing: the password from the environment, then from a file -----------
BOOT_SIGN_PASSWORD=$password bash "$sign" --pkcs12 pki/sign.p12 --out signed unsigned/setup.exe >sign.out 2>&1 ||
  fail "signing with the password in BOOT_SIGN_PASSWORD: $(cat sign.out)"
bash "$sign" --pkcs12 pki/sign.p12 --password-file pki/password.txt --out signed \
  unsigned/jrestub.exe unsigned/launcherstub.exe >>sign.out 2>&1 ||
  fail "signing with --password-file: $(cat sign.out)"
[ "$(grep -c '^signed ' sign.out)" = 3 ] || fail "not every program was signed: $(cat sign.out)"

# A wrong password: a clear failure, and no signed or partial file left.
if BOOT_SIGN_PASSWORD=wrong-$password bash "$sign" --pkcs12 pki/sign.p12 --out wrong unsigned/setup.exe \
  >wrong.out 2>&1; then
  fail "signing with a wrong password succeeded"
fi
grep -q "signing unsigned/setup.exe failed" wrong.out || fail "no clear message for a wrong password: $(cat wrong.out)"
[ -z "$(ls -A wrong 2>/dev/null)" ] || fail "a failed signing left files behind: $(ls wrong)"
# No password at all: refused before anything is signed.
if env -u BOOT_SIGN_PASSWORD -u BOOT_SIGN_PASSWORD_FILE bash "$sign" --pkcs12 pki/sign.p12 --out none \
  unsigned/setup.exe >none.out 2>&1; then
  fail "signing without a password succeeded"
fi
grep -q "no password" none.out || fail "no clear message without a password: $(cat none.out)"

# The password is in no argument list and in no output.
for record in osslsigncode.args sign.out wrong.out none.out; do
  ! grep -qF "$password" "$record" || fail "the password shows in $record"
done

# --- verification against the throwaway root ----------------------------------
for exe in setup.exe jrestub.exe launcherstub.exe; do
  osslsigncode verify -in "signed/$exe" -CAfile pki/ca.pem >"verify-$exe.out" 2>&1 ||
    fail "signed/$exe does not verify: $(cat "verify-$exe.out")"
  grep -q "Signer's certificate:" "verify-$exe.out" && grep -q "CN=Vorn Test Signing" "verify-$exe.out" ||
    fail "signed/$exe: not signed by the test certificate: $(cat "verify-$exe.out")"
done
# Not against the system's roots: the authority is no one's but ours.
if osslsigncode verify -in signed/setup.exe -CAfile /etc/ssl/certs/ca-certificates.crt >/dev/null 2>&1; then
  fail "a throwaway signature verified against the system's roots"
fi
# A byte changed after signing: the signature no longer matches.
cp signed/setup.exe tampered.exe
size=$(stat -c %s tampered.exe)
printf '\x5a' | dd of=tampered.exe bs=1 seek=$((size / 3)) conv=notrunc status=none
cmp -s tampered.exe signed/setup.exe && printf '\x5b' | dd of=tampered.exe bs=1 seek=$((size / 3)) conv=notrunc status=none
if osslsigncode verify -in tampered.exe -CAfile pki/ca.pem >/dev/null 2>&1; then
  fail "a changed program still verifies"
fi

# --- the script's own test certificate, and --verify ---------------------------
bash "$sign" --make-test-certificate made >made.out 2>&1 || fail "--make-test-certificate: $(cat made.out)"
grep -q "FOR TESTS ONLY" made.out && grep -q "code-signing authority" made.out ||
  fail "the test certificate's output does not say it is for tests only: $(cat made.out)"
[ "$(stat -c %a made/test-signing.p12 made/test-signing.pass | sort -u)" = 600 ] ||
  fail "the test key or its password is readable by others: $(ls -l made)"
first=$(sha256sum made/test-signing.pem)
set +e
bash "$sign" --make-test-certificate made >again.out 2>&1
code=$?
set -e
[ $code = 2 ] && [ "$(sha256sum made/test-signing.pem)" = "$first" ] ||
  fail "a second --make-test-certificate into the same folder exits $code or replaces the first: $(cat again.out)"

# A branded program signed without --description shows its own product's
# name; --description still wins.
mkdir branded
"$native/setupbrand" --product "Quill Écrit" unsigned/setup.exe branded/setup.exe >brand.out 2>&1 ||
  fail "setupbrand: $(cat brand.out)"
export BOOT_SIGN_PASSWORD_FILE=made/test-signing.pass
bash "$sign" --pkcs12 made/test-signing.p12 --out own branded/setup.exe >own.out 2>&1 || fail "signing: $(cat own.out)"
bash "$sign" --pkcs12 made/test-signing.p12 --description "Given Name" --out own unsigned/launcherstub.exe \
  >>own.out 2>&1 || fail "signing: $(cat own.out)"
unset BOOT_SIGN_PASSWORD_FILE
osslsigncode verify -in own/setup.exe -CAfile made/test-signing.pem >own-verify.out 2>&1 ||
  fail "the test certificate's signature does not verify against it: $(cat own-verify.out)"
grep -q "Text description: Quill Écrit$" own-verify.out ||
  fail "the branded program's signature does not carry its product name: $(cat own-verify.out)"
grep -q "Text description: Vorn Teldar" own-verify.out && fail "our own name in a branded program's signature"

# A certificate of the throwaway authority that expired long ago, signed
# with and no time stamp.
mkdir expired
touch expired/index.txt
echo 01 >expired/serial
printf '%s\n' "[ca]" "default_ca = d" "[d]" "database = expired/index.txt" "new_certs_dir = expired" \
  "serial = expired/serial" "default_md = sha256" "policy = p" "x509_extensions = e" "[p]" "commonName = supplied" \
  "[e]" "basicConstraints = CA:FALSE" "keyUsage = critical,digitalSignature" "extendedKeyUsage = codeSigning" \
  >expired/ca.cnf
openssl req -newkey rsa:2048 -nodes -subj "/CN=Expired Signing" -keyout expired/sign.key -out expired/sign.csr 2>/dev/null
openssl ca -batch -config expired/ca.cnf -cert pki/ca.pem -keyfile pki/ca.key -in expired/sign.csr \
  -out expired/sign.pem -startdate 20200101000000Z -enddate 20200201000000Z >/dev/null 2>&1
openssl pkcs12 -export -inkey expired/sign.key -in expired/sign.pem -passout file:pki/password.txt -out expired/sign.p12
BOOT_SIGN_PASSWORD=$password bash "$sign" --pkcs12 expired/sign.p12 --out expired unsigned/setup.exe >/dev/null 2>&1 ||
  fail "signing with an expired certificate"

# What --verify says of each, and its exit code: 0 verified, 3 sound but not
# trusted here or expired, 1 changed or unsigned.
while IFS='|' read -r file ca want_code want_line; do
  set +e
  # shellcheck disable=SC2086 # the --ca option, when given, is two words
  bash "$sign" --verify $ca "$file" >verify.out 2>&1
  code=$?
  set -e
  [ "$code" = "$want_code" ] && grep -qF -- "$file: $want_line" verify.out ||
    fail "--verify $ca $file: exit $code, not $want_code with '$want_line': $(cat verify.out)"
done <<'CASES'
own/setup.exe|--ca made/test-signing.pem|0|verified: signed by /CN=Bootstrap Test Signing (not for release), description "Quill Écrit"
own/launcherstub.exe|--ca made/test-signing.pem|0|verified: signed by /CN=Bootstrap Test Signing (not for release), description "Given Name"
own/setup.exe||3|not trusted: self-signed certificate
expired/setup.exe|--ca pki/ca.pem|3|expired: certificate has expired
tampered.exe|--ca pki/ca.pem|1|changed after signing
unsigned/setup.exe||1|not signed
CASES

# --- the depot check verifies what is signed ----------------------------------
# Here with the system's verification (Wine's, which trusts any root but
# sees a digest that does not match); from Linux the wrapper hands it
# osslsigncode's verdicts instead.
checked=$work/checked
mkdir -p "$checked/launcher" runtime/bin
cp own/setup.exe "$checked/setup.exe"
cp signed/launcherstub.exe "$checked/launcher/launch.exe"
printf 'runtime\n' >runtime/bin/release
"$native/runtimepack" --quiet --arch x86_64 runtime "$checked/jre.exe" >pack.out 2>&1 || fail "runtimepack: $(cat pack.out)"
BOOT_SIGN_PASSWORD=$password bash "$sign" --pkcs12 pki/sign.p12 "$checked/jre.exe" >/dev/null 2>&1 ||
  fail "signing the package"
printf '[default]\r\ninifile=Teldar.ini\r\n' >"$checked/setup.dat"
printf '[default]\r\njre=jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n' \
  >"$checked/Teldar.ini"
check() {
  set +e
  "$wine" "$bin/depotcheck.exe" "$(win_path "$checked")" </dev/null >check.out 2>&1
  code=$?
  set -e
}
check
[ "$code" = 0 ] && ! grep -q '^ERROR' check.out || fail "the signed depot does not pass: exit $code: $(cat check.out)"
for changed in setup.exe jre.exe; do
  cp "$checked/$changed" "$changed.sound"
  size=$(stat -c %s "$checked/$changed")
  printf '\x5a' | dd of="$checked/$changed" bs=1 seek=$((size / 3)) conv=notrunc status=none
  cmp -s "$checked/$changed" "$changed.sound" &&
    printf '\x5b' | dd of="$checked/$changed" bs=1 seek=$((size / 3)) conv=notrunc status=none
  check
  tr -d '\r' <check.out | grep -q "^ERROR .*its signature does not match the file.*$changed\$" && [ "$code" = 1 ] ||
    fail "a $changed changed after signing: exit $code, and no ERROR naming it: $(cat check.out)"
  cp "$changed.sound" "$checked/$changed"
done

# --- the signed programs run: a quiet run on a depot --------------------------
depot=$work/depot
mkdir -p "$depot/jre" "$depot/launcher" "$work/temp"
cp signed/setup.exe "$depot/"
cp signed/jrestub.exe "$depot/jre/jre.exe"
cp signed/launcherstub.exe "$depot/launcher/launch.exe"
printf '[default]\r\ninifile=Teldar.ini\r\n' >"$depot/setup.dat"
printf '[default]\r\njre=jre/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n' \
  >"$depot/Teldar.ini"
printf '[stub]\r\nexit_code=7\r\n' >"$depot/launcher/launch.stub.ini"
set +e
"$wine" "$depot/setup.exe" -quiet -wait -templocation "$(win_path "$work/temp")" \
  -applogloc "$(win_path "$work/run.log")" </dev/null >/dev/null 2>&1
code=$?
set -e
[ "$code" = 7 ] || fail "the signed setup.exe exited with $code, not the launcher's 7 (log: $work/run.log)"
ls "$work"/temp/_setup*/launcher/launch.result.txt >/dev/null 2>&1 || fail "the launcher did not run"

echo "ok: signed, verified against the throwaway root, and the signed setup.exe ran"
