// The decision mode picker and the keep and reject buttons under a photo:
// what they show for the store's state and what their choices do.
#include "workspace/comparison/DecisionControls.h"

#include "store/ComparisonWorkflowRig.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

class DecisionControls : public ::testing::Test {
protected:
    WorkflowRig rig;
    platform::Uuid shownPhoto() { return rig.view().selectedAssetIDs.front(); }
    // Each call builds a new model from the staged state, so a model taken before a press has to
    // be fetched again to show its effect.
    PhotoDecisionButtonsModel buttons() { return PhotoDecisionButtonsModel::of(rig.s().staged(), shownPhoto()); }
};

TEST_F(DecisionControls, InstantModeShowsPlainButtonsAndNoEarlierDecision) {
    const PhotoDecisionButtonsModel m = buttons();
    // Stops the test here if a button is missing, since the lines below index both.
    ASSERT_EQ(m.buttons.size(), 2u);
    EXPECT_EQ(m.buttons[0].title, "採用");
    EXPECT_EQ(m.buttons[0].symbol, "checkmark");
    EXPECT_EQ(m.buttons[1].title, "不採用");
    EXPECT_EQ(m.buttons[1].symbol, "xmark");
    EXPECT_FALSE(m.buttons[0].bold);
    EXPECT_EQ(m.buttons[0].help, "この写真の採用を予約。Enterで保存して次へ。同じボタンで解除");
    EXPECT_EQ(m.buttons[1].accessibilityLabel, "この写真を不採用");
    EXPECT_EQ(m.buttons[0].accessibilityIdentifier, "photo." + shownPhoto().text() + ".keep");
    EXPECT_EQ(m.buttons[1].accessibilityIdentifier, "photo." + shownPhoto().text() + ".reject");
    // The note names the decision that a staged one would replace, so with nothing staged there is
    // none.
    EXPECT_FALSE(m.savedNote);
}

TEST_F(DecisionControls, PressingKeepSwitchesToExplicitModeAndStagesIt) {
    // The press alone has to turn explicit mode on; nothing in this test chooses it beforehand.
    PhotoDecisionButtonsModel::press(rig.s().staged(), shownPhoto(), ReviewState::keep);
    EXPECT_TRUE(DecisionModePickerModel::of(rig.s().core(), rig.s().staged(),
                                            true).explicitMode) << "the picker shows 選んでEnter";
    PhotoDecisionButtonsModel m = buttons();
    EXPECT_TRUE(m.buttons[0].chosen);
    EXPECT_EQ(m.buttons[0].symbol, "checkmark.circle.fill");
    EXPECT_TRUE(m.buttons[0].bold);
    EXPECT_EQ(m.buttons[0].accessibilityLabel, "この写真を採用・未確定");
    EXPECT_EQ(m.savedNote, "変更前：未判定");

    // A second press of the chosen button takes the staged decision back. The note goes with it,
    // but the mode doesn't return to instant.
    PhotoDecisionButtonsModel::press(rig.s().staged(), shownPhoto(), ReviewState::keep);
    m = buttons();
    EXPECT_FALSE(m.buttons[0].chosen);
    EXPECT_FALSE(m.savedNote);
    EXPECT_TRUE(rig.view().viewExplicitBatchMode) << "explicit mode stays";
}

TEST_F(DecisionControls, AKeptPhotoStagedAsRejectShowsItsSavedDecision) {
    const platform::Uuid photo = shownPhoto();
    // Turns the shown photo's ID into the index that arrange() takes. The loop has no bound of its
    // own and relies on the photo being one of the rig's.
    int index = 0;
    while (rig.id(index) != photo) ++index;
    // The saved keep must be in place before the press, because the note reads 採用 only if the
    // photo was already kept; without it the note would say 未判定, as in the test above.
    rig.arrange({{index, {ReviewState::keep, DecisionOrigin::manual, true}}});
    PhotoDecisionButtonsModel::press(rig.s().staged(), photo, ReviewState::reject);
    const PhotoDecisionButtonsModel m = buttons();
    EXPECT_TRUE(m.buttons[1].chosen);
    EXPECT_FALSE(m.buttons[0].chosen);
    EXPECT_EQ(m.savedNote, "変更前：採用");
}

TEST_F(DecisionControls, ThePickerHelpAndHint) {
    DecisionModePickerModel m = DecisionModePickerModel::of(rig.s().core(), rig.s().staged(), false);
    EXPECT_FALSE(m.showsHint) << "only the caption without the key-hint preference";
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.help, "Ctrl+Shift+Bで切り替え。選んでEnterは採用を選んで確定すると、表示中の残りの未確認を不採用。"
                      "既存判定・未表示は保護。Escで選択取消");
    EXPECT_TRUE(DecisionModePickerModel::of(rig.s().core(), rig.s().staged(), true).showsHint);
    // Sets the group directly through the test access, so the state that adds the extra sentence
    // to the help exists without playing through the steps that lead to it.
    AppStoreTestAccess::setViewInstantReturnGroupID(rig.s().core(), rig.group(0).id);
    m = DecisionModePickerModel::of(rig.s().core(), rig.s().staged(), true);
    EXPECT_TRUE(m.help.ends_with("。次の候補グループで番号で即決に戻ります"));
    // The sentence about returning to instant mode needs the preference as well as the group, so
    // turning the preference off is enough to remove it.
    rig.s().staged().setPreferInstantDecisions(false);
    EXPECT_FALSE(DecisionModePickerModel::of(rig.s().core(), rig.s().staged(), true).help.ends_with("戻ります"));
}

TEST_F(DecisionControls, ThePickerIsDisabledWhileAProjectOpens) {
    // The open is begun and not finished, which keeps the store in the state where the picker has
    // to be disabled.
    rig.s().core().beginOpen(rig.project().projectRootPath, rig.project().projectID);
    EXPECT_FALSE(DecisionModePickerModel::of(rig.s().core(), rig.s().staged(), true).enabled);
}

TEST_F(DecisionControls, ChoosingInstantWithStagedDecisionsIsRefusedAndThePickerStays) {
    PhotoDecisionButtonsModel::press(rig.s().staged(), shownPhoto(), ReviewState::keep);
    // Passing false asks for instant mode. The staged keep from the line above blocks it: the
    // picker stays explicit, and the activity line tells the user to save with Enter or cancel
    // with Esc.
    DecisionModePickerModel::choose(rig.s().staged(), false);
    EXPECT_TRUE(DecisionModePickerModel::of(rig.s().core(), rig.s().staged(), true).explicitMode);
    EXPECT_EQ(rig.activity(), "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます");
}

}  // namespace
}  // namespace selvarin::testing
