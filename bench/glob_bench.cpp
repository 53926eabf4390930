// The packer's --exclude matcher against the patterns that make a
// backtracking matcher take time exponential in its stars: a name of 200
// characters and a path 100 names deep. The time per match stays in
// microseconds and grows linearly with the name (run with
// --benchmark_filter=Glob).
#include <benchmark/benchmark.h>

#include <string>

#include "Glob.h"

namespace {

void GlobManyStarsInAName(benchmark::State& state)
{
    const std::string name(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(runtimepack::MatchesExclude("*a*a*a*a*a*a*b", name, false));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(GlobManyStarsInAName)->RangeMultiplier(2)->Range(25, 3200)->Complexity();

void GlobManyDoubleStarsInAPath(benchmark::State& state)
{
    std::string path;
    for (int i = 0; i < state.range(0); ++i)
        path += "a/";
    path += "c";
    for (auto _ : state)
        benchmark::DoNotOptimize(runtimepack::MatchesExclude("**/a/**/a/**/a/**/a/**/b", path, false));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(GlobManyDoubleStarsInAPath)->RangeMultiplier(2)->Range(25, 1600)->Complexity();

} // namespace

BENCHMARK_MAIN();
