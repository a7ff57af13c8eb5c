// The thread hops of the transfer actions: work off the main thread, its
// value or error back on it, progress coalesced to the newest report, and
// nothing delivered once the owner is gone.
#include "storage/backup/TransferSteps.h"

#include "storage/backup/TransferFakes.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace selvarin {
namespace {

struct StepsScene {
    platform::ManualMainLoop loop;
    testing::SteppedWorker worker;
    std::optional<TransferSteps> steps{std::in_place, loop, worker};
};

TEST(TransferSteps, RunsTheWorkOffTheMainThreadAndHandsItsValueBackOnIt) {
    StepsScene scene;
    std::thread::id workedOn;
    std::optional<int> received;
    bool receivedOnMain = false;
    scene.steps->run(
        [&] {
            workedOn = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            received = value;
            receivedOnMain = scene.loop.isMainThread();
        },
        [](const std::exception_ptr&) { ADD_FAILURE() << "failed"; });

    EXPECT_FALSE(received);
    testing::settle(scene.loop, scene.worker);
    EXPECT_EQ(received, 42);
    EXPECT_TRUE(receivedOnMain);
    EXPECT_NE(workedOn, std::this_thread::get_id());
}

TEST(TransferSteps, HandsWhatTheWorkThrewToTheFailureOnTheMainThread) {
    StepsScene scene;
    std::string message;
    bool doneCalled = false;
    scene.steps->run([]() -> int { throw std::runtime_error("disk gone"); }, [&](int) { doneCalled = true; },
                     [&](const std::exception_ptr& error) {
                         EXPECT_TRUE(scene.loop.isMainThread());
                         message = describeError(error);
                     });
    testing::settle(scene.loop, scene.worker);
    EXPECT_EQ(message, "disk gone");
    EXPECT_FALSE(doneCalled);
}

TEST(TransferSteps, RunsWorkWithoutAValue) {
    StepsScene scene;
    int ran = 0;
    bool done = false;
    scene.steps->run([&] { ++ran; }, [&] { done = true; }, [](const std::exception_ptr&) { ADD_FAILURE(); });
    testing::settle(scene.loop, scene.worker);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(done);
}

TEST(TransferSteps, DropsOutcomesAndAnswersOnceTheOwnerIsGone) {
    StepsScene scene;
    bool delivered = false;
    scene.steps->run([] { return 1; }, [&](int) { delivered = true; }, [&](const std::exception_ptr&) { delivered = true; });
    auto answer = scene.steps->guarded([&](bool) { delivered = true; });
    scene.steps.reset();
    testing::settle(scene.loop, scene.worker);
    answer(true);
    EXPECT_FALSE(delivered);
}

TEST(TransferSteps, ShowsTheNewestProgressOnTheMainThreadWithoutFloodingIt) {
    StepsScene scene;
    std::vector<StateMigration::Progress> shown;
    auto sink = scene.steps->progress([&](const StateMigration::Progress& p) {
        EXPECT_TRUE(scene.loop.isMainThread());
        shown.push_back(p);
    });
    scene.steps->run(
        [sink] {
            for (std::size_t i = 1; i <= 1000; ++i) sink(StateMigration::Progress{StateMigration::Progress::Step::writing, i, 1000});
        },
        [] {}, [](const std::exception_ptr&) { ADD_FAILURE(); });
    testing::settle(scene.loop, scene.worker);

    // The worker finished before the loop turned: one report waited, the last.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().done, 1000u);
}

TEST(TransferSteps, ShowsEachReportThatTheMainThreadTookInTurn) {
    StepsScene scene;
    std::vector<std::size_t> shown;
    auto sink = scene.steps->progress([&](const StateMigration::Progress& p) { shown.push_back(p.done); });
    for (std::size_t i = 1; i <= 3; ++i) {
        sink(StateMigration::Progress{StateMigration::Progress::Step::reading, i, 3});
        sink(StateMigration::Progress{StateMigration::Progress::Step::reading, i, 3});
        scene.loop.runUntilIdle();
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2, 3}));
}

TEST(QueueTransferWorker, RunsItsWorkInOrderOnOneThreadOfItsOwn) {
    QueueTransferWorker worker;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> finished;
    for (int i = 0; i < 3; ++i) {
        worker.run([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    worker.run([&] { finished.set_value(); });
    finished.get_future().wait();

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[0], threads[2]);
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace selvarin
