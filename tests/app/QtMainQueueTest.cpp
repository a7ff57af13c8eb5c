/*
 * Checks that work given to the main queue runs later on the Qt event loop, on the main thread and
 * in the order or delay asked for, and does not run once it is cancelled or its queue is
 * destroyed. The tests queue their work before any loop runs, then run a local loop that one last
 * item quits. What ran is recorded in local variables and compared after the loop has returned.
 */
#include "app/QtMainQueue.h"

#include "support/HangGuard.h"
#include "support/QtTestApplication.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using selvarin::app::QtMainQueue;
using selvarin::platform::WorkItemHandle;

namespace {

class QtMainQueueTest : public selvarin::testing::QtTest {
protected:
    // Runs the event loop until posted work quits it. A test whose work
    // never comes fails at the hang guard instead of hanging.
    void runUntilQuit(QEventLoop& loop) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
            // Recording a failure does not leave the loop, so the guard has to quit it as well.
            ADD_FAILURE() << "the event loop was never asked to quit";
            loop.quit();
        });
        guard.start(std::chrono::milliseconds(selvarin::testing::kHangGuard));
        loop.exec();
    }
};

}  // namespace

TEST_F(QtMainQueueTest, PostedWorkRunsOnTheEventLoopInOrder) {
    QtMainQueue queue;
    QEventLoop loop;
    std::vector<std::string> ran;
    queue.post([&] { ran.push_back("first"); });
    queue.post([&] {
        ran.push_back("second");
        // Posted from inside running work: it has to wait its turn and still run in the same loop,
        // which only this item ends.
        queue.post([&] {
            ran.push_back("third");
            loop.quit();
        });
    });
    EXPECT_TRUE(ran.empty());  // nothing runs until the loop does
    runUntilQuit(loop);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(QtMainQueueTest, DelayedWorkRunsInDelayOrderAndACancelledItemNeverRuns) {
    QtMainQueue queue;
    QEventLoop loop;
    std::vector<std::string> ran;
    // Queued first but due last, so the 20 ms item would have shown up before the loop quits. Its
    // handle is dropped at once, which does not cancel it.
    queue.postAfter(60ms, [&] {
        ran.push_back("late");
        loop.quit();
    });
    WorkItemHandle cancelled = queue.postAfter(20ms, [&] { ran.push_back("cancelled"); });
    queue.postAfter(5ms, [&] { ran.push_back("early"); });
    // Already due, yet still cancellable, because no loop has run since it was queued.
    WorkItemHandle cancelledWhenDue = queue.postAfter(0ms, [&] { ran.push_back("cancelled-when-due"); });
    EXPECT_TRUE(cancelled->cancel());
    EXPECT_TRUE(cancelledWhenDue->cancel());
    runUntilQuit(loop);
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "late"}));
}

TEST_F(QtMainQueueTest, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    QtMainQueue queue;
    QEventLoop loop;
    std::atomic<int> onMain{0};
    std::atomic<int> elsewhere{0};
    EXPECT_TRUE(queue.isMainThread());
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        // Together with the delayed item below this makes 100 + 1 = 101 runs, all expected on the
        // main thread.
        for (int i = 0; i < 100; ++i) queue.post([&] { (queue.isMainThread() ? onMain : elsewhere)++; });
        queue.postAfter(10ms, [&] {
            (queue.isMainThread() ? onMain : elsewhere)++;
            loop.quit();
        });
    });
    // Joined before the loop starts, so everything is queued by then and the worker no longer uses
    // the queue.
    worker.join();
    runUntilQuit(loop);
    EXPECT_EQ(onMain.load(), 101);
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST_F(QtMainQueueTest, WorkPendingWhenTheQueueIsDestroyedNeverRuns) {
    bool ran = false;
    {
        QtMainQueue queue;
        queue.post([&] { ran = true; });
        queue.postAfter(0ms, [&] { ran = true; });
    }
    // The loop ends once a timer started after the queue's, and an event
    // posted after that timer fired, have run: by then the queue's work
    // would have run too.
    QEventLoop loop;
    QTimer::singleShot(0, Qt::PreciseTimer, &loop,
                       [&] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    runUntilQuit(loop);
    EXPECT_FALSE(ran);
}
