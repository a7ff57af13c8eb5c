/*
 * Checks a queue of worker threads: start order by priority, cancellation before and during a run,
 * concurrency and shutdown. The fixture occupies its only worker with an operation that waits on a
 * future, so tests can add, reprioritise or cancel operations behind it while none of them can
 * start. release() frees the worker, and waitUntilAllFinished() has to return before order() is
 * compared. The remaining tests build their own queues and use promises and atomics to learn how
 * far an operation has got.
 */
#include "platform/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using selvarin::platform::Operation;
using selvarin::platform::OperationHandle;
using selvarin::platform::OperationPriority;
using selvarin::platform::OperationQueue;

namespace {

// A one-worker queue whose worker is held by a first operation until release(),
// so that what is queued behind it starts in a known order.
class BlockedQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // A shared future keeps the closure below copyable; a plain std::future can only be moved.
        std::shared_future<void> released = released_.get_future().share();
        std::future<void> started = started_.get_future();
        blocker_ = queue_.add([this, released](const Operation&) {
            started_.set_value();
            released.wait();
        });
        // Returns once the blocker holds the worker. Without this wait the blocker could still be
        // queued, and an operation of higher priority added by a test might start before it.
        started.wait();
    }
    void TearDown() override {
        // A test that ended without releasing the blocker would otherwise leave the next line
        // waiting forever.
        release();
        queue_.waitUntilAllFinished();
    }

    void release() {
        // Tests and TearDown() both call this, and a second set_value() on the same promise throws
        // std::future_error.
        if (!releasedOnce_) {
            releasedOnce_ = true;
            released_.set_value();
        }
    }

    OperationHandle addRecording(const std::string& name, OperationPriority priority = OperationPriority::normal) {
        return queue_.add(
            [this, name](const Operation&) {
                // The worker appends while the test thread may be reading, so both sides take the
                // mutex.
                std::lock_guard lock(mutex_);
                order_.push_back(name);
            },
            priority);
    }

    std::vector<std::string> order() {
        // Hands back a copy made under the lock, so the caller can compare it without holding the
        // mutex.
        std::lock_guard lock(mutex_);
        return order_;
    }

    OperationQueue queue_{"Selvarin.decode", 1};
    OperationHandle blocker_;
    std::promise<void> started_;
    std::promise<void> released_;
    bool releasedOnce_ = false;
    std::mutex mutex_;
    std::vector<std::string> order_;
};

}  // namespace

TEST_F(BlockedQueue, HigherPriorityStartsFirstAndEqualPrioritiesKeepTheirOrder) {
    addRecording("normal-1");
    addRecording("low", OperationPriority::low);
    addRecording("veryHigh", OperationPriority::veryHigh);
    addRecording("normal-2");
    addRecording("high", OperationPriority::high);
    release();
    queue_.waitUntilAllFinished();
    EXPECT_EQ(order(), (std::vector<std::string>{"veryHigh", "high", "normal-1", "normal-2", "low"}));
}

TEST_F(BlockedQueue, PriorityRaisedWhileQueuedIsHonoured) {
    addRecording("a", OperationPriority::low);
    addRecording("b", OperationPriority::low);
    OperationHandle c = addRecording("c", OperationPriority::low);
    OperationHandle a2 = addRecording("d", OperationPriority::normal);
    // Priorities change after queueing: "c" jumps from third place to first, while "d" drops from
    // normal to below the two low ones. "a" and "b" keep their order, giving c, a, b, d.
    c->setPriority(OperationPriority::veryHigh);
    a2->setPriority(OperationPriority::veryLow);
    EXPECT_EQ(c->priority(), OperationPriority::veryHigh);
    release();
    queue_.waitUntilAllFinished();
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "a", "b", "d"}));
}

