#!/usr/bin/env bash
# The kit as a depot author gets it: installed from the native build into a
# scratch prefix, then used as it stands. Its layout; the versions; the
# installed packer, finding its stubs under lib/bootstrap-kit, packs the sample runtime
# into a copy of the sample depot; the installed wrapper runs the installed
# checker under Wine and finds that depot sound; an i686 package beside the
# x86_64 setup.exe is a warning; and CPack's tarball holds the same tree under the
# documented name.
#   install_test.sh <native build> <x86_64 build> <source tree> <scratch folder>
set -euo pipefail
native=$1 bin=$2 source=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch"
kit=$scratch/kit
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$native" --prefix "$kit" >"$scratch/install.log" || fail "cmake --install: $(cat "$scratch/install.log")"
for file in bin/runtimepack lib/bootstrap-kit/i686/runtimestub.exe lib/bootstrap-kit/x86_64/runtimestub.exe \
  bin/depotcheck bin/bootstrap-guest lib/bootstrap-kit/x86_64/depotcheck.exe lib/bootstrap-kit/i686/depotcheck.exe \
  share/bootstrap-kit/version; do
  [ -f "$kit/$file" ] || fail "not installed: $file"
done
[ -x "$kit/bin/runtimepack" ] && [ -x "$kit/bin/depotcheck" ] || fail "the kit's programs are not executable"

# The machine in a program's COFF header, as four hex digits.
machine() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
[ "$(machine "$kit/lib/bootstrap-kit/i686/runtimestub.exe")" = 014c ] || fail "the i686 stub is not an i686 program"
[ "$(machine "$kit/lib/bootstrap-kit/x86_64/runtimestub.exe")" = 8664 ] || fail "the x86_64 stub is not an x86_64 program"
[ "$(machine "$kit/lib/bootstrap-kit/i686/depotcheck.exe")" = 014c ] || fail "the i686 checker is not i686"

version=$(bash "$source/scripts/version.sh")
[ "$(cat "$kit/share/bootstrap-kit/version")" = "$version" ] || fail "share/bootstrap-kit/version is not $version"
[ "$("$kit/bin/depotcheck" --version)" = "depotcheck $version" ] || fail "depotcheck --version"
"$kit/bin/depotcheck" --help | grep -q -- '--json' || fail "depotcheck --help"

# The sample depot with a package the installed packer makes.
depot=$scratch/depot
cp -r "$bin/sample-depot" "$depot"
runtime=$scratch/runtime
cp -r "$source/sample/runtime" "$runtime"
"$kit/bin/runtimepack" --arch x86_64 "$runtime" "$depot/jre/win/jre.exe" >"$scratch/pack.log" 2>&1 ||
  fail "the installed packer: $(cat "$scratch/pack.log")"

export BOOT_KIT_WINEPREFIX=$WINEPREFIX
set +e
"$kit/bin/depotcheck" --run-package "$depot" >"$scratch/check.txt" 2>&1
rc=$?
set -e
[ $rc -eq 0 ] || fail "the check of the sound depot exits $rc: $(cat "$scratch/check.txt")"
# Its one warning: the sample's setup.exe is not signed.
tail -n 1 "$scratch/check.txt" | tr -d '\r' | grep -qx 'SUMMARY 0 errors, 1 warning: a run would succeed on a volume with room' ||
  fail "the sound depot: $(cat "$scratch/check.txt")"
grep -q '^WARNING setup.exe: not signed' "$scratch/check.txt" || fail "no warning of the unsigned setup.exe"

# The packer's default, i686, beside this x86_64 setup.exe.
"$kit/bin/runtimepack" "$runtime" "$depot/jre/win/jre.exe" >"$scratch/pack.log" 2>&1 ||
  fail "the installed packer, i686: $(cat "$scratch/pack.log")"
set +e
"$kit/bin/depotcheck" --json "$depot" >"$scratch/check.json" 2>&1
rc=$?
set -e
[ $rc -eq 0 ] || fail "the check of the mixed depot exits $rc: $(cat "$scratch/check.json")"
grep -q '"level": "WARNING", "file": "Teldar.ini", "section": "win[^"]*", "key": "jre", "message": "the package is an i686 program and setup.exe an x86_64 one: it runs' "$scratch/check.json" ||
  fail "no machine warning: $(cat "$scratch/check.json")"

# The tarball: its name, and the installed tree under one folder.
(cd "$scratch" && cpack --config "$native/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$scratch/cpack.log")"
name=bootstrap-kit-$version-linux-x86_64
[ -f "$scratch/cpack/$name.tar.gz" ] || fail "no $name.tar.gz: $(ls "$scratch/cpack")"
diff <(tar -tzf "$scratch/cpack/$name.tar.gz" | grep -v '/$' | sed "s|^$name/||" | sort) \
  <(cd "$kit" && find . -type f -printf '%P\n' | sort) || fail "the tarball and the installed tree differ"
echo "kit: installed, packed the sample runtime, checked the depot, $name.tar.gz"
