// The run's deferred folder syncs: run one at a time in the order handed
// over, off the run's thread; after one fails the rest never run and settle
// throws that failure every time; going away drops what has not started, and
// with it what the dropped tasks hold.
#include "output/OrderedSyncs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

TEST(OrderedSyncs, TasksRunInTheirOrderOffTheCallersThreadAndSettleWaitsForAll) {
    OrderedSyncs syncs("test.ordered-syncs");
    std::mutex mutex;
    std::vector<int> ran;
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i) {
        syncs.defer([&, i] {
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::this_thread::get_id() == caller) onCaller = true;
            const std::lock_guard lock(mutex);
            ran.push_back(i);
        });
    }
    syncs.settle();
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(onCaller);
    syncs.settle();  // nothing left: returns at once
}

TEST(OrderedSyncs, AFailureDropsTheTasksAfterItAndIsThrownByEverySettle) {
    OrderedSyncs syncs("test.ordered-syncs");
    std::atomic<int> ran{0};
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    syncs.defer([&] { ++ran; });
    syncs.defer([] { throw std::runtime_error("folder sync failed"); });
    syncs.defer([&, held] { ++ran; });
    held.reset();
    EXPECT_THROW(syncs.settle(), std::runtime_error);
    EXPECT_THROW(syncs.settle(), std::runtime_error);
    syncs.defer([&] { ++ran; });
    EXPECT_THROW(syncs.settle(), std::runtime_error);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(watch.expired()) << "a dropped task kept what it held";
}

TEST(OrderedSyncs, GoingAwayWaitsForTheTaskUnderWayAndDropsTheRest) {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<int> later{0};
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    {
        OrderedSyncs syncs("test.ordered-syncs");
        syncs.defer([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished = true;
        });
        for (int i = 0; i < 5; ++i) syncs.defer([&, held] { ++later; });
        held.reset();
        while (!started) std::this_thread::yield();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(later.load(), 0);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace selvarin
