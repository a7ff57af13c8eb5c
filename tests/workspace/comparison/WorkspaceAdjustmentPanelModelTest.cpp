// The photo display panel's controls over a store with an open project:
// each shows the value in force and changes it through the store, and a
// change the store refuses leaves the value shown.
#include "workspace/comparison/WorkspaceAdjustmentPanelModel.h"

#include "workspace/simple/SimpleWorkspaceRig.h"
#include "workspace/comparison/WorkspaceSeams.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvarin::testing {
namespace {

// The panel is a member, so it is built before the setup opens the project of eight photos. It
// therefore has to read the store at each call and cannot keep values from its construction.
class PhotoDisplayPanel : public ::testing::Test {
protected:
    void SetUp() override { r.openProject(8); }
    SimpleWorkspaceRig r;
    // The panel gets a function that reads this flag, so a test can turn the hints off after the
    // panel exists.
    bool hints = true;
    WorkspaceAdjustmentPanelModel panel{WorkspaceAdjustmentSlices::of(WorkspaceSlices::of(r.rig.store)),
                                        [this] { return hints; }};
    AppStore& store() { return r.rig.store; }

    static std::vector<std::string> labels(const std::vector<AdjustmentOption>& options) {
        std::vector<std::string> made;
        for (const auto& option : options) made.push_back(option.label);
        return made;
    }
    // Gives the index of the first chosen option, or -1 when none is. The panel's choose calls
    // take indexes into the same lists, so the two can be compared directly.
    static int chosen(const std::vector<AdjustmentOption>& options) {
        const auto it = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.chosen; });
        return it == options.end() ? -1 : static_cast<int>(it - options.begin());
    }
};

TEST_F(PhotoDisplayPanel, theSectionsAreInTheirOrderAndTheLoupeComesFirst) {
    EXPECT_EQ(panel.selected(), WorkspaceAdjustmentSection::loupe);
    std::vector<std::string> shown;
    // Pairs each section's raw text with its label, so a change of order, raw text or label is
    // caught by one comparison.
    for (const auto& [section, raw] : RawTextEnum<WorkspaceAdjustmentSection>::cases)
        shown.push_back(std::string(raw) + ":" + sectionLabel(section));
    EXPECT_EQ(shown, (std::vector<std::string>{"loupe:虫眼鏡", "layout:配置", "photograph:写真", "faces:顔・位置",
                                               "comparison:比較"}));
    // The raw text is matched exactly, so a different capital letter gives no section.
    EXPECT_FALSE(fromRawValue<WorkspaceAdjustmentSection>("Loupe"));
}

TEST_F(PhotoDisplayPanel, aStoredMagnificationOutsideThePresetsIsAnExtraOptionUntilAPresetIsChosen) {
    // 1.5 is none of the six presets, so it is appended as 150% at index 6 and does not take its
    // place by size.
    store().display().commitMagnification(1.5);
    EXPECT_EQ(labels(panel.magnificationOptions()),
              (std::vector<std::string>{"10%", "25%", "50%", "100%", "200%", "400%", "150%"}));
    EXPECT_EQ(chosen(panel.magnificationOptions()), 6);
    // Index 4 is the 200% preset, stored as 2.0. The stored value is a preset again, so the extra
    // option is gone and six remain.
    panel.chooseMagnification(4);
    EXPECT_EQ(store().core().displaySettings().magnification, 2.0);
    EXPECT_EQ(panel.magnificationOptions().size(), 6u);
    EXPECT_EQ(chosen(panel.magnificationOptions()), 4);
}

