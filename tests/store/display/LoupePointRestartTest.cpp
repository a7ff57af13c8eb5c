// The loupe point across a restart: the live point the user left the loupe
// at is kept in this computer's view position when the view is saved (never
// as the pointer moves) and at quit, without touching the project, and the
// next open of the project on the same home starts the loupe there; a locked
// loupe still shows its locked point.
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace selvarin::testing {
namespace {

class LoupePointAcrossRestarts : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot", 8);
        rig.open(project);
        rig.loop.runUntilIdle();
    }

    // A hover over a photo, delivered to the live loupe a frame later.
    void hover(AppStore& store, NormalizedPoint point) {
        store.loupe().deliverHover(point);
        rig.loop.advance(LoupeDisplay::kHoverDeliveryInterval);
        rig.loop.runUntilIdle();
    }
    // The loupe point the last saved view position of the open project holds.
    static std::optional<NormalizedPoint> keptPoint(const AppStore& store) {
        const auto& resume = store.core().open().localResume;
        if (!resume || !resume->display) return std::nullopt;
        return resume->display->loupePoint;
    }
    // The application quits, and a store started again on the same home opens the project.
    std::unique_ptr<AppStore> restart() {
        EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::quit);
        auto again = std::make_unique<AppStore>(rig.environment());
        AppStoreTestAccess::setStartupRestorePhase(*again, StartupRestorePhase::idle);
        again->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                    ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                    again->core().openRequest().scanRequest, nullptr);
        rig.loop.runUntilIdle();
        return again;
    }

    StoreRig rig;
    ProjectRecord project;
};

TEST_F(LoupePointAcrossRestarts, TheLastLivePointIsKeptAtQuitAndTheLoupeStartsThereAfterARestart) {
    const std::int64_t revision = rig.store.core().project()->revision;
    const ProjectSettings settings = rig.store.core().project()->settings;
    const std::optional<NormalizedPoint> before = keptPoint(rig.store);
    for (const NormalizedPoint point : {NormalizedPoint{0.2, 0.2}, NormalizedPoint{0.25, 0.6}, NormalizedPoint{0.3, 0.7}})
        hover(rig.store, point);
    ASSERT_EQ(rig.store.loupe().liveLoupe().point(), (NormalizedPoint{0.3, 0.7}));
    EXPECT_EQ(keptPoint(rig.store), before) << "no view save as the pointer moves";

    const auto again = restart();
    EXPECT_EQ(keptPoint(rig.store), (NormalizedPoint{0.3, 0.7})) << "the quit saved the live point";
    EXPECT_EQ(rig.store.core().project()->revision, revision) << "the project is not changed";
    EXPECT_EQ(rig.store.core().project()->settings, settings);

    EXPECT_EQ(again->loupe().liveLoupe().point(), (NormalizedPoint{0.3, 0.7}));
    EXPECT_FALSE(again->core().displaySettings().loupeLocked) << "the point comes back as a live point, not a lock";
    EXPECT_EQ(again->core().project()->revision, revision);
}

TEST_F(LoupePointAcrossRestarts, AViewSaveOnTheWayKeepsThePointAndAMovedOffLoupeKeepsNone) {
    hover(rig.store, {0.4, 0.45});
    // Any view change saves the position: a display preference here.
    rig.store.display().updateSettings([](ProjectSettings& s) { s.loupeSize = 260; });
    EXPECT_EQ(keptPoint(rig.store), (NormalizedPoint{0.4, 0.45}));

    // The live point cleared (as another page clears it): the loupe follows none, and a restart shows it so.
    rig.store.loupe().clearLiveLoupePoint();
    const auto again = restart();
    EXPECT_EQ(keptPoint(rig.store), std::nullopt);
    EXPECT_FALSE(again->loupe().liveLoupe().point());
    EXPECT_EQ(again->core().displaySettings().loupeSize, 260);
}

TEST_F(LoupePointAcrossRestarts, ALockedPointStillWinsOverTheLivePoint) {
    hover(rig.store, {0.6, 0.3});
    rig.store.display().setLoupeLocked(true);
    ASSERT_EQ(rig.store.core().displaySettings().loupePoint, (NormalizedPoint{0.6, 0.3}));
    hover(rig.store, {0.1, 0.9});  // the pointer moves on; the lock holds the loupe where it was

    const auto again = restart();
    EXPECT_TRUE(again->core().displaySettings().loupeLocked);
    EXPECT_EQ(again->core().displaySettings().loupePoint, (NormalizedPoint{0.6, 0.3}));
    EXPECT_FALSE(again->loupe().liveLoupe().point()) << "a locked loupe starts at nothing else";

    // Unlocked again, the loupe keeps the live point from then on.
    again->display().setLoupeLocked(false);
    hover(*again, {0.7, 0.2});
    again->core().persistLocalViewResume();
    EXPECT_EQ(keptPoint(*again), (NormalizedPoint{0.7, 0.2}));
}

}  // namespace
}  // namespace selvarin::testing
