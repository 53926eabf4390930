#!/usr/bin/env bash
# Runtime package benchmark: a real Java runtime (the OpenJDK 17 runtime that
# Debian's openjdk-17-jre-headless installs, its links resolved) packed with
# runtimepack, against "zip -9" and "xz -9" (tar.xz) of the same tree, and
# unpacked through a real quiet run of the Bootstrap (build/x86_64/setup.exe
# -quiet -wait on a depot carrying the package) against Wine's own "xcopy /E"
# of the unpacked tree and native unzip of the zip archive.
#   Sizes: the package (stub included), the zip archive, the tar.xz archive.
#   Build: runtimepack (native, i.e. what a release pipeline runs), zip -9, tar | xz -9.
#   Unpack: the unpack step of setup.exe, dated by the files on disk (from the
#   birth of the unpack folder, which setup.exe makes right before it starts
#   the package, to the last unpacked file), the whole setup.exe run, the
#   package run alone ("jre.exe" -d "<folder>" under Wine), xcopy /E of the
#   unpacked tree, unzip, and tar -xJf.
# Not part of the tests: run it by hand. BENCH_REPS (default 3) sets the
# repetitions of the unpacks, BENCH_BUILD_REPS (default 1) those of the builds
# (xz -9 alone takes minutes); medians are shown. BENCH_DIR is the scratch
# folder (default: a new folder under /tmp, removed after; it needs about 2 GB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPS:-3}
build_reps=${BENCH_BUILD_REPS:-1}

"$root/scripts/setup.sh"
# The benchmark's own packages: the runtime it packs and the archivers it
# compares with.
missing=()
for p in openjdk-17-jre-headless zip unzip xz-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

native=$root/build/native
build=$root/build/x86_64
CC=clang CXX=clang++ cmake -S "$root" -B "$native" >/dev/null
cmake --build "$native" --target runtimepack -j "$(nproc)" >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
  -DBOOT_RUNTIMEPACK="$native/runtimepack" -DBOOT_TESTS=ON >/dev/null
cmake --build "$build" --target setup runtimestub launcherstub -j "$(nproc)" >/dev/null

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
  "$@" </dev/null >/dev/null 2>&1
  t1=$(now)
  echo "$name $(minus "$t1" "$t0")" >>"$results"
}