TEST_F(PhotoDisplayPanel, aPinchElsewhereDoesNotMoveTheMagnificationPickerAndAChoiceEndsIt) {
    const platform::Uuid pinched = r.id(0);
    // The pinch lives in the live loupe, with the photo that owns it, while the picker reads the
    // stored 1.0 at index 3.
    store().loupe().liveLoupe().setMagnification(3.0);
    store().loupe().liveLoupe().setZoomOwner(pinched);
    EXPECT_EQ(chosen(panel.magnificationOptions()), 3) << "the stored 100% stays chosen";
    // Choosing the preset that is already stored still has an effect: it clears the live
    // magnification and its owner, so the stored value applies again.
    panel.chooseMagnification(3);
    EXPECT_EQ(store().core().displaySettings().magnification, 1.0);
    EXPECT_FALSE(store().loupe().liveLoupe().magnification());
    EXPECT_FALSE(store().loupe().liveLoupe().zoomOwner());
}

TEST_F(PhotoDisplayPanel, thePhotoSizeSliderPreviewsWhileDraggedAndStoresAtTheEnd) {
    // The drag is bracketed by the two editing calls. Previews in between go to the live loupe,
    // and the closing call stores the last one and drops the preview.
    panel.photoScaleEditing(true);
    panel.previewPhotoScale(1.2);
    panel.previewPhotoScale(1.3);
    EXPECT_EQ(store().core().displaySettings().photoScale, 1.0) << "nothing is stored while dragging";
    EXPECT_DOUBLE_EQ(panel.photoScaleShown(), 1.3);
    panel.photoScaleEditing(false);
    EXPECT_DOUBLE_EQ(store().core().displaySettings().photoScale, 1.3);
    EXPECT_FALSE(store().loupe().liveLoupe().photoScale());
    panel.previewPhotoScale(9.0);
    EXPECT_DOUBLE_EQ(panel.photoScaleShown(), 1.5) << "the preview is clamped";
    // Fitting stores 1.0 and also clears the preview left at 1.5, which would otherwise still be
    // shown in place of the stored value.
    panel.fitPhoto();
    EXPECT_DOUBLE_EQ(store().core().displaySettings().photoScale, 1.0);
    EXPECT_FALSE(store().loupe().liveLoupe().photoScale());
}

TEST_F(PhotoDisplayPanel, theBrightnessPreviewsAndCommitsItsValue) {
    panel.exposureEditing(true);
    // A value of 7.0 is held to the upper limit of 3.0, and the text is made from the limited
    // value.
    panel.previewExposure(7.0);
    EXPECT_DOUBLE_EQ(panel.exposureShown(), 3.0);
    EXPECT_EQ(panel.exposureText(), "+3.0 EV");
    // A second preview replaces the limited one, so ending the edit has to commit 1.5 and not 3.0.
    panel.previewExposure(1.5);
    panel.exposureEditing(false);
    EXPECT_DOUBLE_EQ(store().display().displayedExposure(), 1.5);
}

TEST_F(PhotoDisplayPanel, thePresentationIsIgnoredDuringTheSingleShotCheck) {
    EXPECT_EQ(labels(panel.presentationOptions()), (std::vector<std::string>{"全体", "拡大して比較"}));
    EXPECT_EQ(chosen(panel.presentationOptions()), 1);
    panel.choosePresentation(0);
    EXPECT_EQ(store().core().workflow().comparisonPresentation, ComparisonPresentation::wholeFrames);
    // The whole-frame view was stored just before. During the check the choice of index 1 is
    // dropped, and the picker reads the store again instead of showing the refused choice.
    r.singleShot();
    panel.choosePresentation(1);
    EXPECT_EQ(store().core().workflow().comparisonPresentation, ComparisonPresentation::wholeFrames);
    EXPECT_EQ(chosen(panel.presentationOptions()), 0) << "the picker shows the value in force";
}

TEST_F(PhotoDisplayPanel, theComparisonCountListsItsChoicesWithAutomaticLast) {
    const std::vector<std::string> shown = labels(panel.countOptions());
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown.front(), "1枚");
    EXPECT_EQ(shown[7], "8枚");
    EXPECT_EQ(shown.back(), "自動");
    // The first eight options map an index to one more photo, so index 3 stores 4. The automatic
    // option at index 8 stores 0 instead of 9.
    panel.chooseCount(3);
    EXPECT_EQ(store().core().workflow().comparisonPolicy, 4);
    panel.chooseCount(8);
    EXPECT_EQ(store().core().workflow().comparisonPolicy, 0);
    EXPECT_EQ(chosen(panel.countOptions()), 8);
}

