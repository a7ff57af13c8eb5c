// Entry of the benchmark binary: every file under bench/ registers its own.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
