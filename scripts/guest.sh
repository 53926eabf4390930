#!/usr/bin/env bash
# A guest machine that runs 32-bit code, for the i686 build: this machine's
# kernel runs no 32-bit processes (and has no KVM), so the shipped setup.exe is
# run in a software-emulated amd64 guest under Debian's wine64 with its wine32
# laid beside it: a 32-bit process on 64-bit Windows, as on most users'
# machines (WOW64, platform wx6).
#
# The guest boots Debian's own amd64 kernel with a small busybox initramfs.
# Its root is this machine's / shared read-only over 9p with a tmpfs on top,
# and the unpacked i386 Wine (never installed here: the host's wine would then
# pick a 32-bit loader that cannot start) laid over that. A 64-bit Wine prefix
# with 32-bit support lives on an ext4 disk image, made once and opened
# copy-on-write by every run. One host folder is shared read-write, at the same
# path, for a run's results.
#
# The kit ships this script as the command bootstrap-guest (man
# bootstrap-guest); in the source tree it is bash scripts/guest.sh.
#
#   guest.sh prepare
#       installs and makes what is missing (first time: a few minutes of
#       downloads, then 10 to 20 minutes for the prefix under emulation)
#   guest.sh run [--display] [--timeout S] <results folder> <command> [args]
#       boots once, runs the command in the guest as root, from the current
#       folder, powers off. Exits with the command's exit code, or 255 when
#       the guest itself failed (it could not boot, mount or run the batch);
#       a command's own 255 comes back as 254, with a line on stderr, so that
#       255 always means the guest. The guest sees this machine's files at
#       their paths, /tmp too, writable but only for the boot (a tmpfs takes
#       the writes), and <results folder> for real, wherever it lies and
#       whatever its name holds (blanks, commas). The Wine prefix is
#       WINEPREFIX, with WINEDLLPATH set for 32-bit programs. --display
#       starts an Xvfb first (the packages a display needs are installed).
#   guest.sh status
#       says whether the guest is prepared, and where its cache is; exits 0
#       when it is, 1 when not
#   guest.sh --help | --version
#
# The cache sits outside the checkout (BOOT_GUEST_CACHE, by default
# /var/cache/bootstrap-guest where that can be written, else
# ~/.cache/bootstrap-guest: a user who is not root keeps a cache of their own)
# so that every clone on the machine shares it.
# Each part is keyed by what makes it (the installed wine64's version, the
# kernel's, and the text of the functions below), so a changed recipe makes a
# new part and an unchanged one is reused; a lock keeps two preparations from
# racing. Nothing of i386 is added to this machine: apt is told the extra
# architecture for the download alone, with package lists of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$0")
cache=${BOOT_GUEST_CACHE:-/var/cache/bootstrap-guest}
if [ -z "${BOOT_GUEST_CACHE:-}" ] && ! { mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ]; }; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/bootstrap-guest # not root, or root made the shared one
fi
# The exit code of a guest that failed; no command's code comes back as it.
guest_failed=255