# The runtime, copied from the package's own file list with its links resolved.
jvm=/usr/lib/jvm/java-17-openjdk-amd64
jre=$BENCH_DIR/jre
rm -rf "$jre" && mkdir -p "$jre"
dpkg -L openjdk-17-jre-headless | grep "^$jvm/" | while read -r path; do
  rel=${path#"$jvm"/}
  if [ -d "$path" ]; then
    mkdir -p "$jre/$rel"
    [ -L "$path" ] && cp -rL "$path/." "$jre/$rel/"
  elif [ -e "$path" ]; then
    mkdir -p "$(dirname "$jre/$rel")"
    cp -L "$path" "$jre/$rel"
  fi
done
files=$(find "$jre" -type f | wc -l)
folders=$(find "$jre" -mindepth 1 -type d | wc -l)
bytes=$(find "$jre" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "== The runtime: $files files, $folders folders, $bytes bytes ($jvm, openjdk-17-jre-headless)"

# The depot: setup.exe, its setup data file and launch configuration, the
# package, and the stand-in launcher staged by copy1.
depot=$BENCH_DIR/depot
mkdir -p "$depot/jre" "$depot/launcher"
cp "$build/setup.exe" "$depot/setup.exe"
cp "$build/launcherstub.exe" "$depot/launcher/launch.exe"
printf '[default]\r\ninifile=bench.ini\r\n' >"$depot/setup.dat"
printf '[default]\r\njre=jre/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n' \
  >"$depot/bench.ini"

echo "== Building ($build_reps repetitions)"
for ((i = 1; i <= build_reps; i++)); do
  rm -f "$depot/jre/jre.exe" "$BENCH_DIR/jre.zip" "$BENCH_DIR/jre.tar.xz"
  timed build.runtimepack "$native/runtimepack" --arch x86_64 --stub "$build/runtimestub.exe" "$jre" "$depot/jre/jre.exe"
  timed build.zip bash -c "cd '$jre' && zip -9 -r -q '$BENCH_DIR/jre.zip' ."
  timed build.xz bash -c "tar -C '$jre' -cf - . | xz -9 -T1 >'$BENCH_DIR/jre.tar.xz'"
done
package_size=$(stat -c %s "$depot/jre/jre.exe")
stub_size=$(stat -c %s "$build/runtimestub.exe")
zip_size=$(stat -c %s "$BENCH_DIR/jre.zip")
xz_size=$(stat -c %s "$BENCH_DIR/jre.tar.xz")

# Untimed: a fresh prefix's first runs are slower.
mkdir -p "$BENCH_DIR/warmup"
"$WINE_LOADER" "$(winpath "$depot/setup.exe")" -quiet -wait -templocation "$(winpath "$BENCH_DIR/warmup")" \
  </dev/null >/dev/null 2>&1
"$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$root/sample/runtime")" "$(winpath "$BENCH_DIR/warmup/x")" \
  </dev/null >/dev/null 2>&1
rm -rf "$BENCH_DIR/warmup"

echo "== Unpacking ($reps repetitions)"
for ((i = 1; i <= reps; i++)); do
  out=$BENCH_DIR/out$i
  mkdir -p "$out/stage" "$out/alone" "$out/unzip" "$out/untar"
  sync
  t0=$(now)
  status=0
  "$WINE_LOADER" "$(winpath "$depot/setup.exe")" -quiet -wait -templocation "$(winpath "$out/stage")" \
    </dev/null >/dev/null 2>&1 || status=$?
  t1=$(now)
  [ "$status" -eq 0 ] || { echo "setup.exe ended with $status (low 8 bits)" >&2; exit 1; }
  staged=$(ls -d "$out/stage"/_setup*)/runtime
  born=$(stat -c %.9W "$staged")
  last=$(find "$staged" -type f -printf '%T@\n' | sort -n | tail -n 1)
  echo "unpack.setup-step $(minus "$last" "$born")" >>"$results"
  echo "unpack.setup-run $(minus "$t1" "$t0")" >>"$results"

  timed unpack.alone "$WINE_LOADER" "$(winpath "$depot/jre/jre.exe")" -d "$(winpath "$out/alone/rt")"
  timed unpack.xcopy "$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$jre")" "$(winpath "$out/xcopy")"
  timed unpack.unzip unzip -q "$BENCH_DIR/jre.zip" -d "$out/unzip"
  timed unpack.untar tar -C "$out/untar" -xJf "$BENCH_DIR/jre.tar.xz"

  # Every way must give the same tree, or its time means nothing.
  for copy in "$staged" "$out/alone/rt" "$out/xcopy" "$out/unzip" "$out/untar"; do
    diff -r "$jre" "$copy" >/dev/null || { echo "$copy differs from the runtime" >&2; exit 1; }
  done
  [ "$(find "$staged" -type d | wc -l)" -eq "$(find "$jre" -type d | wc -l)" ] ||
    { echo "the staged runtime lacks folders" >&2; exit 1; }
  rm -rf "$out"
done

python3 - "$results" "$bytes" "$package_size" "$stub_size" "$zip_size" "$xz_size" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    name, seconds = line.split()
    times.setdefault(name, []).append(float(seconds))
med = {k: statistics.median(v) for k, v in times.items()}
raw, package, stub, zipped, xz = (int(x) for x in sys.argv[2:7])
print("== Sizes (bytes)")
print("   runtime tree  %12d" % raw)
print("   package       %12d  (%.1f%% of the tree; stub %d)  package/zip %.4f" % (package, 100 * package / raw, stub, package / zipped))
print("   zip -9        %12d  (%.1f%%)" % (zipped, 100 * zipped / raw))
print("   tar.xz -9     %12d  (%.1f%%)" % (xz, 100 * xz / raw))
print("== Build, median seconds: runtimepack %.2f  zip -9 %.2f  tar | xz -9 %.2f"
      % (med["build.runtimepack"], med["build.zip"], med["build.xz"]))
print("== Unpack, median seconds")
print("   setup.exe unpack step  %6.2f   (whole quiet run %.2f)" % (med["unpack.setup-step"], med["unpack.setup-run"]))
print("   package run alone      %6.2f" % med["unpack.alone"])
print("   xcopy /E under Wine    %6.2f" % med["unpack.xcopy"])
print("   unzip (native)         %6.2f" % med["unpack.unzip"])
print("   tar -xJf (native)      %6.2f" % med["unpack.untar"])
print("   setup.exe unpack step / xcopy %.2f   package alone / xcopy %.2f"
      % (med["unpack.setup-step"] / med["unpack.xcopy"], med["unpack.alone"] / med["unpack.xcopy"]))
PY
