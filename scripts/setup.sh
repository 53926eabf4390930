#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking the
# Bootstrap need. Idempotent and quiet when everything is already there. No
# i386 architecture: these machines run only 64-bit PE files, through wine64.
# What it changes in /etc/apt: at most one file,
# /etc/apt/sources.list.d/bootstrap-deb-src.sources, the deb-src entry that
# serves zstd's source (scripts/zstd-source.sh); nothing when a deb-src entry
# for the mirror is there already.
set -euo pipefail

packages=(
  cmake make python3
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64
  googletest
  xvfb xdotool imagemagick x11-utils
  time # GNU time: the staging benchmark's peak memory
  libbenchmark-dev # Google Benchmark: bench/glob_bench.cpp
  clang libclang-rt-14-dev # the native build of the core: sanitizers and libFuzzer
  clang-format
  osslsigncode openssl # Authenticode signing (scripts/sign.sh) and its test's throwaway certificates
  zlib1g-dev libz-mingw-w64-dev # runtime packages: the packer natively and in the Windows programs
  zstd # the zstd command: the depot-check tests make a frame the packer would not
  dpkg-dev # apt-get source unpacks with dpkg-source (scripts/zstd-source.sh)
  file # the kit's .deb: CMake's DEB generator refuses to work without it (scripts/release.sh)
  go-md2man # the kit's man pages, from docs/kit/
  ccache # compiled objects shared between builds and clones (scripts/build.sh)
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 "$@"
}
# The package lists, brought up to date once, before the first install: a
# machine's lists may be older than what its mirror serves.
lists_updated=
update_lists() {
  [ -n "$lists_updated" ] || apt_get update -qq
  lists_updated=1
}
# The installed version of a package, empty when it is not installed.
installed_version() {
  dpkg-query -W -f='${db:Status-Status} ${Version}' "$1" 2>/dev/null | awk '$1 == "installed" { print $2 }'
}

missing=()
for p in "${packages[@]}"; do
  [ -n "$(installed_version "$p")" ] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  update_lists
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# zstd for runtime packages: the native packer links Debian's libzstd-dev,
# which must match the libzstd1 it runs with; both are installed together at
# the mirror's current version when they differ (an upgrade only: libzstd1
# is never taken back, since apt itself links it and the installed revision
# may be a security fix). The Windows builds compile Debian's source of the
# same upstream version (scripts/zstd-source.sh, which adds a deb-src entry
# to /etc/apt when none serves it, and says which revision it took and why).
if [ -z "$(installed_version libzstd-dev)" ] || [ "$(installed_version libzstd-dev)" != "$(installed_version libzstd1)" ]; then
  echo "Installing: libzstd-dev and libzstd1 of one version"
  update_lists
  apt_get install -y -qq --no-install-recommends libzstd-dev libzstd1 >/dev/null
fi
"$(dirname "$0")/zstd-source.sh"
