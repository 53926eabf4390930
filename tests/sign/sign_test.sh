#!/usr/bin/env bash
# sign_test.sh <wine loader> <bin dir> <scratch dir>
# A release signing from start to end, with a throwaway certificate authority
# made here (in the build's scratch folder, never in the sources): sign copies
# of the programs with scripts/sign.sh, verify the signatures against that
# authority, and run the signed setup.exe quietly on a depot under Wine.
set -euo pipefail
wine=$1
bin=$2
work=$3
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
