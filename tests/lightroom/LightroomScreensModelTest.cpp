// The view-models of the Lightroom settings page and of the sync status
// panel over the real store's link: the counts line, the button's label and
// enablement, the note by lease and settings, the current and the previous
// confirmation block, the star pickers by mode with their choices, the folder
// and export buttons' labels and enablement.
#include "lightroom/LightroomStoreRig.h"
#include "lightroom/screens/LightroomLinkSettingsModel.h"
#include "lightroom/screens/LightroomSyncStatusPanelModel.h"

#include <gtest/gtest.h>

namespace selvarin::lightroom {
namespace {

using testing::LightroomStoreRig;
namespace panel = LightroomSyncStatusTexts;

// A fresh rig has no project until open() is called. The label and note still show their usual
// texts in that state; the disabled button and the absent counts are what tell the user nothing
// can be sent.
TEST(LightroomStatusPanelModelTest, WithoutAProjectThereAreNoCountsAndTheButtonIsDisabled) {
    LightroomStoreRig rig;
    LightroomSyncStatusPanelModel model(rig.lightroom());
    const LightroomSyncStatusPanelContent content = model.content();
    EXPECT_FALSE(content.counts);
    EXPECT_FALSE(content.buttonEnabled);
    EXPECT_EQ(content.symbol, "clock.arrow.circlepath");
    EXPECT_EQ(content.buttonLabel, panel::kAddAndReflect);
    EXPECT_EQ(content.note, panel::kAddingNote);
    EXPECT_FALSE(content.confirmation);
    EXPECT_EQ(model.menuStatus(), "Lightroom：" + rig.lightroom().lightroomSyncAssessment().title);
}

// The total takes in all five photos, the held and the unreviewed one included, so it is larger
// than the keeps and rejects added together: 2 + 1 against 5.
TEST(LightroomStatusPanelModelTest, CountsPhotoRecordsAndOnlyKeepsAndRejects) {
    LightroomStoreRig rig;
    rig.open({ReviewState::keep, ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed});
    LightroomSyncStatusPanelModel model(rig.lightroom());
    const LightroomSyncStatusPanelContent content = model.content();
    EXPECT_EQ(content.counts, "Selvarin：全5・採用2・不採用1");
    EXPECT_TRUE(content.buttonEnabled);
}

// One model is kept throughout and content() is asked again after each change, so the test also
// shows that the model reads the store's present state instead of a copy taken when it was built.
TEST(LightroomStatusPanelModelTest, TheButtonFollowsTheLinkTheSettingsAndTheLease) {
    LightroomStoreRig rig;
    rig.open({ReviewState::keep, ReviewState::unreviewed});
    rig.publish();
    LightroomSyncStatusPanelModel model(rig.lightroom());
    // A copy of the current settings with one field changed, so that handing it back leaves the
    // other settings as they were.
    LightroomLinkSettings settings = rig.state().settings;
    settings.addMissingPhotos = false;
    rig.lightroom().setLightroomSettings(settings);
    EXPECT_EQ(model.content().buttonLabel, panel::kReflectRegistered);
    EXPECT_EQ(model.content().note, panel::kRegisteredNote);
    // Passes on the choice the content itself offers, as the button would. This press starts the
    // explicit sync, and the label turns to the stop text.
    model.press(model.content().buttonIncludesUnregistered);
    EXPECT_TRUE(rig.lightroom().explicitLightroomSyncActive());
    EXPECT_EQ(model.content().buttonLabel, panel::kStop);
    // With a sync active, a press ends it. The checks on either side show the state going from
    // active to inactive.
    model.press(false);
    EXPECT_FALSE(rig.lightroom().explicitLightroomSyncActive());

    // Switching the automatic link off disables the button even though a project is still open.
    rig.lightroom().setLightroomAutoEnabled(false);
    EXPECT_FALSE(model.content().buttonEnabled);
}

TEST(LightroomStatusPanelModelTest, AnAutomaticLeaseHasItsOwnNote) {
    LightroomStoreRig rig;
    rig.open({ReviewState::keep, ReviewState::reject});
    // Opening a project with decisions is enough to get this lease; no button was pressed. The
    // lease is tested for presence before it is dereferenced, and the assertion stops the test if
    // the setup did not produce an automatic one, since the note would then prove nothing.
    ASSERT_TRUE(rig.state().explicitLease && rig.state().explicitLease->automaticCompletion);
    EXPECT_EQ(LightroomSyncStatusPanelModel(rig.lightroom()).content().note, panel::kAutomaticNote);
}

TEST(LightroomStatusPanelModelTest, TheConfirmationBlockHasItsTitleCountsAndCatalog) {
    // The figures have different lengths, so a swapped pair would show, and they add up: 1000 +
    // 200 + 30 + 4 = 1234. The expected texts also fix that no thousands separator is written.
    LightroomSyncConfirmation confirmation;
    confirmation.applied = 1234;
    confirmation.keep = 1000;
    confirmation.reject = 200;
    confirmation.unreviewed = 30;
    confirmation.hold = 4;
    confirmation.catalog = "/home/p/Lightroom/Main.lrcat";
    const LightroomConfirmationBlock current = LightroomSyncStatusPanelModel::block(confirmation, false);
    EXPECT_EQ(current.title, "受信確認：全1234ファイル");
    EXPECT_EQ(current.counts, "採用 1000 ・ 不採用 200 ・ 未確認 30 ・ 保留 4");
    EXPECT_EQ(current.catalog, "応答元カタログ：/home/p/Lightroom/Main.lrcat");
    // The second argument marks the block as the previous confirmation, whose title is a fixed
    // text without the file count.
    EXPECT_EQ(LightroomSyncStatusPanelModel::block(confirmation, true).title, panel::kPreviousTitle);
}

// --- The settings page ---------------------------------------------------------------------

TEST(LightroomSettingsModelTest, TheStarChoicesOfferLeavingTheRatingOnlyWhereAllowed) {
    // Without the extra choice, position and star value coincide: entry 0 is zero stars and entry
    // 3 is three. With it, an entry of value -1 comes first and the others move down by one, so
    // code must go by the value and not by the position.
    const auto kept = LightroomLinkSettingsModel::starChoices(false);
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(kept[0], (LightroomStarChoice{0, "星なし（0）"}));
    EXPECT_EQ(kept[3], (LightroomStarChoice{3, "★★★"}));
    const auto held = LightroomLinkSettingsModel::starChoices(true);
    ASSERT_EQ(held.size(), 7u);
    EXPECT_EQ(held[0], (LightroomStarChoice{-1, "Lightroomの評価を変更しない"}));
}

// Hiding the pickers must not reset what they held. The value 2 set in stars mode has to survive a
// pass through flags mode, both in the model and in the stored preferences.
TEST(LightroomSettingsModelTest, InModeFlagsTheStarsAreHiddenAndKeptForWhenTheyComeBack) {
    LightroomStoreRig rig;
    LightroomLinkSettingsModel model(rig.lightroom());
    model.setMode(LightroomLinkMode::stars);
    // The setting to change is named by a pointer to member, so one method can serve the different
    // star fields.
    model.setStars(&LightroomLinkSettings::holdStars, 2);
    // Stops the test if the list has another length, since the lines below index into it.
    ASSERT_EQ(model.content().starPickers.size(), 4u);
    EXPECT_EQ(model.content().starPickers[2].title, "保留");
    EXPECT_EQ(model.content().starPickers[2].value, 2);
    model.setMode(LightroomLinkMode::flags);
    EXPECT_TRUE(model.content().starPickers.empty());
    model.setMode(LightroomLinkMode::both);
    EXPECT_EQ(model.content().starPickers[2].value, 2);
    EXPECT_EQ(LightroomLinkSettings::load(rig.preferences()).holdStars, 2);
}

TEST(LightroomSettingsModelTest, TheFolderButtonAndPathFollowTheChosenFolder) {
    // The rig is built here without a chosen folder, which is why the path is absent and the
    // controls below start disabled.
    LightroomStoreRig rig(false);
    LightroomLinkSettingsModel model(rig.lightroom());
    EXPECT_EQ(model.content().folderButton, LightroomSettingsTexts::kChooseFolder);
    EXPECT_FALSE(model.content().folderPath);
    EXPECT_FALSE(model.content().interactionToggleEnabled);
    EXPECT_FALSE(model.content().reflectNowEnabled);
    model.chooseFolder();
    ASSERT_EQ(rig.folderPanels.size(), 1u);
    // The rig records the folder panel instead of showing one. Calling the stored callback plays
    // the part of the user picking a folder; until then chooseFolder() has changed nothing in the
    // settings.
    rig.folderPanels[0].second(rig.link);
    EXPECT_EQ(model.content().folderButton, LightroomSettingsTexts::kChangeFolder);
    EXPECT_EQ(model.content().folderPath, rig.link.string());
    EXPECT_FALSE(model.content().autoEnabled) << "the page's folder button does not switch the link on";
}

TEST(LightroomSettingsModelTest, TheExportButtonNeedsAProjectAndReadsPreparingWhileItRuns) {
    LightroomStoreRig rig;
    LightroomLinkSettingsModel model(rig.lightroom());
    EXPECT_FALSE(model.content().exportEnabled);
    rig.open({ReviewState::keep, ReviewState::unreviewed});
    EXPECT_TRUE(model.content().exportEnabled);
    EXPECT_EQ(model.content().exportButton, LightroomSettingsTexts::kExport);
    model.exportDecisions();
    ASSERT_EQ(rig.filePanels.size(), 1u);
    // The proposed name carries the first eight characters of the project's identifier, which
    // tells the exports of different projects apart.
    EXPECT_EQ(rig.filePanels[0].first.proposedName,
              "Selvarin-Lightroom-" + rig.core().project()->projectID.text().substr(0, 8) + ".tsv");
    // Answering the panel only starts the export. The work waits until runBuilds(), so the busy
    // label and the disabled button can be observed in between.
    rig.filePanels[0].second(rig.folder / "decisions.tsv");
    EXPECT_EQ(model.content().exportButton, LightroomSettingsTexts::kExportBusy);
    EXPECT_FALSE(model.content().exportEnabled);
    rig.runBuilds();
    EXPECT_EQ(model.content().exportButton, LightroomSettingsTexts::kExport);
    ASSERT_TRUE(model.content().exportStatus);
    // The count covers both photos, the unreviewed one included, and the path is the one given to
    // the panel's callback, not the proposed name.
    EXPECT_EQ(*model.content().exportStatus,
              "全2枚の選別記録を書き出しました：" + (rig.folder / "decisions.tsv").string());
}

}  // namespace
}  // namespace selvarin::lightroom
