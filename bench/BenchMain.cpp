// Entry of the benchmark binary: every file under bench/ registers its benchmarks.
// The side-by-side summaries print here, while every benchmark file's own
// figures are still alive; printed from a static destructor they could read
// tables another file had already destroyed.
#include <benchmark/benchmark.h>

#include "BenchSummary.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    selvarin::bench::printSummaries();
    benchmark::Shutdown();
    return 0;
}