die() {
  echo "$name: $*" >&2
  exit $guest_failed
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
apt_get() {
  DEBIAN_FRONTEND=noninteractive as_root apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# The host's tools: the emulator, busybox for the initramfs, modprobe to find
# the kernel modules' order, mkfs.ext4 for the prefix's disk; with a display,
# the X server and the tools that look at it (the dialog's tests).
host_packages() {
  local p missing=()
  for p in qemu-system-x86 busybox-static kmod cpio e2fsprogs libz-mingw-w64 wine64 "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "$name: installing ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
display_packages=(xvfb x11-utils xdotool imagemagick)

candidate() {
  apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'
}
installed() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true
}

# apt for the i386 download alone: the architecture given per command and
# package lists of its own under <work>, so this machine's apt configuration,
# lists and dpkg architectures stay as they were. No root needed.
#   i386_apt <work> apt-get|apt-cache <args>
i386_apt() {
  local work=$1 tool=$2
  shift 2
  mkdir -p "$work/lists/partial" "$work/apt-cache/archives/partial"
  "$tool" -q -o APT::Architectures::=amd64 -o APT::Architectures::=i386 \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/apt-cache" \
    -o Debug::NoLocking=true -o APT::Sandbox::User=root "$@"
}

# The guest's boot part: the kernel, an initramfs, and the i386 tree that lies
# over the host's root in the guest.
build_base() {
  local out=$1
  local work=$out/work
  mkdir -p "$work/debs/partial" "$work/kernel" "$out/i386root" "$work/initramfs"/{bin,dev,proc,sys,mnt,newroot,lib/modules}

  # Downloaded, never installed: wine32:i386 of the installed wine64's version
  # with the i386 packages it needs beyond what this machine has, and the
  # amd64 kernel.
  i386_apt "$work" apt-get update -qq >/dev/null || die "apt-get update for the i386 download failed"
  local served
  served=$(i386_apt "$work" apt-cache madison wine32:i386 2>/dev/null | awk -F' [|] ' '{ print $2 }' | xargs) || true
  [[ " $served " == *" $wine_version "* ]] ||
    die "the mirror serves wine32:i386 ${served:-(none)}, not $wine_version of the installed wine64:" \
      "bring wine64 up to date (apt-get update && apt-get install wine wine64) and prepare again"
  i386_apt "$work" apt-get install -y -qq --download-only --no-install-recommends \
    -o Dir::Cache::archives="$work/debs" "wine32:i386=$wine_version" >/dev/null ||
    die "cannot download wine32:i386 $wine_version"
  (cd "$work" && i386_apt "$work" apt-get download -q "$kernel_package=$kernel_version" >/dev/null 2>&1) ||
    die "cannot download $kernel_package $kernel_version"

  dpkg-deb -x "$work/$kernel_package"_*.deb "$work/kernel"
  local kver
  kver=$(ls "$work/kernel/lib/modules")
  cp "$work/kernel/boot/vmlinuz-$kver" "$out/vmlinuz"
  depmod -b "$work/kernel" "$kver"
  # Each module once, in an order that satisfies their dependencies.
  local m path
  for m in virtio_pci virtio_blk 9pnet_virtio 9p overlay ext4; do
    modprobe -d "$work/kernel" -S "$kver" --show-depends "$m" | awk '$1 == "insmod" { print $2 }'
  done | awk '!seen[$0]++' | while read -r path; do
    cp "$path" "$work/initramfs/lib/modules/"
    basename "$path" >>"$work/initramfs/lib/modules/order"
  done

  cp /bin/busybox "$work/initramfs/bin/busybox"
  cat >"$work/initramfs/init" <<'INIT'
#!/bin/busybox sh
# The guest's first process: mounts the host's root with a tmpfs on top and
# the i386 tree over it, the prefix's disk and the results folder, runs the
# host's batch, records its exit code and powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /lib/modules/order); do insmod "/lib/modules/$m"; done
quit() {
  [ -z "$1" ] || echo "guest: $1"
  sync
  poweroff -f
}
mkdir -p /mnt/host /mnt/rw
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro hostroot /mnt/host || quit "cannot mount the host's root"
mount -t tmpfs -o size=3g,mode=755 rw /mnt/rw
mkdir -p /mnt/rw/upper /mnt/rw/work
# The i386 tree comes as a share of its own: overlay refuses a layer that
# lies inside another.
mkdir -p /mnt/i386
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro i386root /mnt/i386 || quit "cannot mount the i386 tree"
mount -t overlay -o "lowerdir=/mnt/i386:/mnt/host,upperdir=/mnt/rw/upper,workdir=/mnt/rw/work" root /newroot || quit "cannot lay the overlay"
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs -o mode=1777 shm /newroot/dev/shm
mount -t tmpfs -o mode=755 run /newroot/run
# /tmp is the host's, as every other folder (a checkout or a results folder
# may lie there), without the host's X servers' and Wine servers' sockets
# and locks, which the guest's own would trip over.
rm -rf /newroot/tmp/.X*-lock /newroot/tmp/.X11-unix /newroot/tmp/.ICE-unix /newroot/tmp/.wine-*
# The results folder at its own path, which the host writes into the share
# (a kernel command line cannot hold every path).
mkdir -p /mnt/results
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 results /mnt/results || quit "cannot mount the results folder"
guest_results=$(cat /mnt/results/.guest-path)
[ -n "$guest_results" ] || quit "no results path"
mkdir -p "/newroot$guest_results" /newroot/guest
mount -o bind /mnt/results "/newroot$guest_results" || quit "cannot bind the results folder"
if [ -b /dev/vda ]; then
  mount -t ext4 /dev/vda /newroot/guest || quit "cannot mount the prefix's disk"
fi
hostname guest
chroot /newroot /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM=dumb LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash "$guest_results/.guest-batch.sh"
echo $? >/mnt/results/.guest-status
umount /newroot/guest 2>/dev/null
quit ""
INIT
  chmod +x "$work/initramfs/init"
  (cd "$work/initramfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$out/initrd.img"

  # The i386 packages, unpacked. Their /bin, /lib and /sbin go under /usr, as
  # on the merged host, or the overlay would hide the host's links to those.
  local deb d
  for deb in "$work"/debs/*_i386.deb; do
    dpkg-deb -x "$deb" "$out/i386root"
  done
  for d in bin sbin lib; do
    if [ -d "$out/i386root/$d" ] && [ ! -L "$out/i386root/$d" ]; then
      mkdir -p "$out/i386root/usr/$d"
      cp -a "$out/i386root/$d/." "$out/i386root/usr/$d/"
      rm -rf "${out:?}/i386root/$d"
    fi
  done
  # What libwine's install script makes: zlib1.dll for 32-bit user32, from
  # MinGW's, marked as a Wine builtin.
  local in=/usr/i686-w64-mingw32/lib/zlib1.dll dll=$out/i386root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll
  {
    head -c 64 "$in"
    printf 'Wine builtin DLL'
    head -c 16 /dev/zero
    tail -c +97 "$in"
  } >"$dll"
  rm -rf "$work"
}

# The 64-bit prefix with 32-bit support, made in the guest on an ext4 disk.
build_prefix() {
  local out=$1 seed
  seed=$(mktemp -d "$cache/seed.XXXXXX")
  mkdir -p "$seed/wineprefix"
  rm -f "$out"
  truncate -s 4G "$out"
  mkfs.ext4 -q -F -d "$seed" -L wineprefix "$out"
  rm -rf "$seed"
  local results
  results=$(mktemp -d "$cache/make-prefix.XXXXXX")
  cat >"$results/make-prefix.sh" <<'MAKE'
set -eu
export WINEPREFIX=/guest/wineprefix WINEARCH=win64
wineboot -i </dev/null >/dev/null 2>&1 || true
wineserver -w
test -e "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll"
test -e "$WINEPREFIX/drive_c/windows/system32/kernel32.dll"
du -sh "$WINEPREFIX"
MAKE
  boot_guest "$results" "$out" off 3600 bash "$results/make-prefix.sh"
  rm -rf "$results"
}

part_keys() {
  # The guest runs the installed wine64 with its 32-bit side of the same version.
  wine_version=$(installed wine64)
  [ -n "$wine_version" ] || die "wine64 is not installed"
  local kernel_dep
  kernel_dep=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
  [ -n "$kernel_dep" ] || die "apt offers no linux-image-amd64"
  kernel_package=$kernel_dep
  kernel_version=$(candidate "$kernel_dep")
  base_key=$({
    echo "$wine_version $kernel_package $kernel_version $wine_version"
    declare -f build_base i386_apt
  } | sha256sum | cut -c1-16)
  base=$cache/base-$base_key
  # The prefix depends on Wine alone, not on how the guest boots.
  prefix_key=$({
    echo "$wine_version $wine_version"
    declare -f build_prefix
  } | sha256sum | cut -c1-16)
  prefix=$cache/prefix-$prefix_key.img
}

prepare() {
  mkdir -p "$cache"
  host_packages
  exec 9>"$cache/lock"
  flock 9
  part_keys
  # What an interrupted preparation left, and parts of other recipes unused
  # for a week.
  rm -rf "$cache"/*.tmp "$cache"/make-prefix.* "$cache"/seed.*
  find "$cache" -maxdepth 1 \( -name 'base-*' -o -name 'prefix-*' \) -mtime +7 \
    ! -path "$base" ! -path "$prefix" -exec rm -rf {} +
  if [ ! -e "$base/ready" ]; then
    # The kernel's version as the mirror serves it now.
    apt_get update -qq
    part_keys
  fi
  if [ ! -e "$base/ready" ]; then
    echo "$name: making the guest's boot part in $base"
    rm -rf "$base.tmp"
    build_base "$base.tmp"
    touch "$base.tmp/ready"
    rm -rf "$base" && mv "$base.tmp" "$base"
  fi
  if [ ! -e "$prefix" ]; then
    echo "$name: making the Wine prefix in the guest (minutes under emulation)"
    local t0=$SECONDS
    build_prefix "$prefix.tmp"
    mv "$prefix.tmp" "$prefix"
    echo "$name: prefix made in $((SECONDS - t0)) s"
  fi
  touch "$base" "$prefix"
  flock -u 9
}

# The guest's console as plain lines: without the firmware's banner and
# terminal resets, the serial line's carriage returns and the kernel's last
# word.
console_text() {
  sed -u -e 's/\x1bc//g; s/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r$//' |
    grep --line-buffered -v -e '^SeaBIOS (version' -e '^Booting from ROM' -e '^\[ *[0-9.]*\] reboot: Power down'
}

# boot_guest <results folder> <prefix disk> <snapshot on|off> <timeout s> <command> [args]
boot_guest() {
  local results=$1 disk=$2 snapshot=$3 limit=$4
  shift 4
  results=$(cd "$results" && pwd -P)
  rm -f "$results/.guest-status"
  printf '%s' "$results" >"$results/.guest-path"
  {
    # Debian's wine64 looks for 32-bit DLLs only in its own (empty) i386
    # folder; without WINEDLLPATH every 32-bit program fails with c0000135.
    echo "export WINEDLLPATH=/usr/lib/i386-linux-gnu/wine WINEDEBUG=-all WINEPREFIX=/guest/wineprefix"
    echo "export WINEDLLOVERRIDES='mscoree,mshtml='"
    echo "cd $(printf %q "$PWD") || exit $guest_failed"
    if [ -n "${guest_display:-}" ]; then
      # A display number of its own choosing is safe here: the guest is a
      # machine of its own, whose sockets no session of this one shares.
      echo "Xvfb :5 -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &"
      echo "export DISPLAY=:5"
      # Wine's session must find the display from its start: a session begun
      # without one makes no window later (DialogBox fails with 1400). Under
      # emulation on a busy machine the server can take many seconds.
      echo "for _ in \$(seq 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done"
      echo "xdpyinfo >/dev/null 2>&1 || { echo 'guest: the X server did not start'; exit $guest_failed; }"
    fi
    # Through a pipe, not the serial console: Wine draws on a terminal with
    # cursor moves where a file or pipe gets the plain text.
    printf '%q ' "$@"
    echo '</dev/null 2>&1 | cat'
    # The command's own code, told apart from the guest's failure.
    echo 'status=${PIPESTATUS[0]}'
    echo "[ \$status -ne $guest_failed ] || { echo 'guest: the command exited $guest_failed, reported as $((guest_failed - 1))'; status=$((guest_failed - 1)); }"
    echo 'exit $status'
  } >"$results/.guest-batch.sh"
  # Software emulation (no KVM here). With SMAP on, the guest's kernel oopses
  # when Wine starts a process (a user-mode iretq).
  set +e
  timeout --foreground -k 10 "$limit" qemu-system-x86_64 \
    -accel tcg,thread=multi -smp 2 -m 4G -cpu max,-smap \
    -nographic -no-reboot -nic none -monitor none -serial stdio \
    -kernel "$base/vmlinuz" -initrd "$base/initrd.img" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$(qemu_value "$base/i386root"),mount_tag=i386root,security_model=none,readonly=on" \
    -virtfs "local,path=$(qemu_value "$results"),mount_tag=results,security_model=none" \
    -drive "file=$(qemu_value "$disk"),if=virtio,format=raw,snapshot=$snapshot" </dev/null |
    console_text
  local status=${PIPESTATUS[0]}
  set -e
  if [ -s "$results/.guest-status" ]; then
    return "$(cat "$results/.guest-status")"
  fi
  echo "$name: the guest ended without the batch's exit code (qemu: $status)" >&2
  return $guest_failed
}

# A value in qemu's option lists, where a comma is written twice.
qemu_value() {
  printf '%s' "${1//,/,,}"
}

usage() {
  cat <<TEXT
usage: $name prepare
       $name run [--display] [--timeout S] <results folder> <command> [args]
       $name status
       $name --help | --version
  A small emulated 64-bit machine with Wine's 32-bit side, for the i686
  setup.exe where this machine runs no 32-bit code (no 32-bit Wine, or a
  kernel without 32-bit support).
  prepare  installs the emulator's packages (apt, as root or through sudo) and
           makes the guest: a few minutes of downloads, then 10 to 20 minutes
  run      boots the guest, runs the command as root from the current folder
           (WINEPREFIX is the guest's 32-bit-capable prefix), and powers off.
           The guest sees this machine's files read-only (its writes vanish),
           except <results folder>, which it writes for real. Exits with the
           command's code, or 255 when the guest itself failed (a command's
           own 255 comes back as 254). --display starts an X server first;
           --timeout ends the guest after S seconds (default 1800).
  status   says whether the guest is prepared (exit 0) or not (exit 1)
Its cache: \$BOOT_GUEST_CACHE, else /var/cache/bootstrap-guest where that can
be written, else ~/.cache/bootstrap-guest.
Example, the kit's sample depot with the i686 setup.exe and package:
  $name run /tmp/results wine /tmp/depot/setup.exe -quiet -wait -nomessage
TEXT
}

version() {
  if [ -f "$here/../share/bootstrap-kit/version" ]; then
    cat "$here/../share/bootstrap-kit/version"
  else
    bash "$here/version.sh"
  fi
}

case "${1:-}" in
  -h | --help)
    usage
    ;;
  --version)
    echo "$name $(version)"
    ;;
  prepare)
    prepare
    ;;
  status)
    part_keys
    echo "cache: $cache"
    [ -e "$base/ready" ] && echo "boot part: $base" || echo "boot part: not made"
    [ -e "$prefix" ] && echo "prefix: $prefix" || echo "prefix: not made"
    [ -e "$base/ready" ] && [ -e "$prefix" ]
    ;;
  run)
    shift
    guest_display= limit=1800
    while (($#)); do
      case "$1" in
        --display) guest_display=1 ;;
        --timeout)
          (($# >= 2)) || { usage >&2 && exit 2; }
          limit=$2 && shift
          ;;
        --timeout=*) limit=${1#*=} ;;
        *) break ;;
      esac
      shift
    done
    (($# >= 2)) || { usage >&2 && exit 2; }
    [ -z "$guest_display" ] || host_packages "${display_packages[@]}"
    prepare
    mkdir -p "$1"
    boot_guest "$1" "$prefix" on "$limit" "${@:2}"
    ;;
  *)
    echo "$name: give prepare, run or status ($name --help)" >&2
    exit 2
    ;;
esac
