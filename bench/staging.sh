#!/usr/bin/env bash
# Staging benchmark: stages a tree through the real setup.exe (quiet, waiting
# for the launcher) on a depot made here, and times it against Wine's own
# "xcopy /E" on the same Wine and native "cp -r" over the same tree. Prints the
# medians, their ratios, where setup.exe spent its time, and its peak memory.
#   Case base:  one file of 1 KiB: what every run costs whatever it stages.
#   Case mixed: 2,000 files of 8 KiB in 20 folders plus one 256 MiB file.
#   Case many:  100,000 files of 1 KiB in 100 folders.
# The setup.exe time is the whole run: Wine starting the program, the size
# query and the unpack of the stand-in runtime package (70 KB), the list, the
# copy pass, and starting the stand-in launcher and waiting for it.
# Not part of the tests: run it by hand. BENCH_REPS (default 5) sets the
# repetitions of the cases base and mixed, BENCH_REPS_LARGE (default 3) those of
# case many, and BENCH_DIR the scratch folder (default: a new folder under /tmp,
# removed after; it needs about 5 GB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPS:-5}
reps_large=${BENCH_REPS_LARGE:-3}

"$root/scripts/setup.sh"
build=$root/build/x86_64
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" -DBOOT_TESTS=ON >/dev/null
cmake --build "$build" --target setup jrestub launcherstub -j "$(nproc)" >/dev/null

source "$root/bench/common.sh"
bench_begin bootbench
mtime() { stat -c %.9Y "$1"; }

