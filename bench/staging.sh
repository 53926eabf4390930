#!/usr/bin/env bash
# Staging benchmark: stages trees through the real setup.exe (quiet, waiting
# for the launcher) on depots made here, interleaved repetition by repetition
# with Wine's own "xcopy /E" of the same tree and with the bare child starts.
#   Depot empty: its tree folder is empty: what every run costs.
#   Depot mixed: 2,000 files of 8 KiB in 20 folders plus one 256 MiB file.
#   Depot small: the 2,000 files of mixed without the big one.
#   Depots mem2k and mem20k: 2,000 and 20,000 files of 1 KiB (100 folders of
#   20 and 200): the peak working set per staged file.
# Printed, as medians of the repetitions:
#   - the time the tree adds to a run: mixed minus empty, against xcopy /E of
#     the tree; small minus empty per file, and what the big file adds;
#   - a quiet run of the empty depot against the bare child starts
#     (bench/barestarts.c: the package's -z size query, its -d unpack into a
#     scratch folder and the launcher, started in order and waited for),
#     built as a windowed program as setup.exe is, so that each console child
#     gets a console of its own as under setup.exe; and, for reference, the
#     same loading user32.dll as a run that shows its dialog does, and the
#     same built as a console program, whose children share its console;
#   - where the mixed run spent its time, from the dates of what it wrote;
#   - the peak resident memory of setup.exe for mem2k and mem20k, and per file.
# SETUP_BEFORE=<setup.exe> times another build beside this one in the same
# repetitions (empty, small and mixed; memory too with BENCH_BEFORE_MEMORY=1).
# Not part of the tests: run it by hand. BENCH_REPS (default 5) sets the
# repetitions, BENCH_MEM_REPS (default: the same) those of mem2k and mem20k,
# BENCH_TREES (default "small mixed") the trees timed beside the empty depot,
# BENCH_DIR the scratch folder (default: a new folder under /tmp,
# removed after; it needs about 3 GB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPS:-5}
mem_reps=${BENCH_MEM_REPS:-$reps}
trees=${BENCH_TREES-small mixed}

"$root/scripts/setup.sh"
build=$root/build/x86_64
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" -DBOOT_TESTS=ON >/dev/null
cmake --build "$build" --target setup jrestub launcherstub -j "$(nproc)" >/dev/null

source "$root/bench/common.sh"
bench_begin bootbench
declare -A barestarts=([bare]=$BENCH_DIR/barestarts.exe [bareuser32]=$BENCH_DIR/barestarts-user32.exe
  [bareconsole]=$BENCH_DIR/barestarts-console.exe)
x86_64-w64-mingw32-gcc-posix -O2 -municode -mwindows -o "${barestarts[bare]}" "$root/bench/barestarts.c"
x86_64-w64-mingw32-gcc-posix -O2 -municode -mwindows -DBARE_USER32 -o "${barestarts[bareuser32]}" \
  "$root/bench/barestarts.c"
x86_64-w64-mingw32-gcc-posix -O2 -municode -o "${barestarts[bareconsole]}" "$root/bench/barestarts.c"
mtime() { stat -c %.9Y "$1"; }

variants=(after)
declare -A setup_of=([after]=$build/setup.exe)
if [ -n "${SETUP_BEFORE:-}" ]; then
  variants+=(before)
  setup_of[before]=$SETUP_BEFORE
fi

