// Entry of the benchmark binary: every file under bench/ registers its benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
