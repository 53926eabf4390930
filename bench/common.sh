# Sourced by the benchmarks after they set `root` and `build`: the scratch
# folder and the benchmark's own Wine prefix, and the small helpers they share.
#   bench_begin <name>   BENCH_DIR as given, or a new /tmp/<name>.XXXXXX that is
#                        removed at exit; Wine started on $build/bench-wineprefix
#                        (never the test runs' prefix) and stopped at exit.

bench_end() {
  wine_stop
  [ -n "$bench_scratch_owned" ] && rm -rf "$BENCH_DIR"
  return 0
}

bench_begin() {
  bench_scratch_owned=
  if [ -z "${BENCH_DIR:-}" ]; then
    BENCH_DIR=$(mktemp -d "/tmp/$1.XXXXXX")
    bench_scratch_owned=1
  fi
  mkdir -p "$BENCH_DIR"
  BENCH_DIR=$(cd "$BENCH_DIR" && pwd)
  trap bench_end EXIT
  wine_start "$build/bench-wineprefix"
}

winpath() { local p=${1//\//\\}; echo "Z:$p"; }
now() { date +%s.%N; }

source "$root/scripts/wine-env.sh"
