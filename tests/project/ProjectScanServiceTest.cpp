/*
 * Runs the scan service and checks what reaches its callbacks. A test starts scanNewProject() or
 * regroup(), then turns the main loop by hand until the callback has stored its outcome, since the
 * work runs on other threads and the answer is delivered through the loop. A cancelled or failed
 * outcome must come without a project. The callbacks write to locals by reference, so a test must
 * not return before they have run.
 */
#include "project/ProjectScanService.h"

#include "platform/ManualMainLoop.h"
#include "platform/MainThread.h"
#include "project/ScanTestSupport.h"
#include "storage/failures/AccessFailure.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

// Turns the loop until `done` holds; the work runs on other threads meanwhile.
template <class Done>
void turnUntil(platform::ManualMainLoop& loop, Done done) {
    // done is tested on the thread that turns the loop, which is also where the callbacks run, so
    // the plain locals they set need no lock. The short sleep leaves the workers time between
    // turns.
    while (!done()) {
        loop.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

fixtures::PhotoFixtureOptions shot(int second) {
    fixtures::PhotoFixtureOptions p;
    p.width = 40;
    p.height = 30;
    p.pattern = fixtures::FixturePattern::gradient;
    // Adding 10 keeps two digits in the seconds field: shot(0) is taken at 10:00:10 and shot(12)
    // at 10:00:22.
    p.dateTimeOriginal = "2024:06:15 10:00:" + std::to_string(10 + second);
    p.subSecTimeOriginal = "100";
    return p;
}

TEST(ProjectScanService, ScansOffTheMainThreadAndAnswersOnIt) {
    testing::ScanRig rig;
    // i / 3 * 10 + i % 3 gives the seconds 0, 1, 2, 10, 11, 12: two bursts of three with 8 seconds
    // between them, hence the two groups below.
    for (int i = 0; i < 6; ++i) fixtures::writeJpegFixture(rig.root / ("P" + std::to_string(i) + ".jpg"), shot(i / 3 * 10 + i % 3));
    platform::ManualMainLoop loop;
    ProjectScanService service(rig.services, loop);

    std::optional<ProjectScanService::NewProjectOutcome> outcome;
    bool onMain = false;
    service.scanNewProject(rig.root, std::make_shared<ProjectScanCancellation>(), [&](auto result) {
        onMain = platform::isMainThread();
        outcome = std::move(result);
    });
    turnUntil(loop, [&] { return outcome.has_value(); });
    EXPECT_TRUE(onMain);
    ASSERT_FALSE(outcome->error);
    EXPECT_FALSE(outcome->cancelled);
    ASSERT_TRUE(outcome->summary.has_value());
    EXPECT_EQ(outcome->summary->imageFiles.size(), 6u);
    ASSERT_TRUE(outcome->project.has_value());
    EXPECT_EQ(outcome->project->assets.size(), 6u);
    EXPECT_EQ(outcome->project->groups.size(), 2u);

    // A regroup with a wider window, also away from the main thread (the grouping refuses it).
    std::optional<ProjectScanService::RegroupOutcome> regrouped;
    // The 8 second gap fits the 30 second window, and with both splits off the two bursts become
    // one group.
    service.regroup(outcome->project->assets, rig.root, {30, false, false}, std::make_shared<ProjectScanCancellation>(),
                    [&](auto result) { regrouped = std::move(result); });
    turnUntil(loop, [&] { return regrouped.has_value(); });
    EXPECT_FALSE(regrouped->cancelled);
    ASSERT_EQ(regrouped->groups.size(), 1u);
    ASSERT_EQ(regrouped->assets.size(), 6u);
    for (const auto& a : regrouped->assets) EXPECT_EQ(a.groupID, regrouped->groups[0].id);
}

TEST(ProjectScanService, ACancelledScanReportsOnlyTheCancellation) {
    testing::ScanRig rig;
    for (int i = 0; i < 4; ++i) fixtures::writeJpegFixture(rig.root / ("P" + std::to_string(i) + ".jpg"), shot(i));
    platform::ManualMainLoop loop;
    ProjectScanService service(rig.services, loop);
    auto cancellation = std::make_shared<ProjectScanCancellation>();
    // Cancels from inside a file read, so the scan is already under way when it is stopped.
    rig.access.onRead = [&](const fs::path&) { cancellation->cancel(); };

    std::optional<ProjectScanService::NewProjectOutcome> outcome;
    service.scanNewProject(rig.root, cancellation, [&](auto result) { outcome = std::move(result); });
    turnUntil(loop, [&] { return outcome.has_value(); });
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_FALSE(outcome->error);
    EXPECT_FALSE(outcome->summary.has_value());
    EXPECT_FALSE(outcome->project.has_value());

    std::optional<ProjectScanService::RegroupOutcome> regrouped;
    auto stopped = std::make_shared<ProjectScanCancellation>();
    stopped->cancel();
    // Even a token cancelled beforehand gets its callback. The asset passed in does not come back,
    // so a caller has to keep its own list.
    service.regroup({AssetRecord{}}, rig.root, {}, stopped, [&](auto result) { regrouped = std::move(result); });
    turnUntil(loop, [&] { return regrouped.has_value(); });
    EXPECT_TRUE(regrouped->cancelled);
    EXPECT_TRUE(regrouped->groups.empty());
    EXPECT_TRUE(regrouped->assets.empty());
}

TEST(ProjectScanService, AFolderNoOpenFolderCoversIsAFailure) {
    testing::ScanRig rig;
    testing::FolderAccess elsewhere(rig.temp.path() / "other");
    ScanServices services = rig.services;
    services.access = &elsewhere;
    platform::ManualMainLoop loop;
    ProjectScanService service(services, loop);
    std::optional<ProjectScanService::NewProjectOutcome> outcome;
    service.scanNewProject(rig.root, std::make_shared<ProjectScanCancellation>(), [&](auto result) { outcome = std::move(result); });
    turnUntil(loop, [&] { return outcome.has_value(); });
    ASSERT_TRUE(outcome->error);
    // The failure is delivered as an exception_ptr, so its type shows only when it is rethrown.
    EXPECT_THROW(std::rethrow_exception(outcome->error), AccessFailure);
    EXPECT_FALSE(outcome->cancelled);
    EXPECT_FALSE(outcome->project.has_value());
}

}  // namespace
}  // namespace selvarin
