#!/usr/bin/env bash
# Makes the kit's release from a built tree (bash scripts/build.sh first):
#   build/release/bootstrap-kit-<version>-linux-x86_64.tar.gz
#       the kit under one folder of that name, to unpack anywhere
#   build/release/bootstrap-kit_<version>_amd64.deb
#       the same kit as a Debian package, under /usr
# Both hold setup.exe of both builds, runtimepack with both stubs,
# runtimepack.exe and depotcheck.exe for Windows, the depotcheck wrapper, the
# signing script (bootstrap-sign), the 32-bit guest (bootstrap-guest),
# setupbrand, the sample depot, the documentation and the man pages; the
# archive has the kit's README at its top as well.
#   bash scripts/release.sh [--out <folder>]
#   bash scripts/release.sh --help | --version
# Exit status 0 when both were made, 1 when a part is missing or a check
# failed, 2 for a usage error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(bash "$root/scripts/version.sh")
out=$root/build/release

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}
while (($#)); do
  case $1 in
    --out=*) out=${1#*=} ;;
    --out)
      (($# >= 2)) || { usage >&2 && exit 2; }
      out=$2
      shift
      ;;
    -h | --help) usage && exit 0 ;;
    --version) echo "release.sh $version" && exit 0 ;;
    *)
      echo "release.sh: unknown argument $1 (bash scripts/release.sh --help)" >&2
      exit 2
      ;;
  esac
  shift
done
fail() {
  echo "release.sh: $*" >&2
  exit 1
}

native=$root/build/native
for part in native/runtimepack i686/setup.exe i686/runtimestub.exe i686/depotcheck.exe i686/runtimepack.exe \
  x86_64/setup.exe x86_64/runtimestub.exe x86_64/depotcheck.exe x86_64/runtimepack.exe x86_64/launcherstub.exe; do
  [ -f "$root/build/$part" ] || fail "build/$part is missing: bash scripts/build.sh makes it"
done
[ -f "$native/CPackConfig.cmake" ] || fail "build/native is not configured: bash scripts/build.sh"
command -v go-md2man >/dev/null || fail "go-md2man is missing, which makes the man pages: bash scripts/setup.sh"
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (dpkg-dev): bash scripts/setup.sh"
command -v file >/dev/null || fail "file is missing, which CMake's DEB generator needs: bash scripts/setup.sh"
# The native build names the Windows builds it takes the programs from, and
# makes the man pages.
# Every file dated at the commit it was built from (or now, outside git), in
# name order, owned by root: the same tree gives the same archive.
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH=$epoch # the changelog's date too
cmake "$native" >/dev/null || fail "the native build does not configure: cmake build/native"
cmake --build "$native" -j "$(nproc)" --target runtimepack setupbrand man_pages >/dev/null ||
  fail "the native build failed: cmake --build build/native"

name=bootstrap-kit-$version-linux-x86_64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake --install "$native" --prefix "$work/$name" --strip >"$work/install.log" ||
  fail "cmake --install build/native: $(cat "$work/install.log")"
for file in bin/runtimepack bin/setupbrand bin/depotcheck bin/bootstrap-sign bin/bootstrap-guest \
  lib/bootstrap-kit/i686/setup.exe lib/bootstrap-kit/x86_64/setup.exe lib/bootstrap-kit/i686/runtimestub.exe \
  lib/bootstrap-kit/x86_64/runtimestub.exe share/man/man1/runtimepack.1.gz share/man/man1/bootstrap-guest.1.gz \
  share/bootstrap-kit/sample/depot/launcher/launcher.exe share/doc/bootstrap-kit/docs/depot-authors-guide.md \
  share/doc/bootstrap-kit/README.md share/doc/bootstrap-kit/copyright share/doc/bootstrap-kit/changelog.gz; do
  [ -f "$work/$name/$file" ] || fail "the installed kit lacks $file"
done
# No file may name the machine that built it: a build path in a program or a
# page would point the user at a folder that is not theirs.
if leaks=$(grep -rlF -- "$root" "$work/$name"); then
  fail "these files hold the build's path $root: ${leaks//$work\/$name\//}"
fi

# The archive opens on its README.
cp "$work/$name/share/doc/bootstrap-kit/README.md" "$work/$name/README.md"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -C "$work" -cf - "$name" |
  gzip -9n >"$out/$name.tar.gz.part"
mv -f "$out/$name.tar.gz.part" "$out/$name.tar.gz"

# The Debian package: CPack installs the same kit under /usr and finds the
# packer's libraries with dpkg-shlibdeps.
deb=bootstrap-kit_${version}_amd64.deb
(cd "$work" && SOURCE_DATE_EPOCH=$epoch cpack -G DEB --config "$native/CPackConfig.cmake" -B "$work/deb" \
  -D CPACK_PACKAGING_INSTALL_PREFIX=/usr >"$work/cpack.log" 2>&1) || fail "cpack -G DEB: $(cat "$work/cpack.log")"
[ -f "$work/deb/$deb" ] || fail "cpack made no $deb: $(ls "$work/deb")"
mv -f "$work/deb/$deb" "$out/$deb"

for file in "$out/$name.tar.gz" "$out/$deb"; do
  printf '%s\t%s bytes\n' "${file#"$root"/}" "$(stat -c %s "$file")"
done
