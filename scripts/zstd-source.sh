#!/usr/bin/env bash
# Debian's own source of zstd, for the Windows builds: Debian ships zstd for
# the host only, so the runtime package's stub and the Windows packer compile
# its library from the source package of the very version that the native
# packer links (libzstd-dev). Called by scripts/setup.sh; idempotent.
#
#   build/deps/zstd-<version>/   the unpacked source package
#   build/deps/zstd              a link to it: what CMake compiles (BOOT_ZSTD_SOURCE)
#
# apt serves the source only with a deb-src entry for the mirror that serves
# the binary package: when none is configured, one is added with the same URI,
# suite, component and key as that mirror's deb entry.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${BOOT_DEPS_DIR:-$root/build/deps}
apt=(apt-get -o DPkg::Lock::Timeout=900 -qq)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

version=$(dpkg-query -W -f='${Version}' libzstd-dev)
source_dir=$deps/zstd-$version
if [ -f "$source_dir/lib/zstd.h" ]; then
  ln -sfn "zstd-$version" "$deps/zstd"
  exit 0
fi

# The mirrors that serve this version: "<uri> <suite>/<component>".
mapfile -t served < <(apt-cache madison libzstd-dev |
  awk -F' [|] ' -v v="$version" '$2 == v { split($3, f, " "); print f[1], f[2] }' | sort -u)
if ((${#served[@]} == 0)); then
  echo "zstd-source: no configured mirror serves libzstd-dev $version" >&2
  exit 1
fi

if ! apt-get source --print-uris -qq "libzstd=$version" >/dev/null 2>&1; then
  list=/etc/apt/sources.list.d/bootstrap-deb-src.sources
  # Each deb entry's key (Signed-By), from the one-line and the deb822 files.
  python3 - "$list" "${served[@]}" <<'PY' | "${sudo_cmd[@]}" tee "$list.new" >/dev/null
import glob, re, sys

def stanzas():
    """(types, uris, suites, signed_by) of every configured entry."""
    for path in glob.glob("/etc/apt/sources.list.d/*.sources"):
        if path == sys.argv[1]:
            continue
        for block in re.split(r"\n\s*\n", open(path).read()):
            fields = {}
            for line in block.splitlines():
                if line.startswith("#") or ":" not in line:
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.strip()
            yield (fields.get("types", "").split(), fields.get("uris", "").split(),
                   fields.get("suites", "").split(), fields.get("signed-by", ""))
    for path in ["/etc/apt/sources.list"] + glob.glob("/etc/apt/sources.list.d/*.list"):
        try:
            lines = open(path).read().splitlines()
        except OSError:
            continue
        for line in lines:
            m = re.match(r"\s*(deb)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)", line)
            if m:
                key = re.search(r"signed-by=(\S+)", m.group(2) or "")
                yield ["deb"], [m.group(3)], [m.group(4)], key.group(1) if key else ""

entries = list(stanzas())
for served in sys.argv[2:]:
    uri, place = served.split()
    suite, component = place.split("/", 1)
    key = next((k for types, uris, suites, k in entries
                if "deb" in types and uri.rstrip("/") in [u.rstrip("/") for u in uris] and suite in suites), "")
    print("Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s" % (uri, suite, component))
    if key:
        print("Signed-By: %s" % key)
    print()
PY
  "${sudo_cmd[@]}" mv "$list.new" "$list"
  echo "zstd-source: added $list"
  "${sudo_cmd[@]}" "${apt[@]}" update
fi

mkdir -p "$deps"
work=$(mktemp -d "$deps/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# As root apt cannot hand the download to its sandbox user; that is only a warning.
(cd "$work" && "${apt[@]}" source "libzstd=$version" 2>&1 | grep -v 'unsandboxed as root' >&2 || true)
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libzstd-*' | head -n 1)
if [ -z "$unpacked" ] || [ ! -f "$unpacked/lib/zstd.h" ]; then
  echo "zstd-source: apt-get source libzstd=$version gave no source folder" >&2
  exit 1
fi
rm -rf "$source_dir"
mv "$unpacked" "$source_dir"
ln -sfn "zstd-$version" "$deps/zstd"
echo "zstd-source: Debian's zstd $version source in $source_dir"
