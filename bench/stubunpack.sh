#!/usr/bin/env bash
# The stub's unpack against the stub of an earlier commit, on the same
# payload: a runtime image made by Debian's OpenJDK 17 jlink (the modules of
# bench/package.sh) is packed once by this tree's native runtimepack with this
# tree's x86_64 stub and once with the earlier commit's stub, built beside it
# from `git archive` in the scratch folder. Then, interleaved repetition by
# repetition, each package unpacks under Wine ("jre.exe" -d "<folder>") into a
# fresh folder, and Wine's "xcopy /E" copies the unpacked tree; every result
# is compared with the tree (diff -r) before its time counts. Medians and
# every run are shown, of the wall time and of the processor time spent by
# the Wine process itself (user and system) and by the prefix's own Wine
# server meanwhile: on a busy machine the processor times move far less than
# the wall time.
# Not part of the tests: run it by hand. BENCH_BASE (default 1830039) names
# the earlier commit, BENCH_REPS (default 7) the repetitions, BENCH_DIR the
# scratch folder (default: a new folder under /tmp, removed after; one given
# is kept, and a second run in it reuses its packages, both stubs' included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPS:-7}
base=${BENCH_BASE:-1830039}

"$root/scripts/setup.sh"
if ! dpkg-query -W -f='${Status}' openjdk-17-jdk-headless 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends openjdk-17-jdk-headless >/dev/null
fi

native=$root/build/native
build=$root/build/x86_64
CC=clang CXX=clang++ cmake -S "$root" -B "$native" >/dev/null
cmake --build "$native" --target runtimepack -j "$(nproc)" >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
  -DBOOT_RUNTIMEPACK="$native/runtimepack" -DBOOT_TESTS=ON >/dev/null
cmake --build "$build" --target runtimestub -j "$(nproc)" >/dev/null

source "$root/bench/common.sh"
bench_begin stubbench
results=$BENCH_DIR/results
: >"$results"
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a - b }'; }
timed() {
  local name=$1
  shift
  sync
  local t0 t1 s0 s1
  s0=$(server_ticks)
  t0=$(now)
  /usr/bin/time -f "%U %S" -o "$BENCH_DIR/cpu" "$@" </dev/null >/dev/null 2>&1 || { echo "$name failed" >&2; exit 1; }
  t1=$(now)
  s1=$(server_ticks)
  echo "$name $(minus "$t1" "$t0")" >>"$results"
  echo "cpu.$name $(awk '{ printf "%.6f", $1 + $2 }' "$BENCH_DIR/cpu")" >>"$results"
  echo "server.$name $(awk -v a="$s1" -v b="$s0" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.6f", (a - b) / hz }')" \
    >>"$results"
}
# The processor ticks (user and system) of the prefix's Wine server so far.
server_ticks() { awk '{ print $14 + $15 }' "/proc/$BOOT_WINESERVER_PID/stat"; }

echo "== The stub of $base, built beside this tree's"
if [ ! -d "$BENCH_DIR/base-src" ]; then
  mkdir -p "$BENCH_DIR/base-src"
  git -C "$root" archive "$base" | tar -C "$BENCH_DIR/base-src" -xf -
fi
cmake -S "$BENCH_DIR/base-src" -B "$BENCH_DIR/base-build" \
  -DCMAKE_TOOLCHAIN_FILE="$BENCH_DIR/base-src/cmake/toolchain-x86_64.cmake" \
  -DBOOT_ZSTD_SOURCE="$root/build/deps/zstd" -DBOOT_TESTS=OFF >/dev/null
cmake --build "$BENCH_DIR/base-build" --target runtimestub -j "$(nproc)" >/dev/null
echo "   this tree's stub $(stat -c %s "$build/runtimestub.exe") bytes, $base's $(stat -c %s "$BENCH_DIR/base-build/runtimestub.exe") bytes"

echo "== The jlink image"
jvm=/usr/lib/jvm/java-17-openjdk-amd64
tree=$BENCH_DIR/tree
[ -d "$tree" ] || "$jvm/bin/jlink" --add-modules \
  java.base,java.desktop,java.logging,java.management,java.naming,java.sql,java.xml \
  --strip-debug --no-header-files --no-man-pages --output "$tree"
echo "   $(find "$tree" -type f | wc -l) files, $(find "$tree" -mindepth 1 -type d | wc -l) folders, $(du -sb "$tree" | cut -f1) bytes"
# One payload, packed once: the other package is the same bytes behind the other stub.
if [ ! -f "$BENCH_DIR/payload.exe" ]; then
  "$native/runtimepack" --quiet --arch x86_64 --stub "$BENCH_DIR/base-build/runtimestub.exe" "$tree" \
    "$BENCH_DIR/payload.part"
  mv "$BENCH_DIR/payload.part" "$BENCH_DIR/payload.exe"
fi
cat "$BENCH_DIR/base-build/runtimestub.exe" >"$BENCH_DIR/base.exe"
tail -c +"$(($(stat -c %s "$BENCH_DIR/base-build/runtimestub.exe") + 1))" "$BENCH_DIR/payload.exe" >>"$BENCH_DIR/base.exe"
cat "$build/runtimestub.exe" >"$BENCH_DIR/now.exe"
tail -c +"$(($(stat -c %s "$BENCH_DIR/base-build/runtimestub.exe") + 1))" "$BENCH_DIR/payload.exe" >>"$BENCH_DIR/now.exe"

# Untimed: a fresh prefix's first runs are slower.
"$WINE_LOADER" "$(winpath "$BENCH_DIR/now.exe")" -d "$(winpath "$BENCH_DIR/warmup")" </dev/null >/dev/null 2>&1
rm -rf "$BENCH_DIR/warmup"

echo "== Unpacking ($reps repetitions, interleaved)"
out=$BENCH_DIR/out
for ((i = 1; i <= reps; i++)); do
  # The stubs take turns at going first: the first run after other work is
  # often the slowest.
  order=(base now)
  ((i % 2 == 0)) && order=(now base)
  for stub in "${order[@]}"; do
    rm -rf "$out" && mkdir -p "$out"
    timed "unpack.$stub" "$WINE_LOADER" "$(winpath "$BENCH_DIR/$stub.exe")" -d "$(winpath "$out/rt")"
    diff -r "$tree" "$out/rt" >/dev/null || { echo "the $stub stub's unpack differs from the tree" >&2; exit 1; }
  done
  timed xcopy "$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$out/rt")" "$(winpath "$out/xcopy")"
  diff -r "$tree" "$out/xcopy" >/dev/null || { echo "xcopy's copy differs from the tree" >&2; exit 1; }
done
rm -rf "$out"

python3 - "$results" "$base" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    name, value = line.split()
    values.setdefault(name, []).append(float(value) * 1000)
med = {k: statistics.median(v) for k, v in values.items()}
print()
print("| | median (ms) | runs (ms) |")
print("|---|---|---|")
for kind, what in (("", "wall"), ("cpu.", "processor, the process"), ("server.", "processor, the Wine server")):
    for name, label in (("unpack.base", "stub of " + sys.argv[2]), ("unpack.now", "this stub"), ("xcopy", "xcopy /E")):
        print("| %s, %s | %.0f | %s |" % (label, what, med[kind + name], " ".join("%.0f" % v for v in values[kind + name])))
    print("| **this stub / stub of %s, %s** (aim <= 1.05) | **%.3f** | |"
          % (sys.argv[2], what, med[kind + "unpack.now"] / med[kind + "unpack.base"]))
    print("| this stub / xcopy, %s | %.3f | |" % (what, med[kind + "unpack.now"] / med[kind + "xcopy"]))
PY