TEST_F(BlockedQueue, CancelledQueuedOperationNeverRuns) {
    addRecording("a");
    OperationHandle b = addRecording("b");
    addRecording("c");
    b->cancel();
    EXPECT_TRUE(b->isCancelled());
    EXPECT_TRUE(b->isFinished());  // a cancelled operation that never started counts as finished
    b->waitUntilFinished();
    // Only "a" and "c" count: the cancelled "b" has left the queue, and the running blocker is not
    // a queued operation.
    EXPECT_EQ(queue_.queuedCount(), 2u);
    release();
    queue_.waitUntilAllFinished();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(BlockedQueue, CancelAllStopsQueuedOperationsAndFlagsTheRunningOne) {
    OperationHandle a = addRecording("a");
    OperationHandle b = addRecording("b");
    queue_.cancelAll();
    EXPECT_TRUE(blocker_->isCancelled());
    // Cancelling only sets a flag on a running operation. The blocker does not look at it and goes
    // on waiting for release(), so it is cancelled and running at once.
    EXPECT_EQ(blocker_->state(), Operation::State::running);
    EXPECT_TRUE(a->isFinished());
    EXPECT_TRUE(b->isFinished());
    release();
    queue_.waitUntilAllFinished();
    EXPECT_TRUE(order().empty());
    EXPECT_TRUE(blocker_->isFinished());
    // The queue still runs what is added afterwards.
    addRecording("later");
    queue_.waitUntilAllFinished();
    EXPECT_EQ(order(), std::vector<std::string>{"later"});
}

TEST(OperationQueue, RunningOperationSeesItsCancellationAndStops) {
    OperationQueue queue("Selvarin.scan-readability", 2);
    std::promise<void> started;
    std::atomic<bool> sawCancel{false};
    OperationHandle operation = queue.add([&](const Operation& self) {
        started.set_value();
        while (!self.isCancelled()) std::this_thread::yield();
        sawCancel = true;
    });
    started.get_future().wait();
    EXPECT_EQ(operation->state(), Operation::State::running);
    operation->cancel();
    // The closure uses locals that are declared after the queue and so destroyed before it; this
    // wait ends the closure while they still exist.
    operation->waitUntilFinished();
    EXPECT_TRUE(sawCancel.load());
}

TEST(OperationQueue, WorkersRunOperationsConcurrentlyAndWaitUntilAllFinishedWaitsForAll) {
    constexpr int kWorkers = 4;
    OperationQueue queue("Selvarin.detail-decode", kWorkers);
    // Each of the first kWorkers operations waits until all of them have
    // started: this finishes only if that many run at once.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < kWorkers; ++i) {
        queue.add([&](const Operation&) {
            ++started;
            while (started.load() < kWorkers) std::this_thread::yield();
            ++finished;
        });
    }
    for (int i = 0; i < 200; ++i) queue.add([&](const Operation&) { ++finished; });
    queue.waitUntilAllFinished();
    // The 4 operations that wait for one another plus the 200 short ones queued after them: 204.
    EXPECT_EQ(finished.load(), kWorkers + 200);
    EXPECT_EQ(queue.queuedCount(), 0u);
}

TEST(OperationQueue, DestructorCancelsQueuedOperationsAndWaitsForTheRunningOne) {
    std::atomic<int> ran{0};
    std::promise<void> started;
    std::atomic<bool> runningFinished{false};
    // Handles and flags live outside the inner scope so they can be examined after the queue's
    // destructor has returned.
    OperationHandle running;
    std::vector<OperationHandle> queued;
    {
        OperationQueue queue("Selvarin.decode", 1);
        running = queue.add([&](const Operation& self) {
            started.set_value();
            while (!self.isCancelled()) std::this_thread::yield();
            runningFinished = true;
        });
        // Makes sure the first operation is running when the destructor begins; cancelled while
        // still queued, it would never set runningFinished. It also holds the only worker, so none
        // of the ten queued behind it can start.
        started.get_future().wait();
        for (int i = 0; i < 10; ++i) queued.push_back(queue.add([&](const Operation&) { ++ran; }));
    }
    EXPECT_TRUE(runningFinished.load());
    EXPECT_EQ(ran.load(), 0);
    for (const OperationHandle& operation : queued) EXPECT_TRUE(operation->isFinished());
    // Handles outlive the queue safely.
    queued.front()->setPriority(OperationPriority::high);
    queued.front()->cancel();
}
