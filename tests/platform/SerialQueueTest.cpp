/*
 * Puts closures on a SerialQueue and checks that they run singly and in submission order, that
 * sync hands an exception back to its caller, and that destruction drains the queue. The closures
 * write to test locals captured by reference, so the tests wait through sync or the queue's
 * destructor before they read them. A nested sync is expected to end the process.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using selvarin::platform::SerialQueue;

TEST(SerialQueue, RunsWorkOneAtATimeInTheOrderGiven) {
    SerialQueue queue("Selvarin.output-preparation");
    std::vector<int> order;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            const int now = ++concurrent;
            int seen = maxConcurrent.load();
            // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
            // now; two overlapping closures would leave 2 there.
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {
            }
            order.push_back(i);
            --concurrent;
        });
    }
    // This empty closure queues behind the 200 others, so once sync returns, order can be read
    // without a lock.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(maxConcurrent.load(), 1);
}

TEST(SerialQueue, SyncRunsOnTheQueueAfterQueuedWorkAndWaitsForIt) {
    SerialQueue queue("Selvarin.lightroom-poll");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> order;
    queue.async([&, released] {
        released.wait();
        order.push_back("async");
    });
    // The test thread is about to block in sync, so another thread must set the promise that the
    // first closure waits for.
    std::thread releaser([&] { release.set_value(); });
    bool onQueue = false;
    queue.sync([&] {
        onQueue = queue.isCurrent();
        order.push_back("sync");
    });
    releaser.join();
    EXPECT_EQ(order, (std::vector<std::string>{"async", "sync"}));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncRethrowsTheWorksException) {
    SerialQueue queue("Selvarin.agent-transport");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("disk full"); }), std::runtime_error);
    int after = 0;
    queue.sync([&] { after = 1; });  // the queue keeps working
    EXPECT_EQ(after, 1);
}

TEST(SerialQueue, DestructorFinishesQueuedWorkIncludingWorkQueuedByWork) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("Selvarin.comparison-preparation");
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i, q = &queue] {
                ++ran;
                // The last closure queues one more, possibly while the destructor is already
                // draining: 100 + 1 = 101.
                if (i == 99) q->async([&] { ++ran; });
            });
        }
    }
    EXPECT_EQ(ran.load(), 101);
}

TEST(SerialQueueDeathTest, SyncFromItsOwnThreadAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue queue("Selvarin.test");
            queue.sync([&] { queue.sync([] {}); });
        },
        "from its own thread");
}