# make_tree <folder> <folders> <files per folder> <file size> [<big file size in MiB>]
make_tree() {
  python3 - "$@" <<'PY'
import os, sys
root, folders, per, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
big = int(sys.argv[5]) if len(sys.argv) > 5 else 0
for d in range(folders):
    folder = os.path.join(root, "dir%03d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(per):
        with open(os.path.join(folder, "file%05d.dat" % f), "wb") as out:
            out.write(os.urandom(size))
if big:
    with open(os.path.join(root, "big.bin"), "wb") as out:
        for _ in range(big):
            out.write(os.urandom(1 << 20))
PY
}

# make_depot <depot>: setup.exe with its setup data file and launch configuration,
# the stand-in runtime package, and the stand-in launcher, staged by copy1 from
# the depot's folder "launcher". copy2 stages the depot's folder "tree".
make_depot() {
  local depot=$1
  mkdir -p "$depot/jre" "$depot/launcher" "$depot/tree"
  cp "$build/setup.exe" "$depot/setup.exe"
  cp "$build/jrestub.exe" "$depot/jre/jre.exe"
  cp "$build/launcherstub.exe" "$depot/launcher/launch.exe"
  printf '[default]\r\ninifile=bench.ini\r\n' >"$depot/setup.dat"
  printf '[default]\r\njre=jre/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\ncopy2=tree\r\n' \
    >"$depot/bench.ini"
}

# run_case <name> <repetitions>: prints one line per repetition and the summary.
run_case() {
  local name=$1 n=$2
  local depot=$BENCH_DIR/$name
  local tree=$depot/tree
  local results=$BENCH_DIR/$name.results
  : >"$results"
  echo "== $name: $(find "$tree" -type f | wc -l) files, $(du -sm --apparent-size "$tree" | cut -f1) MiB, $n repetitions"
  # Every repetition keeps its copies until the case ends, so that no removal
  # of hundreds of megabytes runs between the timed commands.
  local outs=$BENCH_DIR/out_$name
  rm -rf "$outs"
  for ((i = 1; i <= n; i++)); do
    local out=$outs/$i
    mkdir -p "$out/stage" "$out/xcopy" "$out/cp"

    # GNU time's peak resident size of the wine64 loader is setup.exe's own: the
    # loader becomes the Windows process (its memory map holds setup.exe). The
    # package and the launcher run as processes of their own that Wine detaches
    # from it (their Unix parent is init), so they are not counted.
    local t0 t1 status=0
    sync
    t0=$(now)
    /usr/bin/time -f '%M' -o "$out/peak_kib" "$WINE_LOADER" "$(winpath "$depot/setup.exe")" -quiet -wait \
      -templocation "$(winpath "$out/stage")" </dev/null >/dev/null 2>&1 || status=$?
    t1=$(now)
    [ "$status" -eq 0 ] || { echo "setup.exe ended with $status (low 8 bits)" >&2; exit 1; }
    local staging
    staging=$(ls -d "$out/stage"/_setup*)
    # The files on disk date the steps: the staging folder is made once Wine
    # has started the program; the unpack's files come after the size query and
    # the list; the launcher, started after the copy pass, writes its call record.
    local made unpack_first unpack_last launched
    made=$(mtime "$out/stage")
    unpack_first=$(find "$staging/runtime" -type f -printf '%T@\n' | sort -n | head -n 1)
    unpack_last=$(find "$staging/runtime" -type f -printf '%T@\n' | sort -n | tail -n 1)
    launched=$(mtime "$staging/launcher/launch.calls.txt")
    echo "stage $t0 $t1 $made $unpack_first $unpack_last $launched $(cat "$out/peak_kib")" >>"$results"

    sync
    t0=$(now)
    "$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$tree")" "$(winpath "$out/xcopy/tree")" </dev/null >/dev/null 2>&1
    t1=$(now)
    echo "xcopy $t0 $t1" >>"$results"

    sync
    t0=$(now)
    cp -r "$tree" "$out/cp/"
    t1=$(now)
    echo "cp $t0 $t1" >>"$results"

    # Every method must have produced the same tree, or its time means nothing.
    diff -rq "$tree" "$staging/tree" >/dev/null || { echo "staged tree differs" >&2; exit 1; }
    diff -rq "$tree" "$out/xcopy/tree" >/dev/null || { echo "xcopy copy differs" >&2; exit 1; }
    tail -n 3 "$results" | awk '{ printf "   %-6s %.3f s\n", $1, $3 - $2 }'
  done
  python3 - "$results" <<'PY'
import statistics, sys
times = {"stage": [], "xcopy": [], "cp": []}
steps = {"start-up": [], "size query and list": [], "unpack": [], "copy pass": [], "launcher and exit": []}
peaks = []
for line in open(sys.argv[1]):
    parts = line.split()
    t0, t1 = float(parts[1]), float(parts[2])
    times[parts[0]].append(t1 - t0)
    if parts[0] == "stage":
        marks = [t0] + [float(p) for p in parts[3:7]] + [t1]
        for step, (a, b) in zip(steps, zip(marks, marks[1:])):
            steps[step].append(b - a)
        peaks.append(int(parts[7]))
med = {k: statistics.median(v) for k, v in times.items()}
print("   median seconds: setup.exe %.2f  xcopy /E %.2f  cp -r %.2f" % (med["stage"], med["xcopy"], med["cp"]))
print("   ratios: setup.exe/xcopy %.2f  setup.exe/cp %.1f  xcopy/cp %.1f"
      % (med["stage"] / med["xcopy"], med["stage"] / med["cp"], med["xcopy"] / med["cp"]))
print("   setup.exe steps, median seconds: " + ", ".join("%s %.2f" % (k, statistics.median(v)) for k, v in steps.items()))
print("   setup.exe peak resident memory: %.1f MiB (lowest of the runs %.1f MiB)"
      % (max(peaks) / 1024, min(peaks) / 1024))
PY
  rm -rf "$outs"
  sync
}

echo "Building the depots under $BENCH_DIR ..."
for name in base mixed many; do make_depot "$BENCH_DIR/$name"; done
make_tree "$BENCH_DIR/base/tree" 1 1 1024
make_tree "$BENCH_DIR/mixed/tree" 20 100 8192 256
make_tree "$BENCH_DIR/many/tree" 100 1000 1024

# Untimed: the first runs in a prefix are slower (a fresh prefix's first run of
# setup.exe took 11 s where later ones take under 1 s).
mkdir -p "$BENCH_DIR/warmup"
"$WINE_LOADER" "$(winpath "$BENCH_DIR/base/setup.exe")" -quiet -wait -templocation "$(winpath "$BENCH_DIR/warmup")" \
  </dev/null >/dev/null 2>&1
"$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$BENCH_DIR/base/tree")" "$(winpath "$BENCH_DIR/warmup/tree")" \
  </dev/null >/dev/null 2>&1
rm -rf "$BENCH_DIR/warmup"

run_case base "$reps"
run_case mixed "$reps"
run_case many "$reps_large"
