/*
 * Drives a prefetch scheduler with lists of photo requests and checks which decode operations it
 * starts, keeps, reprioritises, cancels or drops from its table. Decodes run on the cache's decode
 * queue, while their completion steps wait on a main loop that moves only when a test runs it.
 * Tests use this split to fix the order of events: a Blocker occupies the decode worker so that
 * operations stay queued, and draining the queue without running the loop leaves a completion
 * pending.
 */
#include "imaging/ImagePrefetchScheduler.h"

#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace selvarin::imaging {
namespace {

namespace fs = std::filesystem;
using platform::OperationPriority;
using platform::Uuid;
using Priority = ImagePrefetchPlan::Priority;

// Holds the decode queue's one worker until opened, so that operations stay queued.
class Blocker {
public:
    explicit Blocker(platform::OperationQueue& queue) {
        held_ = queue.add([this](const platform::Operation&) {
            std::unique_lock lock(mutex_);
            started_ = true;
            wake_.notify_all();
            wake_.wait(lock, [this] { return open_; });
        });
        // Returns only once the worker is inside the blocking operation; otherwise a later
        // operation of higher priority could be taken first. The predicate also covers a
        // notification sent before this wait begins.
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return started_; });
    }
    ~Blocker() {
        // Opening comes first: the held operation ends only when open_ is set, so waiting before
        // that would hang.
        open();
        held_->waitUntilFinished();  // the worker is done with this object
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    platform::OperationHandle held_;
    bool started_ = false;
    bool open_ = false;
};

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() {
        access->addRoot(folder.path());
        ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        // Blocker depends on the single worker, as a second one would go on taking operations past
        // it.
        services.physicalMemory = 8ULL << 30;  // one decode at a time
        cache = std::make_unique<ImageCache>(std::move(services));
        scheduler = std::make_unique<ImagePrefetchScheduler>(*cache, loop);
    }
    ~SchedulerTest() override {
        // Releasing the scheduler cancels what it still has queued; the wait then sees out a
        // decode already running while the cache and the photo files still exist.
        scheduler.reset();
        cache->decodeQueue().waitUntilAllFinished();
    }

    // Ids are made on demand up to the photo's number: asking for photo 2 first creates ids 0, 1
    // and 2. Later calls reuse both id and file, so two lists can name the same photo.
    ImagePrefetchScheduler::Request request(int photo, Priority priority) {
        while (static_cast<int>(ids.size()) <= photo) ids.push_back(Uuid::random());
        const fs::path file = folder.path() / ("DSC" + std::to_string(photo) + ".JPG");
        if (!fs::exists(file)) fixtures::writeJpegFixture(file, fixtures::PhotoFixtureOptions{});
        return {ids[static_cast<std::size_t>(photo)], file, priority};
    }
    // Null means the photo has no entry in the table. request() must have been called for this
    // number or a higher one before, since ids is indexed unchecked.
    platform::OperationHandle operation(int photo) const {
        const auto it = scheduler->operations().find(ids[static_cast<std::size_t>(photo)]);
        return it == scheduler->operations().end() ? nullptr : it->second;
    }
    void finishAll() {
        cache->decodeQueue().waitUntilAllFinished();
        // The completion steps reach the loop from the finished decodes, so running it before the
        // wait could miss them.
        loop.runUntilIdle();
    }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::unique_ptr<ImageCache> cache;
    std::unique_ptr<ImagePrefetchScheduler> scheduler;
    std::vector<Uuid> ids;
};

TEST_F(SchedulerTest, theSameListTwiceChangesNothingAndRetainedPhotosStartNoWork) {
    Blocker blocker(cache->decodeQueue());
    const std::vector requests{request(0, Priority::current), request(1, Priority::high), request(2, Priority::retained)};
    scheduler->rebalance(requests, nullptr);
    const auto first = operation(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->priority(), OperationPriority::veryHigh);
    EXPECT_EQ(operation(1)->priority(), OperationPriority::high);
    EXPECT_FALSE(operation(2));
    scheduler->rebalance(requests, nullptr);
    EXPECT_EQ(operation(0), first);
    EXPECT_EQ(scheduler->operations().size(), 2u);
}