TEST_F(PhotoDisplayPanel, theBatchSizeGoesToTheCheckWhenItTakesIt) {
    EXPECT_EQ(labels(panel.batchOptions()), (std::vector<std::string>{"2枚", "4枚", "6枚", "8枚"}));
    EXPECT_EQ(chosen(panel.batchOptions()), 2);
    // Sizes go up in twos from 2, so index 0 is 2 and index 3 is 8. The starting choice at index 2
    // is 6.
    panel.chooseBatch(0);
    EXPECT_EQ(store().core().workflow().singletonBatchSize, 2) << "without a check the workflow remembers it";
    std::vector<std::int64_t> asked;
    // Returning true tells the panel that the check has taken the new size. The panel then leaves
    // the workflow's remembered size alone, so it stays at 2 although 8 was asked for.
    panel.resizeInspectionBatch = [&](std::int64_t size) {
        asked.push_back(size);
        return true;
    };
    panel.chooseBatch(3);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{8}));
    EXPECT_EQ(store().core().workflow().singletonBatchSize, 2) << "the check's own resize decides";
}

TEST_F(PhotoDisplayPanel, regroupingIsOfferedOnlyWithSeparateOrientations) {
    // Set to off explicitly first, so the test does not depend on the project's starting value.
    panel.setSeparateOrientation(false);
    EXPECT_FALSE(store().core().displaySettings().separateOrientationGroups);
    EXPECT_FALSE(panel.regroupEnabled());
    panel.setSeparateOrientation(true);
    EXPECT_TRUE(panel.regroupEnabled());
}

TEST_F(PhotoDisplayPanel, faceModeTurnsClickToAlignOff) {
    // Aligning by click is switched on first, so that finding it off afterwards shows the effect
    // of face mode.
    panel.setAnchorEditing(true);
    EXPECT_TRUE(panel.anchorEditing());
    panel.setFaceMode(true);
    EXPECT_TRUE(panel.faceMode());
    EXPECT_FALSE(panel.anchorEditing());
    // Index 1 stands for synchronising by anchors, and the picker has to agree with what was
    // stored.
    panel.chooseSync(1);
    EXPECT_EQ(store().core().displaySettings().syncMode, SyncMode::anchor);
    EXPECT_EQ(chosen(panel.syncOptions()), 1);
}

TEST_F(PhotoDisplayPanel, theDecisionModeSwitchesAndARefusalLeavesTheModeInForce) {
    AppStoreTestAccess::setStartupRestorePhase(store(), StartupRestorePhase::idle);
    panel.chooseDecisionMode(1);
    EXPECT_TRUE(store().core().view().viewExplicitBatchMode);
    panel.chooseDecisionMode(0);
    EXPECT_FALSE(store().core().view().viewExplicitBatchMode);
    panel.chooseDecisionMode(1);
    // Staging a decision is what makes the next switch fail. The same switch succeeded a few lines
    // earlier with nothing staged, and now both the stored mode and the picker stay with the batch
    // mode.
    r.stage({0}, {});
    panel.chooseDecisionMode(0);
    EXPECT_TRUE(store().core().view().viewExplicitBatchMode);
    EXPECT_EQ(chosen(panel.decisionModeOptions()), 1);
}

