#include "project/ScanWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

TEST(ScanWorkers, RunsEveryIndexOnceAcrossTheWorkers) {
    ScanWorkers workers(4);
    EXPECT_EQ(workers.width(), 4);
    std::vector<std::atomic<int>> runs(1000);
    workers.forEach(runs.size(), {}, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    workers.forEach(0, {}, [&](std::size_t) { FAIL() << "nothing to run"; });
}

TEST(ScanWorkers, StartsNothingOnceStoppedAndRethrowsTheFirstFailure) {
    ScanWorkers workers(3);
    // The stop answers from the count itself, so the bound below holds however
    // the workers are scheduled: once 50 have started, only a body whose
    // worker asked before that moment can still start, at most one per worker.
    std::atomic<int> started{0};
    workers.forEach(500, [&] { return started.load() >= 50; }, [&](std::size_t) { ++started; });
    EXPECT_GE(started.load(), 50);
    EXPECT_LE(started.load(), 50 + workers.width());

    EXPECT_THROW(workers.forEach(500, {}, [&](std::size_t i) {
        if (i == 10) throw std::runtime_error("decode failed");
    }), std::runtime_error);
}

TEST(ScanWorkers, DefaultsToOneWorkerPerCore) {
    const ScanWorkers workers;
    EXPECT_EQ(workers.width(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
}  // namespace selvarin
