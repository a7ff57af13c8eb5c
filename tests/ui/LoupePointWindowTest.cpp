// The real application started twice over one home folder, offscreen: the
// loupe left at a point when the application quit starts there again when
// the last project comes back at the next launch, with the project itself
// unchanged. Screenshot of the restored workspace.
#include "ui/AppWindowRig.h"

#include "support/ShootPhotos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

using WindowRig = selvarin::testing::AppWindowRig;
using selvarin::NormalizedPoint;
using selvarin::testing::TempFolder;

TEST(LoupePointWindow, TheLoupeStartsWhereItWasLeftAfterARestart) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = selvarin::testing::writeThreePhotoShoot(photos.path(), "運動会", "2024:10:12 09:30:00");
    const NormalizedPoint left{0.3, 0.7};
    std::optional<std::int64_t> revision;
    {
        WindowRig first(home.path());
        first.closeSheets();
        first.store().opening().openChosenFolder(shoot);
        ASSERT_TRUE(first.settle([&] {
            return !first.store().core().openRequest().isOpeningProject && first.store().core().project() &&
                   !first.store().core().presentation().presentation.slots.empty();
        }));
        first.closeSheets();
        // The pointer moves over a photo; its last point reaches the live loupe a frame later.
        first.store().loupe().deliverHover({0.5, 0.5});
        first.store().loupe().deliverHover(left);
        ASSERT_TRUE(first.settle([&] { return first.store().loupe().liveLoupe().point() == left; }));
        revision = first.store().core().project()->revision;
        ASSERT_TRUE(first.app.quit());
    }

    WindowRig rig(home.path());  // waits for the launch's restore to end
    ASSERT_TRUE(rig.store().core().project()) << rig.store().opening().state().startupRestoreMessage;
    EXPECT_EQ(rig.store().core().project()->revision, revision) << "the project was not changed for it";
    EXPECT_FALSE(rig.store().core().displaySettings().loupeLocked);
    EXPECT_EQ(rig.store().loupe().liveLoupe().point(), left);
    rig.closeSheets();
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().presentation().presentation.slots.empty(); }));
    rig.screenshot("loupe-point-restored");
}

}  // namespace