TEST_F(PhotoDisplayPanel, theLoupeControlsFollowTheDestinationAndTheHints) {
    EXPECT_EQ(panel.loupeKeyHint(), "L");
    hints = false;
    EXPECT_FALSE(panel.loupeKeyHint());
    EXPECT_EQ(panel.destinationTitle(), "この画面の虫眼鏡ドック");
    EXPECT_EQ(panel.refreshTitle(), "虫眼鏡を再描画");
    // Destinations are chosen by menu id and not by index, since the menu's length depends on the
    // displays connected.
    panel.chooseDestination("destination.legacyFloating");
    EXPECT_EQ(store().core().workflow().destination, LoupeDestination::legacyFloating);
    EXPECT_EQ(panel.refreshTitle(), "虫眼鏡を再描画");
    EXPECT_EQ(panel.destinationTitle(), "旧フローティング表示");
    const std::vector<MenuItem> menu = panel.destinationMenu();
    // With no other display the third entry is a disabled note, which makes five with the four
    // other entries.
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[2].title, "別ディスプレイを接続すると、ここから選べます");
    EXPECT_FALSE(menu[2].enabled);
    panel.setLoupeEnabled(false);
    EXPECT_FALSE(store().core().displaySettings().loupeEnabled);
}

// A window with two further displays. It records the calls as text in one list, so their order can
// be checked as well as their number.
class TwoScreens final : public WorkspaceWindowSeam {
public:
    std::vector<std::string> calls;
    void showSettings() override {}
    std::vector<std::string> availableScreens() const override { return {"DELL U2720Q", "LG HDR 4K"}; }
    void showLoupeOnScreen(std::size_t index) override { calls.push_back("show" + std::to_string(index)); }
    void stopLoupeDisplay() override { calls.push_back("stop"); }
};

TEST_F(PhotoDisplayPanel, otherDisplaysAreOfferedByNumberAndName) {
    TwoScreens screens;
    // A second panel over the same store, this time given a window. The screens are declared first
    // so that they outlive the panel that points to them.
    WorkspaceAdjustmentPanelModel withScreens(WorkspaceAdjustmentSlices::of(WorkspaceSlices::of(store())),
                                              [] { return true; }, &screens);
    const std::vector<MenuItem> menu = withScreens.destinationMenu();
    // Two display entries take the place of the single note, so the menu has six entries instead
    // of five.
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[2].title, "別ディスプレイ 1：DELL U2720Q");
    EXPECT_EQ(menu[3].title, "別ディスプレイ 2：LG HDR 4K");
    // The title counts displays from one, but the window is given an index from zero: the entry
    // for display 2 asks for screen 1.
    withScreens.chooseDestination(menu[3].id);
    withScreens.chooseDestination("destination.screen.7");   // gone since the menu was drawn
    withScreens.chooseDestination("destination.screen.-1");  // not a display
    withScreens.chooseDestination("destination.docked");
    // The two ids that match no display leave no trace in the list. Going back to the dock stops
    // the display and stores the docked destination.
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"show1", "stop"}));
    EXPECT_EQ(store().core().workflow().destination, LoupeDestination::docked);
}

TEST_F(PhotoDisplayPanel, theDockShareShowsThePreviewThenTheLayout) {
    EXPECT_TRUE(panel.automaticFraction());
    EXPECT_DOUBLE_EQ(panel.fractionShown(), 0.5);
    // The automatic share of 0.5 has to be off before a share is set by hand.
    panel.setAutomaticFraction(false);
    EXPECT_FALSE(panel.automaticFraction());
    panel.previewFraction(0.42);
    EXPECT_DOUBLE_EQ(panel.fractionShown(), 0.42);
    // Committing clears the preview, so the 0.42 shown afterwards comes from the stored layout and
    // not from the drag.
    panel.commitFraction(0.42);
    EXPECT_FALSE(store().display().state().dockFractionPreview);
    EXPECT_DOUBLE_EQ(panel.fractionShown(), 0.42);
    panel.chooseSide(2);
    EXPECT_EQ(chosen(panel.sideOptions()), 2);
    EXPECT_EQ(labels(panel.shapeOptions()), (std::vector<std::string>{"枠いっぱい", "正方形", "円"}));
    panel.chooseShape(2);
    EXPECT_EQ(chosen(panel.shapeOptions()), 2);
}

}  // namespace
}  // namespace selvarin::testing
