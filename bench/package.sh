#!/usr/bin/env bash
# Runtime package benchmark, on two real Java runtimes in one run:
#   jlink  a runtime image made by Debian's OpenJDK 17 jlink (java.base,
#          java.desktop, java.logging, java.management, java.naming, java.sql,
#          java.xml; --strip-debug --no-header-files --no-man-pages)
#   jdk    the whole OpenJDK 17 folder that openjdk-17-jdk-headless installs,
#          its links resolved and its dangling lib/src.zip left out
# Each is packed by the native runtimepack (x86_64 stub) and archived by
# "zip -9" and "tar | xz -9"; then, interleaved repetition by repetition and
# tree by tree, unpacked under Wine by the package itself ("jre.exe" -d
# "<folder>"), copied by Wine's "xcopy /E" from the unpacked tree, and written
# by bench/writefloor.c (the same files from bytes in memory: the floor any
# unpack stands on). Every result is compared with the tree (diff -r) before
# its time counts. Medians are shown, and how busy each core was meanwhile.
# Not part of the tests: run it by hand. BENCH_REPS (default 3) sets the
# repetitions of the unpacks, BENCH_DIR the scratch folder (default: a new
# folder under /tmp, removed after; it needs about 3 GB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPS:-3}

"$root/scripts/setup.sh"
# The benchmark's own packages: the runtimes it packs and the archivers it
# compares with.
missing=()
for p in openjdk-17-jdk-headless zip xz-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

native=$root/build/native
build=$root/build/x86_64
CC=clang CXX=clang++ cmake -S "$root" -B "$native" >/dev/null
cmake --build "$native" --target runtimepack -j "$(nproc)" >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
  -DBOOT_RUNTIMEPACK="$native/runtimepack" -DBOOT_TESTS=ON >/dev/null
cmake --build "$build" --target runtimestub -j "$(nproc)" >/dev/null

source "$root/bench/common.sh"
bench_begin packbench
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a - b }'; }
results=$BENCH_DIR/results
: >"$results"
# timed <name> <command...>: runs it after a sync and records its seconds.
timed() {
  local name=$1
  shift
  sync
  local t0 t1
  t0=$(now)
  "$@" </dev/null >/dev/null 2>&1 || { echo "$name failed" >&2; exit 1; }
  t1=$(now)
  echo "$name $(minus "$t1" "$t0")" >>"$results"
}
cpu_sample() { grep '^cpu[0-9]' /proc/stat; }

floor=$BENCH_DIR/writefloor.exe
x86_64-w64-mingw32-gcc -O2 -o "$floor" "$root/bench/writefloor.c"

jvm=/usr/lib/jvm/java-17-openjdk-amd64
echo "== The runtimes"
"$jvm/bin/jlink" --add-modules java.base,java.desktop,java.logging,java.management,java.naming,java.sql,java.xml \
  --strip-debug --no-header-files --no-man-pages --output "$BENCH_DIR/tree-jlink"
# The JDK with its links resolved, as a Windows machine would hold it.
mkdir -p "$BENCH_DIR/tree-jdk"
tar -C "$jvm" -chf - --exclude=./lib/src.zip . | tar -C "$BENCH_DIR/tree-jdk" -xf -
trees=(jlink jdk)
for t in "${trees[@]}"; do
  tree=$BENCH_DIR/tree-$t
  # Links count as what they lead to, as the packer, zip and Wine see them.
  bytes=$(find -L "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  echo "   $t: $(find -L "$tree" -type f | wc -l) files, $(find -L "$tree" -mindepth 1 -type d | wc -l) folders, $bytes bytes"
  echo "bytes.tree.$t $bytes" >>"$results"
  # The floor's input: every file's bytes in one blob, and the list in order.
  (cd "$tree" && find . -mindepth 1 | LC_ALL=C sort | while read -r p; do
    if [ -d "$p" ]; then echo "d ${p#./}"; else echo "f $(stat -L -c %s "$p") ${p#./}"; fi
  done | sed 's|/|\\|g') >"$BENCH_DIR/list-$t"
  (cd "$tree" && find -L . -mindepth 1 -type f | LC_ALL=C sort | xargs -d '\n' cat) >"$BENCH_DIR/blob-$t"
done

echo "== Packing and archiving (once each)"
before=$(cpu_sample)
for t in "${trees[@]}"; do
  tree=$BENCH_DIR/tree-$t
  timed "pack.$t" "$native/runtimepack" --quiet --arch x86_64 --stub "$build/runtimestub.exe" "$tree" \
    "$BENCH_DIR/$t.exe"
  timed "zip.$t" bash -c "cd '$tree' && zip -9 -r -q '$BENCH_DIR/$t.zip' ."
  timed "xz.$t" bash -c "tar -C '$tree' -chf - . | xz -9 -T0 >'$BENCH_DIR/$t.tar.xz'"
  for kind in exe zip tar.xz; do
    echo "bytes.$kind.$t $(stat -c %s "$BENCH_DIR/$t.$kind")" >>"$results"
  done
done
# The JDK packed straight from its folder, as a release engineer would.
"$native/runtimepack" --quiet --arch x86_64 --stub "$build/runtimestub.exe" --exclude lib/src.zip "$jvm" \
  "$BENCH_DIR/jdk-direct.exe"
if diff <("$native/runtimepack" --list "$BENCH_DIR/jdk.exe") <("$native/runtimepack" --list "$BENCH_DIR/jdk-direct.exe") \
  >/dev/null; then
  echo "   the JDK packed from its folder with --exclude lib/src.zip lists the same entries as its resolved copy"
else
  echo "   the JDK packed from its folder with --exclude lib/src.zip lists other entries than its resolved copy" >&2
  exit 1
fi
after_pack=$(cpu_sample)

# Untimed: a fresh prefix's first runs are slower.
mkdir -p "$BENCH_DIR/warmup"
"$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$root/sample/runtime")" "$(winpath "$BENCH_DIR/warmup/x")" \
  </dev/null >/dev/null 2>&1
