#!/usr/bin/env bash
# The README's commands on a fresh Debian 12 system, as a newcomer runs them:
# a minimal Debian (debootstrap, from the mirror this machine's apt uses) in
# a chroot, this checkout's HEAD cloned into a folder whose name holds a
# blank, then `bash scripts/demo.sh`, `bash scripts/test.sh` or both, run
# there as root. Prints each command's exit code and time, and how the test
# command's time split.
#   bash scripts/fresh-machine.sh [demo|test|both]     (default: both)
#   bash scripts/fresh-machine.sh --help
# Needs root. A checkout with uncommitted changes is refused: only what is
# committed is cloned, so they would not be tested.
#
# The base system is made once and kept (BOOT_FRESH_CACHE, by default
# /var/cache/bootstrap-fresh/base-<mirror>.tar); everything else is made anew
# for each run under /var/tmp/bootstrap-fresh/run.<n> and removed when the run
# ends, however it ends (its processes stopped, its mounts undone). Each
# command's whole output is kept in /var/tmp/bootstrap-fresh/<command>.log.
# Inside the chroot nothing reaches the host's sessions: the scripts start
# Xvfb with -displayfd (a free display, never one of the host's) and keep
# every Wine prefix inside the clone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

what=${1:-both}
case "$what" in
  demo | test | both) ;;
  -h | --help)
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
    ;;
  *)
    echo "fresh-machine.sh: say demo, test or both, not '$what'" >&2
    exit 2
    ;;
esac
[ "$(id -u)" -eq 0 ] || {
  echo "fresh-machine.sh: needs root (debootstrap, chroot, mounts)" >&2
  exit 2
}
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-machine.sh: the checkout has uncommitted changes; commit them first (only HEAD is cloned and tested)" >&2
  exit 2
fi
commit=$(git -C "$root" rev-parse HEAD)

# The mirror and suite of this machine's first Debian entry.
mirror=$(python3 - <<'PY'
import glob, re
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for block in re.split(r"\n\s*\n", open(path).read()):
        fields = dict(l.split(":", 1) for l in block.splitlines() if ":" in l and not l.startswith("#"))
        fields = {k.strip().lower(): v.strip() for k, v in fields.items()}
        if "deb" in fields.get("types", "").split() and "bookworm" in fields.get("suites", "").split():
            print(fields["uris"].split()[0]); raise SystemExit
for path in ["/etc/apt/sources.list"] + glob.glob("/etc/apt/sources.list.d/*.list"):
    try:
        for line in open(path):
            m = re.match(r"\s*deb\s+(?:\[[^\]]*\]\s+)?(\S+)\s+bookworm\s", line)
            if m:
                print(m.group(1)); raise SystemExit
    except OSError:
        pass
print("http://deb.debian.org/debian")
PY
)

cache=${BOOT_FRESH_CACHE:-/var/cache/bootstrap-fresh}
top=/var/tmp/bootstrap-fresh
mkdir -p "$cache" "$top"
base=$cache/base-$(printf '%s' "$mirror" | sha256sum | cut -c1-12).tar

if ! command -v debootstrap >/dev/null; then
  echo "fresh-machine.sh: installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends debootstrap >/dev/null
fi

if [ ! -f "$base" ]; then
  echo "fresh-machine.sh: making a minimal Debian 12 from $mirror (once; cached in $base)"
  make=$(mktemp -d "$top/base.XXXXXX")
  if ! debootstrap --variant=minbase bookworm "$make" "$mirror" >"$top/debootstrap.log" 2>&1; then
    echo "fresh-machine.sh: debootstrap failed: $(tail -n 1 "$top/debootstrap.log")" >&2
    rm -rf "$make"
    exit 1
  fi
  # The host's apt entries (its Debian mirror and security suite), not the
  # deb-src file that our own set-up adds: the fresh system must add its own.
  rm -f "$make/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    [ "$(basename "$f")" != bootstrap-deb-src.sources ] || continue
    mkdir -p "$make$(dirname "$f")"
    cp "$f" "$make$f"
  done
  # What a newcomer's machine has before following the README: git to clone,
  # sudo and ps as a shell offers them.
  {
    chroot "$make" apt-get -qq update
    DEBIAN_FRONTEND=noninteractive chroot "$make" apt-get install -y -qq --no-install-recommends \
      git ca-certificates sudo procps
    chroot "$make" apt-get clean
  } >>"$top/debootstrap.log" 2>&1
  tar -C "$make" -cf "$base.new" . && mv "$base.new" "$base"
  rm -rf "$make"
fi

run=$(mktemp -d "$top/run.XXXXXX")
mounts=()
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  # Whatever still runs inside the chroot (a Wine server, an X server, the
  # guest), then the mounts, innermost first.
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$run/root" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  sleep 1
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  # Only once nothing is mounted below it.
  if ! grep -qF " $run/" /proc/self/mountinfo; then
    rm -rf "$run"
  else
    echo "fresh-machine.sh: $run is still mounted below; left in place" >&2
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$run/root"
tar -C "$run/root" -xf "$base"
cp /etc/resolv.conf "$run/root/etc/resolv.conf"
# A package installed in the chroot starts no service on the host's behalf.
printf '#!/bin/sh\nexit 101\n' >"$run/root/usr/sbin/policy-rc.d"
chmod 755 "$run/root/usr/sbin/policy-rc.d"
mount_in() { # <type or --bind> <source> <place in the chroot> [options]
  mkdir -p "$run/root$3"
  if [ "$1" = --bind ]; then mount --bind "$2" "$run/root$3"; else mount -t "$1" ${4:+-o "$4"} "$2" "$run/root$3"; fi
  mounts+=("$run/root$3")
}
mount_in proc proc /proc
mount_in sysfs sys /sys
mount_in --bind /dev /dev
mount_in --bind /dev/pts /dev/pts
mount_in tmpfs tmp /tmp size=8g

home="/home/new user"
git clone -q --no-hardlinks "$root" "$run/root$home/bootstrap"
git -C "$run/root$home/bootstrap" checkout -q "$commit"

echo "fresh-machine.sh: commit $(git -C "$root" log -1 --format='%h %s' "$commit")"
echo "fresh-machine.sh: cloned into '$home/bootstrap' of a fresh Debian 12 ($mirror)"
rc=0
for command in demo test; do
  [ "$what" = both ] || [ "$what" = "$command" ] || continue
  log=$top/$command.log
  began=$SECONDS
  status=0
  # In the background and waited for: a signal then reaches this script at
  # once (bash runs a trap only after a foreground command has ended).
  chroot "$run/root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb LANG=C.UTF-8 \
    /bin/bash -c "cd '$home/bootstrap' && bash scripts/$command.sh" </dev/null >"$log" 2>&1 &
  wait $! || status=$?
  echo "fresh-machine.sh: bash scripts/$command.sh: exit $status in $((SECONDS - began)) s (output: $log)"
  if [ "$command" = test ]; then
    # The test command's own account of its time.
    sed -n '/^test.sh: where the time went/,$p' "$log" | sed 's/^/  /'
  fi
  [ "$status" -eq 0 ] || rc=1
done
exit "$rc"