# make_tree <folder> <folders> <files per folder> <file size> [<big file size in MiB>]
make_tree() {
  python3 - "$@" <<'PY'
import os, sys
root, folders, per, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
big = int(sys.argv[5]) if len(sys.argv) > 5 else 0
os.makedirs(root, exist_ok=True)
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

# make_depot <depot>: the stand-in runtime package and launcher, a setup data
# file and a launch configuration; copy1 stages the launcher's folder, copy2
# the depot's folder "tree". Each variant runs its own setup.exe.
make_depot() {
  local depot=$1
  mkdir -p "$depot/jre" "$depot/launcher" "$depot/tree"
  for v in "${variants[@]}"; do cp "${setup_of[$v]}" "$depot/setup-$v.exe"; done
  cp "$build/jrestub.exe" "$depot/jre/jre.exe"
  cp "$build/launcherstub.exe" "$depot/launcher/launch.exe"
  for v in "${variants[@]}"; do printf '[default]\r\ninifile=bench.ini\r\n' >"$depot/setup-$v.dat"; done
  printf '[default]\r\njre=jre/jre.exe\r\njretarget=runtime\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\ncopy2=tree\r\n' \
    >"$depot/bench.ini"
}

results=$BENCH_DIR/results
: >"$results"

# stage <variant> <depot name> <rep>: one quiet run; records its seconds, the
# dates of its steps and its peak resident size (GNU time's, of the wine64
# loader, which becomes the Windows process; the package and the launcher are
# processes of their own that Wine detaches from it, and are not counted).
stage() {
  local v=$1 name=$2 i=$3
  local depot=$BENCH_DIR/$name out=$BENCH_DIR/out/$name-$v-$i
  mkdir -p "$out/stage"
  local t0 t1 status=0
  sync
  t0=$(now)
  /usr/bin/time -f '%M' -o "$out/peak_kib" "$WINE_LOADER" "$(winpath "$depot/setup-$v.exe")" -quiet -wait \
    -templocation "$(winpath "$out/stage")" </dev/null >/dev/null 2>&1 || status=$?
  t1=$(now)
  [ "$status" -eq 0 ] || { echo "$name/$v: setup.exe ended with $status (low 8 bits)" >&2; exit 1; }
  local staging
  staging=$(ls -d "$out/stage"/_setup*)
  diff -rq "$depot/tree" "$staging/tree" >/dev/null 2>&1 || [ -z "$(ls "$depot/tree")" ] ||
    { echo "$name/$v: staged tree differs" >&2; exit 1; }
  # The staging folder is made once Wine has started the program; the
  # unpack's files come after the size query and the list; the launcher,
  # started after the copy pass, writes its call record.
  local unpack_first unpack_last
  unpack_first=$(find "$staging/runtime" -type f -printf '%T@\n' | sort -n | head -n 1)
  unpack_last=$(find "$staging/runtime" -type f -printf '%T@\n' | sort -n | tail -n 1)
  echo "stage $v $name $t0 $t1 $(mtime "$out/stage") $unpack_first $unpack_last" \
    "$(mtime "$staging/launcher/launch.calls.txt") $(cat "$out/peak_kib")" >>"$results"
  rm -rf "$out"
}

xcopy() {
  local name=$1 i=$2 out=$BENCH_DIR/out/xcopy-$1-$2
  mkdir -p "$out"
  sync
  local t0 t1
  t0=$(now)
  "$WINE_LOADER" xcopy /E /I /Q /Y "$(winpath "$BENCH_DIR/$name/tree")" "$(winpath "$out/tree")" \
    </dev/null >/dev/null 2>&1
  t1=$(now)
  diff -rq "$BENCH_DIR/$name/tree" "$out/tree" >/dev/null || { echo "xcopy copy differs" >&2; exit 1; }
  echo "xcopy - $name $t0 $t1" >>"$results"
  rm -rf "$out"
}

# bare <bare|bareuser32|bareconsole> <rep>
bare() {
  local kind=$1 i=$2 out=$BENCH_DIR/out/$1-$2 depot=$BENCH_DIR/empty
  mkdir -p "$out"
  sync
  local t0 t1
  t0=$(now)
  "$WINE_LOADER" "$(winpath "${barestarts[$kind]}")" "$(winpath "$depot/jre/jre.exe")" "$(winpath "$out/runtime")" \
    "$(winpath "$depot/launcher/launch.exe")" </dev/null >/dev/null 2>&1
  t1=$(now)
  [ -f "$out/runtime/release" ] || { echo "the bare unpack ($kind) wrote nothing" >&2; exit 1; }
  echo "$kind - empty $t0 $t1" >>"$results"
  rm -rf "$out"
}

echo "Building the depots under $BENCH_DIR ..."
for name in empty small mixed mem2k mem20k; do make_depot "$BENCH_DIR/$name"; done
make_tree "$BENCH_DIR/small/tree" 20 100 8192
make_tree "$BENCH_DIR/mixed/tree" 20 100 8192 256
make_tree "$BENCH_DIR/mem2k/tree" 100 20 1024
make_tree "$BENCH_DIR/mem20k/tree" 100 200 1024

# Untimed: the first runs in a prefix are slower.
for v in "${variants[@]}"; do stage "$v" empty 0; done
xcopy small 0
bare bare 0
bare bareuser32 0
bare bareconsole 0
: >"$results"

for ((i = 1; i <= reps; i++)); do
  echo "== repetition $i of $reps"
  # The builds take turns at going first: the first run after other work is
  # often the slowest.
  order=("${variants[@]}")
  if ((i % 2 == 0)) && ((${#variants[@]} == 2)); then order=("${variants[1]}" "${variants[0]}"); fi
  # The runs of the empty depot and the bare child starts come first, before
  # the big copies, and take turns at going first among themselves.
  firsts=()
  for v in "${order[@]}"; do firsts+=("stage $v empty $i"); done
  firsts+=("bare bare $i" "bare bareuser32 $i" "bare bareconsole $i")
  for ((k = 0; k < ${#firsts[@]}; k++)); do
    ${firsts[(k + i) % ${#firsts[@]}]}
  done
  for v in "${order[@]}"; do
    for name in $trees; do stage "$v" "$name" "$i"; done
  done
  xcopy mixed "$i"
  for v in "${variants[@]}"; do
    [ "$i" -le "$mem_reps" ] || continue
    [ "$v" = after ] || [ -n "${BENCH_BEFORE_MEMORY:-}" ] || continue
    stage "$v" mem2k "$i"
    stage "$v" mem20k "$i"
  done
done

python3 - "$results" "${variants[@]}" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
variants = sys.argv[2:]
med = statistics.median

def times(kind, variant, name):
    return [float(r[4]) - float(r[3]) for r in rows if r[0] == kind and r[1] == variant and r[2] == name]

def peaks(variant, name):
    return [int(r[9]) for r in rows if r[0] == "stage" and r[1] == variant and r[2] == name]

xcopy = med(times("xcopy", "-", "mixed"))
bare = med(times("bare", "-", "empty"))
bareuser32 = med(times("bareuser32", "-", "empty"))
bareconsole = med(times("bareconsole", "-", "empty"))
print(f"xcopy /E of the mixed tree: {xcopy:.3f} s; bare child starts: {bare:.3f} s"
      f" (loading user32.dll too: {bareuser32:.3f} s;"
      f" from a console program, children sharing its console: {bareconsole:.3f} s)")
for v in variants:
    empty = med(times("stage", v, "empty"))
    print(f"[{v}] quiet run, empty tree {empty:.3f} s = {empty / bare:.2f}x the bare child starts"
          f" ({empty / bareuser32:.2f}x those loading user32.dll,"
          f" {empty / bareconsole:.2f}x those from a console program)")
    if not times("stage", v, "mixed") or not times("stage", v, "small"):
        continue
    small, mixed = (med(times("stage", v, n)) for n in ("small", "mixed"))
    added = mixed - empty
    print(f"[{v}] the mixed tree adds {added:.3f} s = {added / xcopy:.2f}x xcopy /E"
          f" (run {mixed:.3f} s); 2,000 small files add {small - empty:.3f} s"
          f" ({(small - empty) / 2000 * 1000:.2f} ms a file), the 256 MiB file {mixed - small:.3f} s")
    steps = {"start-up": [], "size query and list": [], "unpack": [], "copy pass": [], "launcher and exit": []}
    for r in rows:
        if r[0] == "stage" and r[1] == v and r[2] == "mixed":
            marks = [float(r[3])] + [float(p) for p in r[5:9]] + [float(r[4])]
            for step, (a, b) in zip(steps, zip(marks, marks[1:])):
                steps[step].append(b - a)
    print(f"[{v}] mixed run steps: " + ", ".join(f"{k} {med(s):.3f}" for k, s in steps.items()))
    p2, p20 = peaks(v, "mem2k"), peaks(v, "mem20k")
    if p2 and p20:
        print(f"[{v}] peak resident: 2,000 files {med(p2) / 1024:.1f} MiB, 20,000 files {med(p20) / 1024:.1f} MiB:"
              f" {(med(p20) - med(p2)) * 1024 / 18000:.0f} bytes a file")
PY
