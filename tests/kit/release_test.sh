#!/usr/bin/env bash
# The release as a depot author gets it, with the source and build trees out
# of reach: scripts/release.sh makes the archive and the Debian package; the
# archive is unpacked into a scratch folder outside the trees, and, where this
# machine allows a mount namespace of our own, the trees are hidden under an
# empty folder for the rest of the test. The archive's own tools then pack
# the sample runtime, brand setup.exe (where the kit has setupbrand), make a
# test certificate, sign and verify with it, check the depot (and the same
# depot with one byte of setup.exe changed) and run it under Wine. The
# Debian package is unpacked with dpkg -x into a scratch root and does the
# same from there; its dependencies are resolved with apt-get --simulate
# (nothing is installed).
#   release_test.sh <source tree> <scratch parent, outside the trees or empty for /tmp>
set -euo pipefail
source=$(cd "$1" && pwd -P)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ -z "${RELEASE_TEST_INSIDE:-}" ]; then
  scratch=$(mktemp -d "${2:-/tmp}/kit-release.XXXXXX")
  scratch=$(cd "$scratch" && pwd -P)
  case $scratch/ in "$source"/*) fail "the scratch folder $scratch lies in the source tree" ;; esac
  trap 'rm -rf "$scratch"' EXIT
  version=$(bash "$source/scripts/version.sh")
  bash "$source/scripts/release.sh" --out "$scratch/release" >"$scratch/release.log" 2>&1 ||
    fail "release.sh: $(cat "$scratch/release.log")"
  name=bootstrap-kit-$version-linux-x86_64
  [ -f "$scratch/release/$name.tar.gz" ] || fail "no $name.tar.gz: $(ls "$scratch/release")"
  [ -f "$scratch/release/bootstrap-kit_${version}_amd64.deb" ] || fail "no .deb: $(ls "$scratch/release")"
  # The test itself, copied out of the source tree, runs with the trees
  # hidden where it can.
  cp "$0" "$scratch/release_test.sh"
  export RELEASE_TEST_INSIDE=1 RELEASE_TEST_VERSION=$version RELEASE_TEST_SETUPBRAND=0
  [ -d "$source/tools/setupbrand" ] && RELEASE_TEST_SETUPBRAND=1
  if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    unshare -m --propagation private bash -c 'mount -t tmpfs -o size=1m,mode=0755 hidden "$1" && shift && exec bash "$@"' \
      _ "$source" "$scratch/release_test.sh" "$source" "$scratch"
  else
    echo "note: no mount namespace here; the trees stay in place, and the kit is run from outside them"
    bash "$scratch/release_test.sh" "$source" "$scratch"
  fi
  exit $?
fi

# --- inside: the trees are out of reach --------------------------------------
scratch=$2
version=$RELEASE_TEST_VERSION
name=bootstrap-kit-$version-linux-x86_64
cd "$scratch"
if [ -n "$(ls -A "$source" 2>/dev/null)" ]; then
  echo "note: the source tree is still visible at $source"
fi
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export WINEDEBUG=-all
export BOOT_KIT_WINEPREFIX=$scratch/prefix
stop_wine() { WINEPREFIX=$BOOT_KIT_WINEPREFIX wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

mkdir archive
tar -xzf "release/$name.tar.gz" -C archive
[ "$(ls archive)" = "$name" ] || fail "the archive does not hold one folder $name: $(ls archive)"
# No file of the archive names the tree it was built in.
if leaks=$(grep -rlF -- "$source" archive); then
  fail "files of the archive hold the source tree's path $source: $leaks"
fi
(cd archive/$name && find . -type f -printf '%s\t%P\n' | sort -k2) >archive-contents.txt

# The machine in a program's COFF header, as four hex digits.
machine() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
win_path() { echo "Z:${1//\//\\}"; }

# The kit at $1 (its prefix: bin/, lib/, share/) used as it stands, in
# folder $2: every tool's --help and --version; the sample runtime packed into
# a copy of the sample depot with the x86_64 setup.exe; setup.exe branded
# where the kit can; a test certificate made by the kit; setup.exe and the
# package signed with it (no --description: the branded product's name) and
# verified; the depot checked (the test certificate a warning, a changed
# setup.exe an error); and the depot run under Wine.
use_kit() {
  local kit=$1 work=$2 tool rc
  mkdir -p "$work"
  local tools=(runtimepack depotcheck bootstrap-sign)
  ((RELEASE_TEST_SETUPBRAND)) && tools+=(setupbrand)
  for tool in "${tools[@]}"; do
    [ -x "$kit/bin/$tool" ] || fail "$kit: no bin/$tool"
    [[ "$("$kit/bin/$tool" --version 2>&1 | head -n 1)" == "$tool $version"* ]] ||
      fail "$kit: $tool --version says '$("$kit/bin/$tool" --version 2>&1 | head -n 1)'"
    "$kit/bin/$tool" --help >"$work/$tool.help" 2>&1 || fail "$kit: $tool --help exits $?"
    grep -q -- "$tool" "$work/$tool.help" || fail "$kit: $tool --help does not name the tool: $(cat "$work/$tool.help")"
    [ -s "$kit/share/man/man1/$tool.1" ] || fail "$kit: no man page $tool.1"
    grep -q "^\.TH $tool 1" "$kit/share/man/man1/$tool.1" || fail "$kit: $tool.1 has no title"
  done
  [ "$(machine "$kit/lib/bootstrap-kit/i686/setup.exe")" = 014c ] || fail "$kit: the i686 setup.exe is not i686"
  [ "$(machine "$kit/lib/bootstrap-kit/x86_64/setup.exe")" = 8664 ] || fail "$kit: the x86_64 setup.exe is not x86_64"

  local depot=$work/depot
  cp -r "$kit/share/bootstrap-kit/sample/depot" "$depot"
  cp "$kit/lib/bootstrap-kit/x86_64/setup.exe" "$depot/"
  mkdir -p "$depot/jre/win"
  "$kit/bin/runtimepack" --quiet --arch x86_64 "$kit/share/bootstrap-kit/sample/runtime" "$depot/jre/win/jre.exe" \
    >"$work/pack.log" 2>&1 || fail "$kit: runtimepack: $(cat "$work/pack.log")"
  "$kit/bin/runtimepack" --test "$depot/jre/win/jre.exe" >"$work/test.log" 2>&1 ||
    fail "$kit: runtimepack --test: $(cat "$work/test.log")"

  if ((RELEASE_TEST_SETUPBRAND)); then
    "$kit/bin/setupbrand" --caption "Kit Test Setup" --product "Kit Test" "$depot/setup.exe" "$work/branded.exe" \
      >"$work/brand.log" 2>&1 || fail "$kit: setupbrand: $(cat "$work/brand.log")"
    mv -f "$work/branded.exe" "$depot/setup.exe"
  fi

  local keys=$work/keys product="Vorn Teldar Bootstrap"
  ((RELEASE_TEST_SETUPBRAND)) && product="Kit Test"
  "$kit/bin/bootstrap-sign" --make-test-certificate "$keys" >"$work/keys.log" 2>&1 ||
    fail "$kit: bootstrap-sign --make-test-certificate: $(cat "$work/keys.log")"
  grep -q "FOR TESTS ONLY" "$work/keys.log" || fail "$kit: the test certificate is not called one: $(cat "$work/keys.log")"
  "$kit/bin/bootstrap-sign" --pkcs12 "$keys/test-signing.p12" --password-file="$keys/test-signing.pass" \
    "$depot/setup.exe" "$depot/jre/win/jre.exe" >"$work/sign.log" 2>&1 ||
    fail "$kit: bootstrap-sign: $(cat "$work/sign.log")"
  "$kit/bin/bootstrap-sign" --verify --ca "$keys/test-signing.pem" "$depot/setup.exe" >"$work/verify.log" 2>&1 ||
    fail "$kit: the signed setup.exe does not verify: $(cat "$work/verify.log")"
  grep -qF "$depot/setup.exe: verified: signed by /CN=Bootstrap Test Signing (not for release), description \"$product\"" \
    "$work/verify.log" || fail "$kit: setup.exe's signature does not carry the product name $product: $(cat "$work/verify.log")"

  set +e
  "$kit/bin/depotcheck" --run-package "$depot" >"$work/check.txt" 2>&1
  rc=$?
  set -e
  [ $rc -eq 0 ] || fail "$kit: depotcheck exits $rc: $(cat "$work/check.txt")"
  tail -n 1 "$work/check.txt" | tr -d '\r' | grep -q '^SUMMARY 0 errors' || fail "$kit: depotcheck: $(cat "$work/check.txt")"
  grep -q "^WARNING setup.exe: signed, but the certificate's chain reaches no trusted root" "$work/check.txt" ||
    fail "$kit: depotcheck gives no warning for the test certificate: $(cat "$work/check.txt")"

  # One byte of setup.exe changed after signing: the check fails it.
  cp -r "$depot" "$work/changed"
  local size
  size=$(stat -c %s "$depot/setup.exe")
  printf '\x5a' | dd of="$work/changed/setup.exe" bs=1 seek=$((size / 3)) conv=notrunc status=none
  cmp -s "$depot/setup.exe" "$work/changed/setup.exe" &&
    printf '\x5b' | dd of="$work/changed/setup.exe" bs=1 seek=$((size / 3)) conv=notrunc status=none
  set +e
  "$kit/bin/depotcheck" "$work/changed" >"$work/changed.txt" 2>&1
  rc=$?
  set -e
  [ $rc -eq 1 ] && tr -d '\r' <"$work/changed.txt" | grep -q '^ERROR setup.exe: its signature does not match the file' ||
    fail "$kit: a setup.exe changed after signing: depotcheck exits $rc: $(cat "$work/changed.txt")"

  mkdir -p "$work/temp"
  set +e
  WINEPREFIX=$BOOT_KIT_WINEPREFIX /usr/lib/wine/wine64 "$depot/setup.exe" -quiet -wait -nomessage \
    -templocation "$(win_path "$work/temp")" -applogloc "$(win_path "$work/run.log")" </dev/null >/dev/null 2>&1
  rc=$?
  set -e
  [ $rc -eq 0 ] || fail "$kit: the signed setup.exe exits $rc (log: $(cat "$work/run.log" 2>/dev/null))"
  ls "$work"/temp/_setup*/launcher/launcher.result.txt >/dev/null 2>&1 || fail "$kit: the launcher did not run"
  ls "$work"/temp/_setup*/runtime/release >/dev/null 2>&1 || fail "$kit: the runtime was not unpacked"
}