TEST_F(SchedulerTest, aWantedOperationKeepsRunningAtItsNewPriority) {
    Blocker blocker(cache->decodeQueue());
    scheduler->rebalance({request(0, Priority::high), request(1, Priority::low)}, nullptr);
    const auto queued = operation(0);
    EXPECT_EQ(operation(1)->priority(), OperationPriority::low);
    scheduler->rebalance({request(1, Priority::retained), request(0, Priority::current)}, nullptr);
    EXPECT_EQ(operation(0), queued);
    EXPECT_EQ(queued->priority(), OperationPriority::veryHigh);
    EXPECT_EQ(operation(1)->priority(), OperationPriority::veryLow);  // existing work goes on, last
}

TEST_F(SchedulerTest, aPhotoDroppedFromTheListIsCancelledAndRemovedAtOnce) {
    Blocker blocker(cache->decodeQueue());
    scheduler->rebalance({request(0, Priority::current), request(1, Priority::high)}, nullptr);
    const auto dropped = operation(1);
    scheduler->rebalance({request(0, Priority::current)}, nullptr);
    EXPECT_TRUE(dropped->isCancelled());
    EXPECT_FALSE(operation(1));
}

TEST_F(SchedulerTest, finishedOperationsLeaveTheTableAndComingBackStartsNewOnes) {
    const std::vector requests{request(0, Priority::current), request(1, Priority::retained)};
    scheduler->rebalance(requests, nullptr);
    finishAll();
    EXPECT_TRUE(scheduler->operations().empty());
    EXPECT_TRUE(cache->cachedPreview(requests[0].url, ImageCache::kDisplayPreviewSize));

    // Back on the page: the current photo gets an operation again (answered from the cache), the retained none.
    scheduler->rebalance({request(1, Priority::retained), request(0, Priority::current)}, nullptr);
    EXPECT_TRUE(operation(0));
    EXPECT_FALSE(operation(1));
    finishAll();
    // Two operations ran for photo 0 but only the first decoded; the retained photo 1 added none.
    EXPECT_EQ(cache->previewDecodeCount(), 1);
}

TEST_F(SchedulerTest, afterCancelAnEmptyListDoesNothingAndThePreviousListStartsAgain) {
    Blocker blocker(cache->decodeQueue());
    const std::vector requests{request(0, Priority::current), request(1, Priority::low), request(2, Priority::retained)};
    scheduler->rebalance(requests, nullptr);
    const auto before = operation(0);
    scheduler->cancel();
    EXPECT_TRUE(before->isCancelled());
    EXPECT_TRUE(scheduler->operations().empty());
    scheduler->rebalance({}, nullptr);
    EXPECT_TRUE(scheduler->operations().empty());
    // This is the same list as before cancel(), so it must not be taken for an unchanged one and
    // skipped.
    scheduler->rebalance(requests, nullptr);
    EXPECT_TRUE(operation(0));
    EXPECT_NE(operation(0), before);
    EXPECT_TRUE(operation(1));
    EXPECT_FALSE(operation(2));
}

TEST_F(SchedulerTest, theCompletionOfAnOldOperationLeavesTheNewOneForItsPhoto) {
    const std::vector requests{request(0, Priority::current)};
    scheduler->rebalance(requests, nullptr);
    cache->decodeQueue().waitUntilAllFinished();  // its completion step waits on the main queue
    scheduler->cancel();
    // Made only after the wait above, which would never return with the worker held. It keeps the
    // new operation from finishing, so only the old completion could remove the entry for this
    // photo id.
    Blocker blocker(cache->decodeQueue());
    scheduler->rebalance(requests, nullptr);
    const auto fresh = operation(0);
    loop.runUntilIdle();  // the old completion step runs now
    EXPECT_EQ(operation(0), fresh);
}

TEST_F(SchedulerTest, releasingTheSchedulerCancelsItsOperations) {
    Blocker blocker(cache->decodeQueue());
    scheduler->rebalance({request(0, Priority::current)}, nullptr);
    const auto queued = operation(0);
    scheduler.reset();
    EXPECT_TRUE(queued->isCancelled());
}

TEST_F(SchedulerTest, operationsHoldTheFolderAccessUntilTheyAreReleased) {
    auto context = std::make_shared<testing::FakeContext>(folder.path());
    const std::weak_ptr<const ResourceContext> weak = context;
    {
        // The inner scope lets the worker go before finishAll(), which would otherwise wait for
        // ever.
        Blocker blocker(cache->decodeQueue());
        scheduler->rebalance({request(0, Priority::current)}, context);
        // With the test's own reference gone, what keeps the context alive is the scheduler or its
        // queued operation.
        context.reset();
        EXPECT_FALSE(weak.expired());
    }
    finishAll();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace selvarin::imaging
