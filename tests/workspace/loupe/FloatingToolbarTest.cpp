// The loupe row's floating-placement reset and the alignment banner over a
// real store: the default placement written and the live one cleared, the
// banner present only while anchors are being set.
#include "workspace/comparison/WorkspaceToolbarModel.h"

#include "store/DecisionFixtures.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

class FloatingToolbar : public ::testing::Test, public testing::DecisionFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), fakes, rig.loop};
    WorkspaceControls controls{WorkspaceSlices::of(rig.store), layout, fakes.seams()};
    WorkspaceToolbarModel toolbar{WorkspaceSlices::of(rig.store), controls, fakes.seams()};

    ProjectSettings settings() { return rig.store.core().displaySettings(); }
};

TEST_F(FloatingToolbar, TheResetButtonsWordsAndSymbol) {
    const ToolbarButton reset = toolbar.resetPlacementButton();
    EXPECT_EQ(reset.title, "虫眼鏡を戻す");
    EXPECT_EQ(reset.symbol, "arrow.counterclockwise");
    EXPECT_EQ(reset.help, "虫眼鏡を写真外の初期位置へ戻す（Ctrl+Zで戻せます）");
    EXPECT_TRUE(reset.enabled);
}

TEST_F(FloatingToolbar, ResettingWritesTheFirstPlacementAndClearsTheLiveOne) {
    rig.store.display().commitLoupePlacement({0.3, 0.2});
    rig.store.display().previewLoupePlacement({0.4, 0.25});
    ASSERT_TRUE(rig.store.loupe().liveLoupe().placement());
    const ProjectSettings before = settings();
    toolbar.resetPlacement();
    ProjectSettings expected = before;
    expected.loupePlacement = {0.82, 0.62};
    EXPECT_EQ(settings(), expected) << "only the placement changes";
    EXPECT_FALSE(rig.store.loupe().liveLoupe().placement());
}

TEST_F(FloatingToolbar, TheBannerStandsWhileAnchorsAreBeingSet) {
    EXPECT_FALSE(toolbar.alignmentBanner());
    toolbar.setAnchorEditing(true);
    ASSERT_TRUE(toolbar.alignmentBanner());
    EXPECT_STREQ(AlignmentBanner::kText, "位置合わせ中：各写真の同じ場所をクリック。");
    EXPECT_STREQ(AlignmentBanner::kDone, "位置合わせを完了");
    toolbar.finishAlignment();
    EXPECT_FALSE(rig.store.navigation().state().anchorEditing);
    EXPECT_FALSE(toolbar.alignmentBanner());
}

}  // namespace
}  // namespace selvarin
