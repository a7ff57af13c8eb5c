// The review screen's split of photos and docked loupe, its divider, the
// header's dock-share slider and the adjustment panel's slider all show one
// value, the store's dock share preview: dragging any of them moves the
// others and the split at once, and ending a drag stores the share and
// clears the preview for all of them.
#include "store/display/DisplaySettings.h"
#include "workspace/comparison/StoreWorkspaceSeams.h"
#include "workspace/comparison/WorkspaceAdjustmentPanelModel.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/loupe/LoupeStoreFixture.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selvarin {
namespace {

// Builds three models over one store and checks, without any widgets, that a dock share written
// through one of them is read back through the others. The fixture makes the layout model, the
// header's controls and the adjustment panel from the same rig's store, and the controls are given
// the layout as well. Each test writes a preview, reads it elsewhere, then ends the gesture and
// expects the preview to be empty. Reads follow writes with no turn of the event loop between
// them, so the models have to agree synchronously.
struct NoWindow final : WorkspaceWindowSeam {
    void showSettings() override {}
    std::vector<std::string> availableScreens() const override { return {}; }
    void showLoupeOnScreen(std::size_t) override {}
    void stopLoupeDisplay() override {}
};

class DockShareFixture : public testing::LoupeStoreFixture {
public:
    // The members from here to the panel are built in the order they are declared, and several
    // take ones above them: the adapter needs the session and the window, the layout needs the
    // seams, the controls need the layout. Moving one up would hand its constructor an object that
    // is not built yet.
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(), nullptr, rig.loop};
    NoWindow window;
    StoreWorkspaceSeams adapter{session, window};
    WorkspaceSeams seams = adapter.seams();
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), seams.interface, rig.loop};
    WorkspaceControls controls{WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), layout, seams};
    WorkspaceAdjustmentPanelModel panel{WorkspaceAdjustmentSlices::of(WorkspaceSlices::of(rig.store)),
                                        [] { return true; }};

    // Computed afresh on each call, so it reflects a preview set just before.
    double splitShare() { return layout.split(Size{1200, 700}).share; }
};

TEST_F(DockShareFixture, ThePanelsSliderMovesTheSplitAndTheHeadersSliderLive) {
    const double before = splitShare();
    panel.previewFraction(0.55);
    // Compared exactly: any clamping or rounding of 0.55 on the way would fail here.
    EXPECT_EQ(layout.dockFractionPreview(), 0.55);
    EXPECT_DOUBLE_EQ(controls.dockShare(), 0.55) << "the header's slider follows the panel's";
    // This only tells something while the starting share is not itself 0.55.
    EXPECT_NE(splitShare(), before) << "the split follows the panel's slider while it is dragged";
    panel.commitFraction(0.55);
    EXPECT_EQ(layout.dockFractionPreview(), std::nullopt);
    EXPECT_EQ(rig.store.display().state().dockFractionPreview, std::nullopt);
}

TEST_F(DockShareFixture, TheDividerMovesBothSlidersLiveAndItsEndStoresTheShare) {
    const WorkspaceSplit start = layout.split(Size{1200, 700});
    ASSERT_TRUE(start.dockVisible);
    // The extent is the length the divider travels along: the width for a vertical split, else the
    // height.
    const double extent = start.vertical ? 1200 : 700;
    // A negative move enlarges the dock: -120 of 1200, or -70 of 700, adds 0.1 to the starting
    // share.
    layout.dividerChanged(-0.1 * extent, extent, start.share, start.vertical);
    const double dragged = start.share + 0.1;
    ASSERT_TRUE(layout.dockFractionPreview().has_value());
    EXPECT_NEAR(*layout.dockFractionPreview(), dragged, 1e-9);
    EXPECT_NEAR(panel.fractionShown(), dragged, 1e-9) << "the panel's slider follows the divider";
    EXPECT_NEAR(controls.dockShare(), dragged, 1e-9) << "the header's slider follows the divider";

    layout.dividerEnded();
    EXPECT_EQ(rig.store.display().state().dockFractionPreview, std::nullopt);
    // The preview is empty by now, so this value has to come from the stored share.
    EXPECT_NEAR(panel.fractionShown(), dragged, 1e-9) << "the stored share is the one dragged to";
}

TEST_F(DockShareFixture, TheHeadersSliderMovesThePanelsSlider) {
    controls.dockShareChanged(0.3);
    ASSERT_TRUE(rig.store.display().state().dockFractionPreview.has_value());
    // Compared with the store's preview and not with 0.3, so the test makes no claim that the
    // header passes its number on unchanged.
    EXPECT_NEAR(panel.fractionShown(), *rig.store.display().state().dockFractionPreview, 1e-12);
    controls.dockShareEnded();
    EXPECT_EQ(rig.store.display().state().dockFractionPreview, std::nullopt);
}

}  // namespace
}  // namespace selvarin
