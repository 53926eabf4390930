#!/usr/bin/env bash
# Text-input benchmark: what a depot's text costs a run of the real setup.exe.
#   Case chatter:  the runtime package writes 48 MiB of chatter before its size
#                  reply; prints setup.exe's peak resident memory (GNU time, as
#                  the staging benchmark measures it) and the run's time.
#   Case doubling: a launch configuration of properties P0=<P1><P1> ... P22=z,
#                  jretarget=<P0>; prints the time of the run and its exit code.
# Not part of the tests: run it by hand. BENCH_SETUP_DIR names a build folder
# holding setup.exe, jrestub.exe and launcherstub.exe (default build/x86_64,
# built here), so that an older build can be measured the same way.
# BENCH_CHATTER_MIB (default 48) and BENCH_DEPTH (default 22) change the cases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
chatter_mib=${BENCH_CHATTER_MIB:-48}
depth=${BENCH_DEPTH:-22}

"$root/scripts/setup.sh"
build=$root/build/x86_64
if [ -z "${BENCH_SETUP_DIR:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" -DBOOT_TESTS=ON >/dev/null
  cmake --build "$build" --target setup jrestub launcherstub -j 2 >/dev/null
  BENCH_SETUP_DIR=$build
fi

scratch=$(mktemp -d /tmp/boottext.XXXXXX)
source "$root/scripts/wine-env.sh"
cleanup() {
  wine_stop
  rm -rf "$scratch"
  return 0
}
trap cleanup EXIT
wine_start "$build/bench-wineprefix"

winpath() { local p=${1//\//\\}; echo "Z:$p"; }
now() { date +%s.%N; }

# make_depot <depot> <properties>
make_depot() {
  local depot=$1
  mkdir -p "$depot/jre" "$depot/launcher"
  cp "$BENCH_SETUP_DIR/setup.exe" "$depot/setup.exe"
  cp "$BENCH_SETUP_DIR/jrestub.exe" "$depot/jre/jre.exe"
  cp "$BENCH_SETUP_DIR/launcherstub.exe" "$depot/launcher/launch.exe"
  printf '[default]\r\ninifile=bench.ini\r\n' >"$depot/setup.dat"
  printf '[properties]\r\n%s[default]\r\njre=jre/jre.exe\r\njretarget=%s\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n' \
    "$2" "$3" >"$depot/bench.ini"
}

# run <depot>: one quiet run; prints "<seconds> <peak KiB> <exit code low 8 bits>".
run() {
  local depot=$1 status=0 t0 t1
  mkdir -p "$depot/stage" "$depot/profile"
  t0=$(now)
  USERPROFILE="$(winpath "$depot/profile")" /usr/bin/time -f '%M' -o "$depot/peak_kib" "$WINE_LOADER" \
    "$(winpath "$depot/setup.exe")" -quiet -wait -nomessage -templocation "$(winpath "$depot/stage")" \
    </dev/null >/dev/null 2>&1 || status=$?
  t1=$(now)
  # GNU time puts a line about a non-zero exit status before the figure.
  echo "$(awk "BEGIN { print $t1 - $t0 }") $(tail -n 1 "$depot/peak_kib") $status"
}

echo "== chatter: $chatter_mib MiB before the size reply"
depot=$scratch/chatter
make_depot "$depot" "" runtime
line=$(printf 'x%.0s' $(seq 1023))
printf '[stub]\r\nbefore=%s\\n\r\nbefore_repeat=%d\r\n' "$line" $((chatter_mib * 1024)) >"$depot/jre/jre.stub.ini"
read -r seconds peak status < <(run "$depot")
printf '   run %.2f s, exit %s, setup.exe peak resident memory %.1f MiB\n' "$seconds" "$status" "$(awk "BEGIN { print $peak / 1024 }")"

echo "== doubling: $depth levels of placeholders"
depot=$scratch/doubling
properties=
for ((i = 0; i < depth; i++)); do properties+="P$i=<P$((i + 1))><P$((i + 1))>"$'\r\n'; done
properties+="P$depth=z"$'\r\n'
make_depot "$depot" "$properties" '<P0>'
read -r seconds peak status < <(run "$depot")
printf '   run %.2f s, exit %s (56 is -200), peak %.1f MiB\n' "$seconds" "$status" "$(awk "BEGIN { print $peak / 1024 }")"
