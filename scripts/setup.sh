#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking the
# Bootstrap need. Idempotent and quiet when everything is already there. No
# i386 architecture: these machines run only 64-bit PE files, through wine64.
set -euo pipefail

packages=(
  cmake make python3
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64
  googletest
  xvfb xdotool imagemagick x11-utils
  time # GNU time: the staging benchmark's peak memory
  clang libclang-rt-14-dev # the native build of the core: sanitizers and libFuzzer
  clang-format
  osslsigncode openssl # Authenticode signing (scripts/sign.sh) and its test's throwaway certificates
  zlib1g-dev libz-mingw-w64-dev # runtime packages: the packer natively and in the Windows programs
  dpkg-dev # apt-get source unpacks with dpkg-source (scripts/zstd-source.sh)
  go-md2man # the kit's man pages, from docs/kit/
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# zstd for runtime packages: the native packer links Debian's libzstd-dev of
# the version of the libzstd1 the system already runs (nothing is upgraded
# under other programs), and the Windows builds compile Debian's source
# package of that same version (scripts/zstd-source.sh).
zstd_version=$(dpkg-query -W -f='${Version}' libzstd1)
if [ "$(dpkg-query -W -f='${Version}' libzstd-dev 2>/dev/null || true)" != "$zstd_version" ]; then
  echo "Installing: libzstd-dev=$zstd_version"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "libzstd-dev=$zstd_version" >/dev/null
fi
"$(dirname "$0")/zstd-source.sh"