use_kit "$scratch/archive/$name" "$scratch/from-archive"

# --- the Debian package ------------------------------------------------------
deb=$scratch/release/bootstrap-kit_${version}_amd64.deb
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends >deb-fields.txt
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for needed in wine64 wine osslsigncode libzstd1 libstdc++6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$needed" || fail "the package does not depend on $needed: $depends"
done
! grep -q wine32 <<<"$depends" || fail "32-bit Wine is a dependency, not a recommendation: $depends"
grep -q wine32 <<<"$recommends" || fail "32-bit Wine is not recommended: $recommends"
dpkg-deb -c "$deb" | awk '{print $3 "\t" $6}' | sort -k2 >deb-contents.txt
mkdir root
dpkg -x "$deb" root
[ -x root/usr/bin/runtimepack ] || fail "the package does not install /usr/bin/runtimepack"
if leaks=$(grep -rlF -- "$source" root); then
  fail "files of the package hold the source tree's path $source: $leaks"
fi
use_kit "$scratch/root/usr" "$scratch/from-package"

# What installing it would do, with this machine's package lists; nothing is
# installed.
apt-get --simulate -o Debug::NoLocking=1 install "$deb" >apt.txt 2>&1 || fail "apt-get --simulate: $(cat apt.txt)"
grep -q "^Inst bootstrap-kit " apt.txt || fail "apt-get --simulate would not install the kit: $(cat apt.txt)"

echo "release: $(stat -c %s "release/$name.tar.gz") bytes $name.tar.gz, $(stat -c %s "$deb") bytes $(basename "$deb")," \
  "each used from outside the trees"
