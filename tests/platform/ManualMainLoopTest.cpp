/*
 * Checks when a hand-turned main loop runs posted work, in what order, and at which reading of the
 * loop's own clock. Tests post closures that record into local variables captured by reference,
 * then turn the loop with runUntilIdle(), which leaves the clock where it is, or advance(), which
 * moves it forward. Both return the number of items run, so several tests compare that count along
 * with the recorded order. Nothing here sleeps: time passes only when a test advances the loop's
 * clock.
 */
#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using selvarin::platform::Clock;
using selvarin::platform::ManualMainLoop;
using selvarin::platform::WorkItemHandle;

namespace {

// Reads the loop's clock instead of the system's, so tests can compare exact durations.
std::chrono::milliseconds sinceStart(const ManualMainLoop& loop, Clock::TimePoint start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(loop.clock().now() - start);
}

}  // namespace

TEST(ManualMainLoop, NothingRunsUntilTheLoopIsTurned) {
    ManualMainLoop loop;
    std::vector<int> ran;
    loop.post([&] { ran.push_back(1); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(loop.runUntilIdle(), 1u);
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST(ManualMainLoop, RunsPostedWorkInOrderIncludingWorkPostedByWork) {
    ManualMainLoop loop;
    std::vector<std::string> ran;
    loop.post([&] {
        ran.push_back("a");
        // Posted while "a" runs, when "b" is already queued, so it goes to the back of the line.
        // The same runUntilIdle() call still picks it up, hence the count of 3.
        loop.post([&] { ran.push_back("c"); });
    });
    loop.post([&] { ran.push_back("b"); });
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(ManualMainLoop, DelayedItemsRunInTimeOrderAtTheirDueTimes) {
    ManualMainLoop loop;
    const Clock::TimePoint start = loop.clock().now();
    std::vector<std::pair<std::string, std::chrono::milliseconds>> ran;
    auto record = [&](std::string name) {
        // The name is captured by copy because the parameter is gone once record() returns; the
        // other captures refer to the test's locals, which outlive every turn of the loop.
        return [&, name] { ran.emplace_back(name, sinceStart(loop, start)); };
    };
    loop.postAfter(1200ms, record("save"));
    loop.postAfter(400ms, record("draft"));
    loop.postAfter(400ms, record("draft-second"));  // same due time: posting order
    loop.postAfter(500ms, [&] {
        ran.emplace_back("poll", sinceStart(loop, start));
        // Work posted by a delayed item runs before the next delayed item.
        loop.post(record("poll-result"));
    });

    EXPECT_EQ(loop.runUntilIdle(), 0u);
    // Due by 1000 ms are draft, draft-second and poll; poll-result, which poll posts, makes four.
    // "save" needs the further 200 ms. The recorded times show that the clock stands at an item's
    // own due time while it runs, not at the end of the advance.
    EXPECT_EQ(loop.advance(1s), 4u);
    EXPECT_EQ(sinceStart(loop, start), 1000ms);
    EXPECT_EQ(loop.advance(200ms), 1u);

    const std::vector<std::pair<std::string, std::chrono::milliseconds>> expected{
        {"draft", 400ms}, {"draft-second", 400ms}, {"poll", 500ms}, {"poll-result", 500ms}, {"save", 1200ms}};
    EXPECT_EQ(ran, expected);
}

TEST(ManualMainLoop, DelayedItemPostedWhileAdvancingRunsWithinTheSameAdvanceWhenDue) {
    ManualMainLoop loop;
    const Clock::TimePoint start = loop.clock().now();
    std::vector<std::chrono::milliseconds> ran;
    loop.postAfter(100ms, [&] {
        ran.push_back(sinceStart(loop, start));
        loop.postAfter(100ms, [&] { ran.push_back(sinceStart(loop, start)); });
        // Due at 100 + 900 = 1000 ms, past the 500 ms this advance covers, so it stays pending.
        // The item above it is due at 200 ms and still runs.
        loop.postAfter(900ms, [&] { ran.push_back(sinceStart(loop, start)); });
    });
    loop.advance(500ms);
    EXPECT_EQ(ran, (std::vector<std::chrono::milliseconds>{100ms, 200ms}));
    EXPECT_EQ(loop.pendingCount(), 1u);
    EXPECT_EQ(loop.nextDueTime(), start + 1000ms);
}

TEST(ManualMainLoop, CancelledDelayedItemNeverRuns) {
    ManualMainLoop loop;
    bool ran = false;
    WorkItemHandle item = loop.postAfter(1200ms, [&] { ran = true; });
    loop.advance(1s);
    EXPECT_TRUE(item->cancel());
    loop.advance(1s);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(item->isCancelled());
}

TEST(ManualMainLoop, CancelledItemNeverRunsEvenWhenAlreadyDue) {
    ManualMainLoop loop;
    bool ran = false;
    WorkItemHandle item = loop.postAfter(100ms, [&] { ran = true; });
    loop.clock().advance(5s);  // due, but the loop has not turned
    EXPECT_TRUE(item->cancel());
    EXPECT_EQ(loop.runUntilIdle(), 0u);
    EXPECT_FALSE(ran);
}

TEST(ManualMainLoop, CancellingAnItemFromAnEarlierItemDueAtTheSameTimeStopsIt) {
    ManualMainLoop loop;
    bool secondRan = false;
    // Declared ahead of the first closure, which captures the variable by reference and reads it
    // only when run; by then the second postAfter() has filled it.
    WorkItemHandle second;
    loop.postAfter(100ms, [&] { second->cancel(); });
    second = loop.postAfter(100ms, [&] { secondRan = true; });
    loop.advance(100ms);
    EXPECT_FALSE(secondRan);
}

TEST(ManualMainLoop, CancelAfterTheWorkStartedReportsThatItRan) {
    ManualMainLoop loop;
    WorkItemHandle item;
    // Starts as true so that the final false can only come from the closure having run.
    bool cancelFromInside = true;
    item = loop.postAfter(0ms, [&] { cancelFromInside = item->cancel(); });
    loop.runUntilIdle();
    EXPECT_FALSE(cancelFromInside);
    EXPECT_FALSE(item->cancel());
}

TEST(ManualMainLoop, ZeroAndNegativeDelaysRunOnTheNextTurnWithoutMovingTheClock) {
    ManualMainLoop loop;
    const Clock::TimePoint start = loop.clock().now();
    int ran = 0;
    loop.postAfter(0ms, [&] { ++ran; });
    loop.postAfter(-5s, [&] { ++ran; });
    EXPECT_EQ(loop.runUntilIdle(), 2u);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(loop.clock().now(), start);
}

TEST(ManualMainLoop, PostingFromOtherThreadsIsSafeAndWorkRunsOnTheLoopThread) {
    ManualMainLoop loop;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    int ranOnMain = 0;
    int ranElsewhere = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                // Plain int counters are enough: the items run inside advance(), which is called
                // after the posting threads have been joined.
                loop.post([&] { (loop.isMainThread() ? ranOnMain : ranElsewhere)++; });
                if (i % 50 == 0) loop.postAfter(10ms, [&] { (loop.isMainThread() ? ranOnMain : ranElsewhere)++; });
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    loop.advance(10ms);
    // 4 × 500 = 2000 immediate items, plus the delayed ones posted at i = 0, 50, ... 450, which is
    // 10 per thread and 40 in all: 2040.
    EXPECT_EQ(ranOnMain, kThreads * kPerThread + kThreads * (kPerThread / 50));
    EXPECT_EQ(ranElsewhere, 0);
}

TEST(ManualMainLoop, IsMainThreadOnlyOnTheThreadThatCreatedIt) {
    ManualMainLoop loop;
    EXPECT_TRUE(loop.isMainThread());
    bool onOtherThread = true;
    std::thread([&] { onOtherThread = loop.isMainThread(); }).join();
    EXPECT_FALSE(onOtherThread);
}

TEST(ManualMainLoop, WorkLeftWhenTheLoopIsDestroyedNeverRuns) {
    bool ran = false;
    {
        // The inner scope destroys the loop with both items still waiting, while the flag they
        // refer to stays alive for the check.
        ManualMainLoop loop;
        loop.post([&] { ran = true; });
        loop.postAfter(1s, [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}
