// The workspace's seams over a real store and shell session: the models'
// actions land in the store's records.
#include "workspace/comparison/StoreWorkspaceSeams.h"

#include "workspace/loupe/LoupeStoreFixture.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

struct RecordingWindow final : WorkspaceWindowSeam {
    int settings = 0;
    void showSettings() override { ++settings; }
    std::vector<std::string> availableScreens() const override { return {}; }
    void showLoupeOnScreen(std::size_t) override {}
    void stopLoupeDisplay() override {}
};

class StoreSeamsFixture : public testing::LoupeStoreFixture {
public:
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(), nullptr, rig.loop};
    RecordingWindow window;
    StoreWorkspaceSeams adapter{rig.store.display(), rig.store.commands(), session, window};
    WorkspaceSeams seams = adapter.seams();
    const platform::Uuid& asset(std::size_t slot) const { return slots().at(slot).assetID; }
    std::int64_t turns(std::size_t slot) const { return rig.store.display().displayRotationSteps(asset(slot)); }
};

TEST_F(StoreSeamsFixture, TileRotationMenuTurnsTheStoredDisplayRotationOnly) {
    testing::SettableSeams loupeShot;
    PhotoGridModel grid(rig.store.core(), rig.store.navigation(), rig.store.comparison(), rig.store.decisions(),
                        rig.store.display(), rig.store.inspection(), loupeShot, seams);
    const std::vector<PhotoTile> tiles = grid.tiles();
    ASSERT_FALSE(tiles.empty());
    const std::vector<TileMenuItem>& menu = tiles.front().rotationMenu;
    const auto right = std::find_if(menu.begin(), menu.end(),
                                    [](const TileMenuItem& i) { return i.title == "この写真を右へ90°"; });
    ASSERT_NE(right, menu.end());
    grid.rotate(*right);
    EXPECT_EQ(turns(0), 1);
    EXPECT_EQ(turns(1), 0);
    // The counter-clockwise turn of the same photo through the seam comes back to upright.
    seams.display.rotateDisplay({asset(0)}, false);
    EXPECT_EQ(turns(0), 0);

    // A selection of two shown photos is what a selected photo's menu turns.
    rig.store.display().setDisplayRotationSelection({asset(0), asset(1)});
    EXPECT_EQ(seams.display.displayRotationSelection(), (std::set<platform::Uuid>{asset(0), asset(1)}));
    const std::vector<platform::Uuid> targets = seams.display.displayRotationTargets(asset(1));
    EXPECT_EQ(std::set<platform::Uuid>(targets.begin(), targets.end()),
              (std::set<platform::Uuid>{asset(0), asset(1)}));
    seams.display.rotateDisplay(targets, true);
    EXPECT_EQ(turns(0), 1);
    EXPECT_EQ(turns(1), 1);
}

TEST_F(StoreSeamsFixture, OverlayExposureAndKeyTextsAreTheStores) {
    EXPECT_EQ(seams.display.photoInfoOverlayMode(), rig.store.display().state().photoInfoOverlayMode);
    const PhotoInfoOverlayMode before = rig.store.display().state().photoInfoOverlayMode;
    seams.display.cyclePhotoInfoOverlay();
    EXPECT_NE(rig.store.display().state().photoInfoOverlayMode, before);
    EXPECT_EQ(seams.display.photoInfoOverlayMode(), rig.store.display().state().photoInfoOverlayMode);
    seams.display.setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner::bottomRight);
    EXPECT_EQ(rig.store.core().displaySettings().photoInfoOverlayCorner, PhotoInfoOverlayCorner::bottomRight);

    seams.display.commitExposure(1.5);
    EXPECT_DOUBLE_EQ(rig.store.display().displayedExposure(), 1.5);
    EXPECT_DOUBLE_EQ(seams.display.displayedExposure(), 1.5);
    seams.display.setExposureAppliesToAllGroups(true);
    EXPECT_TRUE(rig.store.core().displaySettings().applyExposureToAllGroups);

    for (const CullingShortcutAction action : {CullingShortcutAction::pick, CullingShortcutAction::reject})
        EXPECT_EQ(seams.display.cullingShortcutHint(action), rig.store.commands().cullingShortcutHint(action));
    EXPECT_EQ(seams.display.focusShortcut(), rig.store.commands().focusShortcut());
}

TEST_F(StoreSeamsFixture, FocusModeIsTheStoresFlag) {
    EXPECT_FALSE(seams.workflow.focusMode());
    seams.workflow.toggleFocusMode();
    EXPECT_TRUE(rig.store.commands().state().focusMode);
    EXPECT_TRUE(seams.workflow.focusMode());
    // The key router's Escape clears the same flag the workspace reads.
    rig.store.commands().workflowCommand("escape");
    EXPECT_FALSE(seams.workflow.focusMode());
    seams.workflow.toggleFocusMode();
    seams.workflow.toggleFocusMode();
    EXPECT_FALSE(rig.store.commands().state().focusMode);
}

TEST_F(StoreSeamsFixture, HeaderFollowsTheSessionsHintsAndOpensTheSettingsOfTheWindow) {
    WorkspaceLayoutModel layout(rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.images(),
                                seams.interface, rig.loop);
    WorkspaceControls controls(WorkspaceSlices::of(rig.store), layout, seams);
    ASSERT_TRUE(controls.keyLine().has_value());
    EXPECT_NE(controls.keyLine()->find(rig.store.commands().cullingShortcutHint(CullingShortcutAction::pick)),
              std::string::npos);
    session.setShowsShortcutHints(false);
    EXPECT_FALSE(seams.interface.showsShortcutHints());
    EXPECT_FALSE(controls.keyLine().has_value());
    EXPECT_FALSE(controls.modeLine().has_value());
    session.setSimpleInterface(true);
    EXPECT_TRUE(seams.interface.simpleInterface());
    EXPECT_TRUE(layout.rows().simpleSelectionBar);
    controls.openSettings();
    EXPECT_EQ(window.settings, 1);
}

TEST_F(StoreSeamsFixture, TheKeyboardGuidesSwitchIsTheSessionsKeyHints) {
    WorkspaceLayoutModel layout(rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.images(),
                                seams.interface, rig.loop);
    WorkspaceControls controls(WorkspaceSlices::of(rig.store), layout, seams);
    ASSERT_TRUE(session.state().showsShortcutHints);
    controls.setShowsShortcutHints(false);
    EXPECT_FALSE(session.state().showsShortcutHints);
    EXPECT_FALSE(controls.guideHintToggle().on);
    EXPECT_FALSE(controls.keyLine().has_value());
    controls.setShowsShortcutHints(true);
    EXPECT_TRUE(session.state().showsShortcutHints);
}

TEST_F(StoreSeamsFixture, WorkflowCommandIsTheKeysCommand) {
    const PhotoInfoOverlayMode before = rig.store.display().state().photoInfoOverlayMode;
    seams.workflow.workflowCommand("i");
    EXPECT_NE(rig.store.display().state().photoInfoOverlayMode, before);
}

}  // namespace
}  // namespace selvarin
