#include "platform/ParallelChunks.h"
#include "platform/QuickWorkers.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::platform {
namespace {

struct ChunkCase {
    const char* name;
    friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
    std::size_t count;
    std::size_t minimumChunk;
};

class ForEachChunkCoverage : public ::testing::TestWithParam<ChunkCase> {};

// Every index is visited exactly once, in ranges that follow one another.
TEST_P(ForEachChunkCoverage, visitsEveryIndexOnce) {
    const ChunkCase c = GetParam();
    std::vector<std::atomic<int>> visits(c.count);
    std::atomic<std::size_t> calls{0};
    forEachChunk(c.count, c.minimumChunk, [&](std::size_t lower, std::size_t upper) {
        ASSERT_LT(lower, upper);
        ASSERT_LE(upper, c.count);
        ++calls;
        for (std::size_t i = lower; i < upper; ++i) ++visits[i];
    });
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(visits[i].load(), 1) << "index " << i;
    EXPECT_LE(calls.load(), kMaxParallelChunks);
    if (c.count == 0) EXPECT_EQ(calls.load(), 0u);
    if (c.count > 0 && c.count < 2 * c.minimumChunk) EXPECT_EQ(calls.load(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ForEachChunkCoverage,
                         ::testing::Values(ChunkCase{"empty", 0, 16}, ChunkCase{"one", 1, 16},
                                           ChunkCase{"shorterThanTwoPieces", 31, 16},
                                           ChunkCase{"exactlyTwoPieces", 32, 16},
                                           ChunkCase{"unevenPieces", 1009, 16}, ChunkCase{"manyPieces", 100003, 16},
                                           ChunkCase{"noMinimum", 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failing piece does not stop the others; the first failure in piece order is the one rethrown.
TEST(ForEachChunk, rethrowsTheFirstPiecesFailureAfterEveryPieceRan) {
    std::atomic<std::size_t> visited{0};
    try {
        forEachChunk(4000, 1000, [&](std::size_t lower, std::size_t upper) {
            visited += upper - lower;
            if (lower == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the later pieces fail first
            throw std::runtime_error("piece at " + std::to_string(lower));
        });
        FAIL() << "no failure rethrown";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "piece at 0");
    }
    EXPECT_EQ(visited.load(), 4000u);
}

TEST(Beside, givesTheResultOrRethrowsTheFailure) {
    Beside sum([] { return 40 + 2; });
    EXPECT_EQ(sum.get(), 42);

    Beside refused([]() -> int { throw std::invalid_argument("refused"); });
    EXPECT_THROW(refused.get(), std::invalid_argument);

    std::atomic<bool> ran{false};
    Beside nothing([&] { ran = true; });
    nothing.get();
    EXPECT_TRUE(ran.load());
}

// Work left unasked still finishes before the caller's locals go.
TEST(Beside, anUnaskedResultIsWaitedForOnDestruction) {
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        int local = 5;
        Beside late([&local, counter] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            *counter += local;
        });
    }
    EXPECT_EQ(counter->load(), 5);
}

// More waiting jobs than workers, each posting and awaiting work of its own:
// the awaited work runs in the waiting thread when no worker is free.
TEST(Beside, nestedWorkOnBusyWorkersNeverDeadlocks) {
    constexpr int kOuter = 12;
    std::vector<std::unique_ptr<Beside<int>>> outer;
    for (int i = 0; i < kOuter; ++i) {
        outer.push_back(std::make_unique<Beside<int>>([i] {
            Beside inner([i] { return i * 2; });
            std::atomic<std::size_t> covered{0};
            forEachChunk(8000, 1000, [&](std::size_t lower, std::size_t upper) { covered += upper - lower; });
            return inner.get() + static_cast<int>(covered.load() / 8000);
        }));
    }
    for (int i = 0; i < kOuter; ++i) EXPECT_EQ(outer[static_cast<std::size_t>(i)]->get(), i * 2 + 1);
}

// Tells, when it is destroyed, on which thread that happened.
struct Witness {
    std::shared_ptr<std::atomic<bool>> destroyedHere;
    std::shared_ptr<testing::OneShotEvent> destroyed;
    std::thread::id caller;
    ~Witness() {
        if (!destroyed) return;  // moved from
        destroyedHere->store(std::this_thread::get_id() == caller);
        destroyed->raise();
    }
    Witness(std::shared_ptr<std::atomic<bool>> here, std::shared_ptr<testing::OneShotEvent> done)
        : destroyedHere(std::move(here)), destroyed(std::move(done)), caller(std::this_thread::get_id()) {}
    Witness(Witness&&) noexcept = default;
};

// A worker that moves off the posting thread's processor gets its own set of
// processors back: no worker is left shut out of a processor.
TEST(QuickWorkers, aWorkerKeepsItsProcessorsAfterEveryJob) {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::shared_ptr<QuickWorkers::Job>> jobs;
        std::vector<cpu_set_t> seen(4);
        for (auto& set : seen)
            jobs.push_back(QuickWorkers::shared().post([&set] {
                CPU_ZERO(&set);
                sched_getaffinity(0, sizeof set, &set);
            }));
        for (const auto& job : jobs) job->finish();
        for (const auto& set : seen) ASSERT_TRUE(CPU_EQUAL(&set, &own)) << "round " << round;
    }
}

// A posted job is taken by a worker without the poster's help, whether the
// workers are still looking for work (posts a moment apart), asleep (posts
// after a pause) or busy, and however many come at once.
TEST(QuickWorkers, everyPostedJobIsRunByAWorkerWithoutItsPosterWaiting) {
    if (QuickWorkers::shared().size() == 0) GTEST_SKIP() << "no workers could be started";
    struct Pace {
        const char* what;
        std::chrono::microseconds gap;
        int together;
    };
    for (const Pace pace : {Pace{"a moment apart", std::chrono::microseconds(50), 1},
                            Pace{"a moment apart, three at once", std::chrono::microseconds(200), 3},
                            Pace{"after the workers slept", std::chrono::microseconds(5000), 1},
                            Pace{"after a sleep, more than there are workers", std::chrono::microseconds(5000), 8}}) {
        SCOPED_TRACE(pace.what);
        for (int round = 0; round < 30; ++round) {
            std::this_thread::sleep_for(pace.gap);
            std::vector<std::shared_ptr<testing::OneShotEvent>> ran;
            std::vector<std::shared_ptr<QuickWorkers::Job>> jobs;
            for (int i = 0; i < pace.together; ++i) {
                auto event = std::make_shared<testing::OneShotEvent>();
                ran.push_back(event);
                jobs.push_back(QuickWorkers::shared().post([event] { event->raise(); }));
            }
            // Waiting for the event runs no job: only a worker can raise it.
            for (const auto& event : ran)
                ASSERT_TRUE(event->await()) << "round " << round << ": a job was left in the queue";
            for (const auto& job : jobs) job->finish();
        }
    }
}

TEST(DisposeBeside, destroysTheValueOnAWorker) {
    auto here = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<testing::OneShotEvent>();
    std::vector<Witness> values;
    values.emplace_back(here, done);
    disposeBeside(std::move(values));
    ASSERT_TRUE(done->await());
    EXPECT_EQ(here->load(), QuickWorkers::shared().size() == 0);
}

}  // namespace
}  // namespace selvarin::platform
