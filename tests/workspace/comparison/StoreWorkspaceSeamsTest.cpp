// The workspace's models over a real store and shell session: their actions
// land in the store's records, and the seams that stay answer from the session.
#include "workspace/comparison/StoreWorkspaceSeams.h"

#include "workspace/loupe/LoupeStoreFixture.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvarin {
namespace {

struct RecordingWindow final : WorkspaceWindowSeam {
    int settings = 0;
    void showSettings() override { ++settings; }
    std::vector<std::string> availableScreens() const override { return {}; }
    void showLoupeOnScreen(std::size_t) override {}
    void stopLoupeDisplay() override {}
};

// Members are built in the order they are declared, and each needs the ones above it: the session
// takes the base fixture's rig, the adapter takes the session and window, the seams come from the
// adapter, and the grid takes the seams. Reordering them would hand a later object something not
// yet built.
class StoreSeamsFixture : public testing::LoupeStoreFixture {
public:
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(), nullptr, rig.loop};
    RecordingWindow window;
    StoreWorkspaceSeams adapter{session, window};
    WorkspaceSeams seams = adapter.seams();
    PhotoGridModel grid{rig.store.core(),    rig.store.navigation(), rig.store.staged(), rig.store.decisions(),
                        rig.store.display(), rig.store.commands(),   rig.store.inspection(), seams};
    // The lookup is checked, so a slot beyond the shown photos throws instead of reading past the
    // list.
    const platform::Uuid& asset(std::size_t slot) const { return slots().at(slot).assetID; }
    std::int64_t turns(std::size_t slot) const { return rig.store.display().displayRotationSteps(asset(slot)); }
    // The tile's rotation menu item titled `title`.
    TileMenuItem menuItem(std::size_t slot, const std::string& title) {
        // The tiles are kept in a local because the menu reference on the next line points into
        // them; binding it straight to the returned list would leave it dangling.
        const std::vector<PhotoTile> tiles = grid.tiles();
        const std::vector<TileMenuItem>& menu = tiles.at(slot).rotationMenu;
        const auto found =
            std::find_if(menu.begin(), menu.end(), [&](const TileMenuItem& i) { return i.title == title; });
        // A missing title gives a default item instead of a failure here, so a changed label shows
        // up in the caller's rotation counts. The item is copied because the local tiles end with
        // the call.
        return found == menu.end() ? TileMenuItem{} : *found;
    }
};

TEST_F(StoreSeamsFixture, TileRotationMenuTurnsTheStoredDisplayRotationOnly) {
    grid.rotate(menuItem(0, "この写真を右へ90°"));
    EXPECT_EQ(turns(0), 1);
    EXPECT_EQ(turns(1), 0);
    // Left is one step back from the right turn above, so the count goes 0, 1, 0 while the second
    // photo stays untouched.
    grid.rotate(menuItem(0, "この写真を左へ90°"));
    EXPECT_EQ(turns(0), 0);

    // A selection of two shown photos is what a selected photo's menu turns.
    rig.store.display().setDisplayRotationSelection({asset(0), asset(1)});
    EXPECT_TRUE(grid.tiles().at(1).marked);
    // The label carries the size of the selection, here 2. The command is taken from slot 1's menu
    // yet turns slot 0 as well, which brings both counts from 0 to 1.
    grid.rotate(menuItem(1, "選択中の2枚を右へ90°"));
    EXPECT_EQ(turns(0), 1);
    EXPECT_EQ(turns(1), 1);
}

TEST_F(StoreSeamsFixture, ExposureAndKeyTextsAreTheStores) {
    WorkspaceLayoutModel layout(rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(),
                                seams.interface, rig.loop);
    WorkspaceControls controls(WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), layout, seams);
    // The value arrives as a change and is then closed by the end call; the store's displayed
    // exposure is read after both.
    controls.brightnessChanged(1.5);
    controls.brightnessEnded();
    EXPECT_DOUBLE_EQ(rig.store.display().displayedExposure(), 1.5);
    EXPECT_EQ(controls.brightnessText(), "+1.5 EV");

    rig.store.commands().setCullingShortcutText("k", CullingShortcutAction::pick);
    ASSERT_TRUE(controls.keyLine().has_value());
    const std::string pick = rig.store.commands().cullingShortcutHint(CullingShortcutAction::pick);
    // A reverse search limited to position 0 can match at the start alone, so this checks that the
    // line begins with the pick key and its label, whatever follows.
    EXPECT_EQ(controls.keyLine()->rfind(pick + " 採用", 0), 0u) << *controls.keyLine();
    rig.store.commands().setFocusShortcut(FocusModeShortcut::optionP);
    EXPECT_EQ(controls.focusKey(), "Alt+P");
}

TEST_F(StoreSeamsFixture, FocusModeIsTheStoresFlag) {
    // The name must be there first, or finding it empty in focus mode would prove nothing.
    ASSERT_FALSE(grid.tiles().front().fileName.empty());
    rig.store.commands().toggleFocusMode();
    EXPECT_TRUE(grid.tiles().front().fileName.empty()) << "the tiles read the store's focus mode";
    // The key router's Escape clears the same flag the workspace reads.
    rig.store.commands().workflowCommand("escape");
    EXPECT_FALSE(grid.tiles().front().fileName.empty());
}

TEST_F(StoreSeamsFixture, HeaderFollowsTheSessionsHintsAndOpensTheSettingsOfTheWindow) {
    WorkspaceLayoutModel layout(rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), seams.interface, rig.loop);
    WorkspaceControls controls(WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), layout, seams);
    ASSERT_TRUE(controls.keyLine().has_value());
    EXPECT_NE(controls.keyLine()->find(rig.store.commands().cullingShortcutHint(CullingShortcutAction::pick)),
              std::string::npos);
    // The layout and controls were built before this change, so the checks below hold because the
    // seams ask the session at each call instead of keeping the value they started with.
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
    WorkspaceLayoutModel layout(rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), seams.interface, rig.loop);
    WorkspaceControls controls(WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), layout, seams);
    // Hints must start on, since otherwise the first switch below would change nothing and the
    // test would pass without reaching the session.
    ASSERT_TRUE(session.state().showsShortcutHints);
    // This goes the opposite way from the header test: the change enters through the controls and
    // has to arrive in the session's state, from where the toggle and the key line read it back.
    controls.setShowsShortcutHints(false);
    EXPECT_FALSE(session.state().showsShortcutHints);
    EXPECT_FALSE(controls.guideHintToggle().on);
    EXPECT_FALSE(controls.keyLine().has_value());
    controls.setShowsShortcutHints(true);
    EXPECT_TRUE(session.state().showsShortcutHints);
}

}  // namespace
}  // namespace selvarin
