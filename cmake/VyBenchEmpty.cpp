// Placeholder so that the bench target exists before any library has benchmarks.
#include <benchmark/benchmark.h>

static void emptyLoop(benchmark::State & state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(emptyLoop);
