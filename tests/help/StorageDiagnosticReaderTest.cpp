/*
 * Drives a reader of storage rows through refreshes, cancellation, abandonment and its own
 * destruction, with no real thread or disk. The fixture queues background work instead of running
 * it, so a refresh stays pending until runBackground takes the oldest item, lets it probe and
 * drains the main loop, where the result arrives. The tests vary what happens between the call to
 * refresh and that step. The clock, the probe count and the queue are fixture fields that the
 * services reach through the fixture, so a test can change or inspect them after a reader exists.
 */
#include "help/StorageDiagnosticReader.h"

#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace selvarin {
namespace {

// The background runner holds its work until the test runs it; the probe
// answers with the request's id and a number counting the probes.
class ReaderRig : public ::testing::Test {
protected:
    ReaderRig() {
        services.mainQueue = &loop;
        services.background = [this](platform::Work work) { background.push_back(std::move(work)); };
        services.probe = [this](const StorageDiagnosticRequest& request) {
            // Counting comes before the detail is written, so the first probe answers "probe 1"
            // and the number tells in which order requests were probed.
            ++probes;
            StorageDiagnosticRow row;
            row.id = request.id;
            row.title = request.title;
            row.detail = "probe " + std::to_string(probes);
            return row;
        };
        // Reads the field at the moment of the call, so a test can move the clock after the reader
        // is made.
        services.now = [this] { return now; };
    }

    static std::vector<StorageDiagnosticRequest> requests(std::initializer_list<const char*> ids) {
        std::vector<StorageDiagnosticRequest> out;
        // The id doubles as the title; folder, notice and lease stay empty because the rig's probe
        // reads neither of them.
        for (const char* id : ids) out.push_back({id, id, std::nullopt, std::nullopt, nullptr});
        return out;
    }
    // Runs the oldest background work, then the main loop.
    void runBackground() {
        // A failed assertion here leaves this helper but not the calling test, whose later checks
        // still run.
        ASSERT_FALSE(background.empty());
        platform::Work work = std::move(background.front());
        // The item leaves the queue before it runs, so work that queues more work finds the deque
        // in order.
        background.pop_front();
        work();
        loop.runUntilIdle();
    }
    static std::vector<std::string> ids(const std::vector<StorageDiagnosticRow>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.id + ":" + row.detail);
        return out;
    }

    platform::ManualMainLoop loop;
    std::deque<platform::Work> background;
    int probes = 0;
    platform::Date now = platform::Date::fromSecondsSince1970(1700000000);
    StorageDiagnosticReader::Services services;
};

TEST_F(ReaderRig, StartsIdleWithTheRowsItWasMadeWith) {
    StorageDiagnosticRow given;
    given.id = "local";
    StorageDiagnosticReader reader(services, {given}, now);
    EXPECT_FALSE(reader.isLoading());
    EXPECT_EQ(reader.rows(), std::vector<StorageDiagnosticRow>{given});
    EXPECT_EQ(reader.checkedAt(), now);
    // Two readers made from the same services still differ in generation, so a generation cannot
    // be a count that starts alike in each reader.
    EXPECT_FALSE(StorageDiagnosticReader(services).generation() == reader.generation());
}

TEST_F(ReaderRig, ARefreshClearsTheRowsThenPublishesThemWithTheTime) {
    StorageDiagnosticReader reader(services, {StorageDiagnosticRow{}}, now);
    int changes = 0;
    reader.setChangeHandler([&] { ++changes; });
    const auto before = reader.generation();
    const auto refresh = reader.refresh(requests({"local", "portable"}));
    EXPECT_TRUE(reader.isLoading());
    EXPECT_TRUE(reader.rows().empty());
    EXPECT_EQ(reader.checkedAt(), std::nullopt);
    EXPECT_FALSE(reader.generation() == before);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(probes, 0) << "nothing is probed on the main thread";

    // The clock moves between the request and the probing, so the time checked below must be taken
    // when the result is made or published, not when refresh was called.
    now = now.addingSeconds(5);
    runBackground();
    EXPECT_FALSE(reader.isLoading());
    EXPECT_EQ(ids(reader.rows()), (std::vector<std::string>{"local:probe 1", "portable:probe 2"}));
    EXPECT_EQ(reader.checkedAt(), now);
    EXPECT_TRUE(refresh->isFinished());
    // One change for the clearing and one for the publishing: the two rows arrive together.
    EXPECT_EQ(changes, 2);
}

TEST_F(ReaderRig, OnlyTheFirstTwoRequestsAreProbed) {
    StorageDiagnosticReader reader(services);
    // The returned handle is dropped at once and the work still runs, so letting go of a handle
    // does not cancel its refresh.
    reader.refresh(requests({"a", "b", "c"}));
    runBackground();
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(ids(reader.rows()), (std::vector<std::string>{"a:probe 1", "b:probe 2"}));
}

