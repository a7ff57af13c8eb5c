/*
 * Checks that the test's own thread counts as the main thread and a worker does not, and that an
 * assertion made on a worker ends the process with a message naming the caller.
 */
#include "platform/MainThread.h"

#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <thread>

using selvarin::platform::assertMainThread;
using selvarin::platform::isMainThread;
using selvarin::platform::ManualMainLoop;

TEST(MainThread, TheTestThreadIsTheMainThread) {
    EXPECT_TRUE(isMainThread());
    assertMainThread("AppStore::keep");  // returns
    // Starts as true, so the check passes only if the worker wrote false; join() completes that
    // write before the read.
    bool onWorker = true;
    std::thread([&] { onWorker = isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(MainThreadDeathTest, AssertingOffTheMainThreadAbortsNamingTheCaller) {
    // This style runs the test binary afresh for the dying statement, which suits code that starts
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { assertMainThread("AppStore::keep"); }).join(),
                 "AppStore::keep must run on the main thread");
}

TEST(MainThreadDeathTest, MainQueueAssertionAbortsOffItsThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ManualMainLoop loop;
            std::thread([&] { loop.assertMainThread("commitProjectDomainMutation"); }).join();
        },
        "commitProjectDomainMutation must run on the main thread");
}
