// The one main of the benchmark binary. With `--make-sample-shoot DIR N` it
// writes a sample shoot and exits (scripts/make-sample-shoot calls it so);
// otherwise it runs the benchmarks and prints the collected comparisons.
#include "BenchSummary.h"
#include "SampleShoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace {

int makeShoot(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s --make-sample-shoot DIR N\n", argv[0]);
        return 2;
    }
    try {
        selvarin::bench::SampleShootOptions options;
        std::size_t used = 0;
        options.shots = std::stoi(argv[3], &used);
        if (used != std::strlen(argv[3]) || options.shots < 1 || options.shots > 100000) throw std::invalid_argument("N");
        options.threads = static_cast<int>(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
        const auto result = selvarin::bench::makeSampleShoot(argv[2], options);
        std::printf("sample shoot in %s: %zu JPEG, %zu ARW, %zu unreadable files\n", argv[2], result.jpegs.size(),
                    result.raws.size(), result.unreadable.size());
        return 0;
    } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "N must be a whole number from 1 to 100000\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the sample shoot: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--make-sample-shoot") == 0) return makeShoot(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    selvarin::bench::printSummaries();
    return 0;
}