TEST_F(ReaderRig, OnlyTheNewestOfTwoRefreshesIsEverPublished) {
    StorageDiagnosticReader reader(services);
    const auto first = reader.refresh(requests({"first"}));
    const auto second = reader.refresh(requests({"second"}));
    runBackground();  // the first one's result comes back while the second runs
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(reader.isLoading());
    EXPECT_TRUE(reader.rows().empty());
    runBackground();
    EXPECT_FALSE(reader.isLoading());
    // The superseded refresh used up probe 1, so the surviving row carries probe 2.
    EXPECT_EQ(ids(reader.rows()), std::vector<std::string>{"second:probe 2"});
}

TEST_F(ReaderRig, ACancelledRefreshPublishesNothing) {
    StorageDiagnosticReader reader(services);
    const auto refresh = reader.refresh(requests({"local"}));
    refresh->cancel();
    runBackground();
    EXPECT_EQ(probes, 1) << "the probes still run to their end";
    EXPECT_TRUE(refresh->isFinished());
    // Cancelling the handle does not end the reader's loading state, and the rows cleared by
    // refresh stay empty; abandon, tested next, is what ends loading.
    EXPECT_TRUE(reader.isLoading());
    EXPECT_TRUE(reader.rows().empty());
    EXPECT_EQ(reader.checkedAt(), std::nullopt);
}

TEST_F(ReaderRig, AnAbandonedRefreshLeavesTheReaderNotLoadingAndItsRowsUnchanged) {
    StorageDiagnosticReader reader(services);
    reader.refresh(requests({"local"}));
    runBackground();
    const auto published = reader.rows();
    reader.refresh(requests({"again"}));
    reader.abandon();
    EXPECT_FALSE(reader.isLoading());
    runBackground();
    EXPECT_FALSE(reader.isLoading());
    // The rows were cleared when the second refresh began, so unchanged means still empty here:
    // abandon does not bring the published rows back.
    EXPECT_TRUE(reader.rows().empty()) << "the late result is dropped";
    EXPECT_EQ(reader.checkedAt(), std::nullopt);
    EXPECT_NE(ids(published), ids(reader.rows()));
}

TEST_F(ReaderRig, AResultArrivingAfterTheReaderIsGoneFindsNothing) {
    std::shared_ptr<StorageDiagnosticReader::Refresh> refresh;
    {
        StorageDiagnosticReader reader(services);
        refresh = reader.refresh(requests({"local"}));
    }
    runBackground();
    EXPECT_TRUE(refresh->isFinished());
}

// A main queue that counts what reaches it.
class CountingQueue final : public platform::MainQueue {
public:
    explicit CountingQueue(platform::MainQueue& inner) : inner_(inner) {}
    void post(platform::Work work) override {
        ++posts;
        inner_.post(std::move(work));
    }
    platform::WorkItemHandle postAfter(platform::Clock::Duration delay, platform::Work work) override {
        ++posts;
        // Delayed work is counted when it is scheduled, not when it falls due.
        return inner_.postAfter(delay, std::move(work));
    }
    bool isMainThread() const override { return inner_.isMainThread(); }
    int posts = 0;

private:
    platform::MainQueue& inner_;
};

// A probe still running when the reader goes (a slow disk at quit, with the
// main queue going next) posts nothing: its way back went with the reader.
TEST_F(ReaderRig, AProbeStillRunningWhenTheReaderGoesPostsNothingToTheMainQueue) {
    CountingQueue counting(loop);
    services.mainQueue = &counting;
    std::shared_ptr<StorageDiagnosticReader::Refresh> refresh;
    {
        StorageDiagnosticReader reader(services);
        refresh = reader.refresh(requests({"local"}));
    }
    // Taken after the reader is gone, so posts made by refresh or by the destruction itself are
    // not held against the late probe.
    const int before = counting.posts;
    runBackground();
    EXPECT_EQ(counting.posts, before) << "the result was posted into the queue after the reader had gone";
    EXPECT_TRUE(refresh->isFinished());
    EXPECT_EQ(probes, 1) << "the probe still runs to its end";
}

TEST_F(ReaderRig, TheLeaseOfARequestLastsUntilItsProbeHasRun) {
    StorageDiagnosticReader reader(services);
    auto lease = ProjectAccessLease::make("/tmp", false);
    std::weak_ptr<ProjectAccessLease> watched = lease;
    std::vector<StorageDiagnosticRequest> list = requests({"external"});
    // Moved, not copied: the list must hold the one strong reference, or the lease would outlive
    // the probe and the last check would fail.
    list[0].lease = std::move(lease);
    bool leaseHeldWhileProbed = false;
    services.probe = [&](const StorageDiagnosticRequest& request) {
        leaseHeldWhileProbed = !watched.expired() && request.lease != nullptr;
        return StorageDiagnosticRow{};
    };
    StorageDiagnosticReader leased(services);
    leased.refresh(std::move(list));
    EXPECT_FALSE(watched.expired());
    runBackground();
    EXPECT_TRUE(leaseHeldWhileProbed);
    // The lease goes with the finished work although the reader itself is still alive.
    EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace selvarin
