#!/usr/bin/env bash
# Sealed depot benchmark: what the seal costs a run of the real setup.exe
# (quiet, waiting for the launcher), sealed against unsealed, interleaved
# repetition by repetition (the order turning each time).
#   Depot tree: the stand-in package and launcher, and a tree of 2,001 files
#   (2,000 of 8 KiB in 20 folders nested two deep, and one of 24 MiB), as the
#   held staging test's; every copied file is hashed as it is copied.
#   Depot empty: the same with the tree's folder empty: what every run costs.
#   The sample depot: the configuration files are hashed and held, and the
#   package (the sample runtime) copied into the staging folder while it is
#   hashed, and run from there.
# Each depot has two programs: setup.exe as built, and the same sealed for the
# depot by setupbrand --seal (the checker is scripts/depotcheck.sh).
# Printed, as medians of the repetitions: each run's wall time, sealed and
# unsealed, and the ratio; for the tree, the time it adds to the empty
# depot's run, sealed against unsealed; the processor time of setup.exe
# (user and system, of the wine64 loader that becomes the Windows process);
# and the load averages before and after.
# Not part of the tests: run it by hand. BENCH_REPS (default 9) sets the
# repetitions, BENCH_DEPOTS the depots (default "empty tree sample"),
# BENCH_DIR the scratch folder (default: a new folder under /tmp, removed
# after; it needs about 200 MB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPS:-9}
depots=${BENCH_DEPOTS:-empty tree sample}

"$root/scripts/setup.sh"
build=$root/build/x86_64
cmake --build "$build" --target setup jrestub launcherstub depotcheck sample_depot -j "$(nproc)" >/dev/null
cmake --build "$root/build/native" --target setupbrand -j "$(nproc)" >/dev/null

source "$root/bench/common.sh"
bench_begin sealbench
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"

# make_depot <depot> [tree]: setup.exe beside the stand-in package and
# launcher; copy1 stages the launcher's folder, copy2 the folder "tree".
make_depot() {
  local depot=$1
  mkdir -p "$depot/jre" "$depot/launcher" "$depot/tree"
  cp "$build/setup.exe" "$depot/setup.exe"
  cp "$build/jrestub.exe" "$depot/jre/jre.exe"
  cp "$build/launcherstub.exe" "$depot/launcher/launch.exe"
  printf '[default]\r\ninifile=bench.ini\r\n' >"$depot/setup.dat"
  printf '[default]\r\njre=jre/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\ncopy2=tree\r\n' \
    >"$depot/bench.ini"
  [ "${2:-}" = tree ] || return 0
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import trees; trees.write_large_tree(sys.argv[2])' \
    "$root/tests/support" "$depot/tree"
}

# seal <depot>: the depot's setup.exe sealed for it, written to
# $BENCH_DIR/sealed/setup.exe (the seal takes the program's name from it).
seal() {
  local depot=$1
  mkdir -p "$BENCH_DIR/sealed"
  BOOT_DEPOTCHECK=$root/scripts/depotcheck.sh "$root/build/native/setupbrand" --seal "$depot" \
    "$depot/setup.exe" "$BENCH_DIR/sealed/setup.exe" >/dev/null
}

echo "Building and sealing the depots under $BENCH_DIR ..."
for name in $depots; do
  case $name in
    empty) make_depot "$BENCH_DIR/empty" ;;
    tree) make_depot "$BENCH_DIR/tree" tree ;;
    sample) cp -r "$build/sample-depot" "$BENCH_DIR/sample" ;;
  esac
done
# Each depot is sealed once, and its sealed and unsealed programs run from two
# copies of it that differ only in setup.exe.
for name in $depots; do
  (unset WINEPREFIX; seal "$BENCH_DIR/$name")
  cp -r "$BENCH_DIR/$name" "$BENCH_DIR/$name-sealed"
  mv "$BENCH_DIR/sealed/setup.exe" "$BENCH_DIR/$name-sealed/setup.exe"
done

results=$BENCH_DIR/results
: >"$results"

# run <depot name> <variant> <rep>: one quiet run; records its wall seconds
# and the processor seconds of setup.exe.
run() {
  local name=$1 v=$2 i=$3
  local depot=$BENCH_DIR/$name
  [ "$v" = sealed ] && depot=$BENCH_DIR/$name-sealed
  local out=$BENCH_DIR/out/$name-$v-$i
  mkdir -p "$out/stage"
  local t0 t1 status=0
  sync
  t0=$(now)
  /usr/bin/time -f '%U %S' -o "$out/cpu" "$WINE_LOADER" "$(winpath "$depot/setup.exe")" -quiet -wait \
    -templocation "$(winpath "$out/stage")" </dev/null >/dev/null 2>&1 || status=$?
  t1=$(now)
  [ "$status" -eq 0 ] || { echo "$name/$v: setup.exe ended with $status (low 8 bits)" >&2; exit 1; }
  if [ "$name" = tree ]; then
    diff -rq "$depot/tree" "$out/stage"/_setup*/tree >/dev/null || { echo "$name/$v: staged tree differs" >&2; exit 1; }
  fi
  echo "$name $v $t0 $t1 $(cat "$out/cpu")" >>"$results"
  rm -rf "$out"
}

# Untimed: the first runs in a prefix are slower.
for name in $depots; do run "$name" plain 0; run "$name" sealed 0; done
: >"$results"

for ((i = 1; i <= reps; i++)); do
  echo "== repetition $i of $reps"
  order=(plain sealed)
  ((i % 2 == 0)) && order=(sealed plain)
  for name in $depots; do
    for v in "${order[@]}"; do run "$name" "$v" "$i"; done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
med = statistics.median

def walls(name, v):
    return [float(r[3]) - float(r[2]) for r in rows if r[0] == name and r[1] == v]


def wall(name, v):
    return med(walls(name, v))

def cpu(name, v):
    return med(float(r[4]) + float(r[5]) for r in rows if r[0] == name and r[1] == v)

names = [n for n in ("empty", "tree", "sample") if walls(n, "plain")]
for name in names:
    p, s = wall(name, "plain"), wall(name, "sealed")
    cp, cs = cpu(name, "plain"), cpu(name, "sealed")
    print(f"{name:6}: unsealed {p:.3f} s, sealed {s:.3f} s = {s / p:.3f}x;"
          f" setup.exe's processor time {cp:.3f} s against {cs:.3f} s = {cs / cp:.3f}x")
    print(f"        (wall, lowest to highest: unsealed {min(walls(name, 'plain')):.3f} to"
          f" {max(walls(name, 'plain')):.3f} s, sealed {min(walls(name, 'sealed')):.3f} to"
          f" {max(walls(name, 'sealed')):.3f} s)")
if "empty" not in names or "tree" not in names:
    sys.exit(0)
added_plain = wall("tree", "plain") - wall("empty", "plain")
added_sealed = wall("tree", "sealed") - wall("empty", "sealed")
print(f"the 2,001-file tree adds {added_plain:.3f} s unsealed, {added_sealed:.3f} s sealed"
      f" = {added_sealed / added_plain:.3f}x")
PY
