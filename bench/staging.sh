#!/usr/bin/env bash
# Staging benchmark: times the copy engine (list, then copy, as the run does)
# against Wine's own "xcopy /E" on the same Wine and against native "cp -r",
# over the same trees, and reports medians, ratios and the engine's peak memory.
#   Case 1: 2,000 files of 8 KiB in 20 folders plus one 256 MiB file.
#   Case 2: 100,000 files of 1 KiB in 100 folders.
# Not part of the tests: run it by hand. BENCH_REPS (default 5) sets the
# repetitions of case 1, BENCH_REPS_LARGE (default 3) those of case 2, and
# BENCH_DIR the scratch folder (default: a new folder under /tmp, removed after).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPS:-5}
reps_large=${BENCH_REPS_LARGE:-3}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/x86_64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
  -DBOOT_TESTS=ON >/dev/null
cmake --build "$root/build/x86_64" --target stage_bench -j "$(nproc)" >/dev/null
bench_exe="$root/build/x86_64/bench/stage_bench.exe"

scratch_owned=
if [ -z "${BENCH_DIR:-}" ]; then
  BENCH_DIR=$(mktemp -d /tmp/bootbench.XXXXXX)
  scratch_owned=1
fi
mkdir -p "$BENCH_DIR"

source "$root/scripts/wine-env.sh"
cleanup() {
  wine_stop
  [ -n "$scratch_owned" ] && rm -rf "$BENCH_DIR"
  return 0
}
trap cleanup EXIT
# Its own prefix, so that the test runs' prefix is never disturbed.
wine_start "$root/build/x86_64/bench-wineprefix"

winpath() { local p=${1//\//\\}; echo "Z:$p"; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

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

# run_case <name> <tree> <repetitions>: prints one line per repetition and the summary.
run_case() {
  local name=$1 tree=$2 n=$3
  local depot=$BENCH_DIR/$name
  local ini=$depot/launch.ini
  printf '[default]\r\ncopy1=%s\r\n' "$(basename "$tree")" >"$ini"
  local results=$BENCH_DIR/$name.results
  : >"$results"
  echo "== $name: $(find "$tree" -type f | wc -l) files, $(du -sm "$tree" | cut -f1) MiB, $n repetitions"
  for ((i = 1; i <= n; i++)); do
    local out=$BENCH_DIR/out_$name
    rm -rf "$out" && mkdir -p "$out/stage/_setup1" "$out/xcopy" "$out/cp"
    sync

    local t0 t1 report
    t0=$(now)
    report=$("$WINE_LOADER" "$bench_exe" "$(winpath "$depot")" "$(winpath "$out/stage/_setup1")" \
      "$(winpath "$ini")" </dev/null 2>&1)
    t1=$(now)
    echo "stage $(elapsed "$t0" "$t1") $report" >>"$results"

    t0=$(now)
    "$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$tree")" "$(winpath "$out/xcopy/$(basename "$tree")")" \
      </dev/null >/dev/null 2>&1
    t1=$(now)
    echo "xcopy $(elapsed "$t0" "$t1")" >>"$results"

    t0=$(now)
    cp -r "$tree" "$out/cp/"
    t1=$(now)
    echo "cp $(elapsed "$t0" "$t1")" >>"$results"

    # Every method must have produced the same tree, or its time means nothing.
    diff -rq "$tree" "$out/stage/_setup1/$(basename "$tree")" >/dev/null || { echo "staging copy differs" >&2; exit 1; }
    diff -rq "$tree" "$out/xcopy/$(basename "$tree")" >/dev/null || { echo "xcopy copy differs" >&2; exit 1; }
    rm -rf "$out"
    tail -n 3 "$results" | sed 's/^/   /'
  done
  python3 - "$results" <<'PY'
import statistics, sys
times, reports = {"stage": [], "xcopy": [], "cp": []}, []
for line in open(sys.argv[1]):
    parts = line.split()
    times[parts[0]].append(float(parts[1]))
    if parts[0] == "stage":
        reports.append(dict(p.split("=", 1) for p in parts[2:] if "=" in p))
med = {k: statistics.median(v) for k, v in times.items()}
print("   median seconds: staging %.2f  xcopy /E %.2f  cp -r %.2f" % (med["stage"], med["xcopy"], med["cp"]))
print("   ratios: staging/xcopy %.2f  staging/cp %.1f  xcopy/cp %.1f"
      % (med["stage"] / med["xcopy"], med["stage"] / med["cp"], med["xcopy"] / med["cp"]))
list_s = statistics.median(float(r["list_s"]) for r in reports)
copy_s = statistics.median(float(r["copy_s"]) for r in reports)
peak = max(int(r["peak_ws"]) for r in reports)
start = min(int(r["start_ws"]) for r in reports)
print("   staging inside: list %.2f s, copy pass %.2f s; files listed %s, bytes %s"
      % (list_s, copy_s, reports[0]["files"], reports[0]["bytes"]))
print("   staging memory: peak working set %.1f MiB (%.1f MiB at start, so %.1f MiB for the run)"
      % (peak / 2**20, start / 2**20, (peak - start) / 2**20))
PY
}

echo "Building the trees under $BENCH_DIR ..."
mkdir -p "$BENCH_DIR/mixed/tree" "$BENCH_DIR/many/tree"
make_tree "$BENCH_DIR/mixed/tree" 20 100 8192 256
make_tree "$BENCH_DIR/many/tree" 100 1000 1024

run_case mixed "$BENCH_DIR/mixed/tree" "$reps"
run_case many "$BENCH_DIR/many/tree" "$reps_large"
