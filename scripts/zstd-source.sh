#!/usr/bin/env bash
# Debian's own source of zstd, for the Windows builds: Debian ships zstd for
# the host only, so the runtime package's stub and the Windows packer compile
# its library from Debian's source package of the upstream version that the
# native packer links (libzstd-dev): the installed revision when the mirror
# serves its source, else the newest revision of the same upstream code that
# it does serve. Says in one line which and why. Called by scripts/setup.sh;
# idempotent.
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

installed=$(dpkg-query -W -f='${Version}' libzstd-dev)
# Debian's upstream part of a version: no epoch, no revision.
upstream_of() {
  local v=${1#*:}
  echo "${v%-*}"
}
upstream=$(upstream_of "$installed")

# A source already unpacked of this upstream version: nothing to fetch.
for dir in "$deps"/zstd-*/; do
  [ -f "$dir/lib/zstd.h" ] || continue
  have=$(basename "$dir")
  have=${have#zstd-}
  if [ "$(upstream_of "$have")" = "$upstream" ]; then
    ln -sfn "zstd-$have" "$deps/zstd"
    echo "zstd-source: zstd $have from build/deps, upstream $upstream as the installed libzstd-dev $installed"
    exit 0
  fi
done

# The mirrors that serve the library at all: "<uri> <suite>/<component>".
# Their deb-src entries list every revision whose source may be had.
mapfile -t served < <(apt-cache madison libzstd-dev |
  awk -F' [|] ' '{ split($3, f, " "); print f[1], f[2] }' | sort -u)
if ((${#served[@]} == 0)); then
  echo "zstd-source: no configured mirror serves libzstd-dev" >&2
  exit 1
fi

if ! apt-cache showsrc libzstd 2>/dev/null | grep -q "^Version:"; then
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

# The revisions of the installed upstream version whose source the indexes
# list, newest first, the installed one first of all. A security update's
# binary packages may be served while its source is not (a 404 for its
# .dsc): then the next revision of the same upstream code is taken. Both
# packers then run one upstream zstd and give the same bytes; libzstd1 is
# never touched.
mapfile -t candidates < <(
  apt-cache showsrc libzstd | awk '/^Version:/ { print $2 }' | sort -u |
    while read -r v; do [ "$(upstream_of "$v")" = "$upstream" ] && echo "$v"; done |
    python3 -c '
import functools, subprocess, sys
def cmp(a, b):
    if a == b: return 0
    return -1 if subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0 else 1
vs = sorted(sys.stdin.read().split(), key=functools.cmp_to_key(cmp), reverse=True)
inst = sys.argv[1]
print("\n".join(([inst] if inst in vs else []) + [v for v in vs if v != inst]))' "$installed")
if ((${#candidates[@]} == 0)); then
  echo "zstd-source: the mirror lists no source of zstd $upstream (the installed libzstd-dev is $installed)" >&2
  exit 1
fi

mkdir -p "$deps"
work=$(mktemp -d "$deps/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
missing=() # the revisions the mirror answered 404 for
for version in "${candidates[@]}"; do
  # A 404 is an answer: the next revision. Any other failure is the network's:
  # tried again, three times in all.
  for try in 1 2 3; do
    rm -rf "${work:?}"/*
    rc=0
    # As root apt cannot hand the download to its sandbox user; that is only a warning.
    out=$(cd "$work" && "${apt[@]}" source "libzstd=$version" 2>&1) || rc=$?
    if [ "$rc" -eq 0 ] || grep -q '404' <<<"$out"; then
      break
    fi
    echo "zstd-source: fetching zstd $version failed (try $try of 3): $(grep -v 'unsandboxed as root' <<<"$out" | tail -n 1)" >&2
    sleep $((try * 5))
  done
  if [ "$rc" -ne 0 ]; then
    if grep -q '404' <<<"$out"; then
      missing+=("$version")
      continue
    fi
    echo "zstd-source: apt-get source libzstd=$version failed: $(tail -n 3 <<<"$out")" >&2
    exit 1
  fi
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libzstd-*' | head -n 1)
  if [ -z "$unpacked" ] || [ ! -f "$unpacked/lib/zstd.h" ]; then
    echo "zstd-source: apt-get source libzstd=$version gave no source folder" >&2
    exit 1
  fi
  source_dir=$deps/zstd-$version
  rm -rf "$source_dir"
  mv "$unpacked" "$source_dir"
  ln -sfn "zstd-$version" "$deps/zstd"
  why="the installed libzstd-dev's own revision"
  if ((${#missing[@]})); then
    why="upstream $upstream as the installed libzstd-dev $installed, whose source the mirror does not serve (404 for ${missing[*]})"
  fi
  echo "zstd-source: zstd $version for the Windows builds: $why"
  exit 0
done
echo "zstd-source: the mirror serves no source of zstd $upstream (404 for ${missing[*]})" >&2
exit 1