rm -rf "$BENCH_DIR/warmup"

echo "== Unpacking ($reps repetitions, interleaved)"
before_unpack=$(cpu_sample)
for ((i = 1; i <= reps; i++)); do
  for t in "${trees[@]}"; do
    out=$BENCH_DIR/out
    rm -rf "$out" && mkdir -p "$out"
    timed "unpack.$t" "$WINE_LOADER" "$(winpath "$BENCH_DIR/$t.exe")" -d "$(winpath "$out/package")"
    timed "xcopy.$t" "$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$BENCH_DIR/tree-$t")" "$(winpath "$out/xcopy")"
    # The floor times its writes itself, after reading its input.
    sync
    echo "floor.$t $("$WINE_LOADER" "$(winpath "$floor")" "$(winpath "$BENCH_DIR/blob-$t")" \
      "$(winpath "$BENCH_DIR/list-$t")" "$(winpath "$out/floor")" </dev/null 2>/dev/null | tr -d '\r')" >>"$results"
    for copy in package xcopy floor; do
      diff -r "$BENCH_DIR/tree-$t" "$out/$copy" >/dev/null || { echo "$t: $copy differs from the tree" >&2; exit 1; }
    done
  done
done
after_unpack=$(cpu_sample)
rm -rf "$BENCH_DIR/out"

python3 - "$results" "$(nproc)" "$before" "$after_pack" "$before_unpack" "$after_unpack" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    name, value = line.split()
    values.setdefault(name, []).append(float(value))
med = {k: statistics.median(v) for k, v in values.items()}

def busy(before, after):
    """Per core: the share of the interval it was not idle."""
    out = []
    for b, a in zip(before.splitlines(), after.splitlines()):
        fb, fa = [int(x) for x in b.split()[1:]], [int(x) for x in a.split()[1:]]
        delta = [y - x for x, y in zip(fb, fa)]
        idle = delta[3] + delta[4]
        out.append("%s %d%%" % (b.split()[0], round(100 * (1 - idle / max(1, sum(delta))))))
    return ", ".join(out)

print("== Cores: %s; busy while packing: %s; while unpacking: %s"
      % (sys.argv[2], busy(sys.argv[3], sys.argv[4]), busy(sys.argv[5], sys.argv[6])))
print()
print("| | jlink image | JDK |")
print("|---|---|---|")
row = lambda label, f: print("| %s | %s | %s |" % (label, f("jlink"), f("jdk")))
row("tree (bytes)", lambda t: "{:,}".format(int(med["bytes.tree." + t])))
row("package (bytes, stub included)", lambda t: "{:,}".format(int(med["bytes.exe." + t])))
row("zip -9 (bytes)", lambda t: "{:,}".format(int(med["bytes.zip." + t])))
row("tar.xz -9 (bytes)", lambda t: "{:,}".format(int(med["bytes.tar.xz." + t])))
row("**package / zip -9** (aim <= 0.80)", lambda t: "**%.3f**" % (med["bytes.exe." + t] / med["bytes.zip." + t]))
row("package / tar.xz", lambda t: "%.3f" % (med["bytes.exe." + t] / med["bytes.tar.xz." + t]))
row("pack, runtimepack (s)", lambda t: "%.1f" % med["pack." + t])
row("zip -9 (s)", lambda t: "%.1f" % med["zip." + t])
row("tar / xz -9 -T0 (s)", lambda t: "%.1f" % med["xz." + t])
row("unpack, the package under Wine (s)", lambda t: "%.2f" % med["unpack." + t])
row("xcopy /E under Wine (s)", lambda t: "%.2f" % med["xcopy." + t])
row("write floor under Wine (s)", lambda t: "%.2f" % med["floor." + t])
row("**unpack / xcopy** (aim <= 1.0)", lambda t: "**%.2f**" % (med["unpack." + t] / med["xcopy." + t]))
row("unpack / floor", lambda t: "%.2f" % (med["unpack." + t] / med["floor." + t]))
row("unpack runs (s)", lambda t: " ".join("%.2f" % v for v in values["unpack." + t]))
row("xcopy runs (s)", lambda t: " ".join("%.2f" % v for v in values["xcopy." + t]))
PY
