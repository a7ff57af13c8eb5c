// The store's switch of the data folder: the folder panel, the switch run
// off the main thread with the storage-busy flag set, its messages, the
// question a conflicting folder raises and its two answers, the image work
// that starts again whichever way the switch ends, the inspection draft
// written before the switch, and the import an open offered.
#include "store/storage/StorageSwitching.h"

#include "storage/failures/StorageFailure.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/SaveStatus.h"
#include "store/storage/SwitchStoreRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::SwitchStore;
using testing::writeFile;

// A switch to a chosen folder that holds a file of the user's, run until it
// asks what to do; the chosen folder.
fs::path switchToAFolderWithOtherFiles(SwitchStore& s) {
    // The note makes the chosen folder non-empty, which is enough for the switch to stop and ask.
    // Its text is read back later to show that keeping both leaves the user's file as it was.
    const fs::path chosen = s.emptyFolder("chosen");
    writeFile(chosen / "notes.txt", "mine");
    s.slice().setExternalStorage(chosen, false);
    // Settling ends with the question held by the fake dialogs and the busy flag still set, so a
    // caller has to answer before the switch can finish.
    s.settle();
    return chosen;
}

// An offer to import older records that name a capture time their photo does not carry.
StorageMigrationOffer offerOfMismatchedRecords(SwitchStore& s) {
    const fs::path photos = s.folders.temp / "photos";
    ProjectRecord project = testing::projectWithPhotos(photos, {"a.jpg"});
    // This has to be set before the offer is built, because the extension and V12 records below
    // are bootstrapped from the project as it stands then.
    project.assets[0].captureTime.raw = "2024:05:01 10:00:00";  // the file carries none
    return StorageMigrationOffer{platform::Uuid::random(), project, ProjectExtensionRecord::bootstrap(project),
                                 ProjectV12Record::bootstrap(project), photos, nullptr};
}

// The panel's answer only queues the switch on the stepped worker. The checks before settle()
// therefore see the state in mid-switch, and those after it see the finished one.
TEST(StorageSwitchingStore, APanelChoiceSwitchesOffTheMainThreadWithTheBusyFlagSet) {
    SwitchStore s;
    s.slice().chooseExternalStorage();
    ASSERT_EQ(s.dialogs.panels.size(), 1u);
    EXPECT_EQ(s.dialogs.panels[0], (DataFolderPanel{StorageSwitching::kPanelMessage, StorageSwitching::kPanelPrompt}));
    const fs::path chosen = s.emptyFolder("chosen");
    s.dialogs.choose(chosen);
    EXPECT_TRUE(s.core().isFileOperationRunning());
    EXPECT_EQ(s.storageMessage(), StorageSwitching::kSwitching);
    EXPECT_TRUE(s.storage->mode().local()) << "nothing is switched on the main thread";
    // The second folder must add no job: the count below stays at 1, the job of the first choice,
    // and after settling the root is still the first folder.
    s.slice().setExternalStorage(s.emptyFolder("second"), false);  // refused while busy
    EXPECT_EQ(s.worker->pending(), 1u);

    s.settle();
    EXPECT_FALSE(s.core().isFileOperationRunning());
    EXPECT_EQ(s.storageMessage(), StorageSwitching::kSwitched);
    // A plain switch makes the chosen folder itself the root, whereas keeping both puts the root
    // in a new folder one level below it.
    EXPECT_EQ(s.storage->root(false, 0), chosen);
    ASSERT_TRUE(s.slice().state().location);
    EXPECT_EQ(s.slice().state().location->displayPath, chosen.string());
    EXPECT_EQ(s.slice().state().location->status, StorageSwitching::kActiveStatus);
    EXPECT_FALSE(s.core().save().errorMessage);
}

// An empty optional is how the panel reports a cancel. Settling afterwards would run any job
// queued by mistake, so the checks cover more than the moment of the answer.
TEST(StorageSwitchingStore, ACancelledPanelChangesNothing) {
    SwitchStore s;
    s.slice().chooseExternalStorage();
    s.dialogs.choose(std::nullopt);
    s.settle();
    EXPECT_FALSE(s.core().isFileOperationRunning());
    EXPECT_TRUE(s.storageMessage().empty());
    EXPECT_TRUE(s.storage->mode().local());
}

TEST(StorageSwitchingStore, TheLocationStatusReadsLocalUntilAFolderIsChosen) {
    SwitchStore s;
    s.slice().refreshLocation();
    s.settle();
    // The location is optional and read through a pointer below, so the test has to stop here if
    // the refresh left none.
    ASSERT_TRUE(s.slice().state().location);
    EXPECT_EQ(s.slice().state().location->status, StorageSwitching::kLocalStatus);
    EXPECT_EQ(s.slice().state().location->displayPath, ExternalStorage::kLocalText);
    EXPECT_FALSE(s.slice().state().location->configured);
}

TEST(StorageSwitchingStore, AWaitingInspectionDraftIsWrittenBeforeTheSwitchAndImageWorkStartsAgain) {
    SwitchStore s;
    s.openProject();
    // The workflow starts from a default record, so the position counted below comes from the
    // draft moved in this test.
    s.core().setLocalWorkflow(FocusWorkflowRecord{});
    const platform::Uuid shot = s.core().project()->assets[0].shotID;
    s.core().inspectionCoordinator().move({0.2, 0.3}, shot, "fp");
    // The draft is only scheduled, and the loop is not run before the switch is asked for, so it
    // is the switch that has to write it.
    s.core().scheduleInspectionDraft();
    s.rig.hooks.calls.clear();
    s.slice().setExternalStorage(s.emptyFolder("chosen"), false);
    // Checked before settle(): the draft is written and the image work stopped within the call
    // itself, before the worker has run anything.
    EXPECT_EQ(s.core().workflow().positions.count(shot), 1u) << "the draft is saved, not dropped";
    EXPECT_TRUE(s.rig.hooks.called("cancelOutputPreparation"));
    EXPECT_TRUE(s.rig.hooks.called("clearSharedImages")) << "image work stops for the switch";
    // Cleared again so that a call recorded while the switch was being asked for cannot pass for
    // image work starting again at its end.
    s.rig.hooks.calls.clear();
    s.settle();
    EXPECT_EQ(s.storageMessage(), StorageSwitching::kSwitched);
    EXPECT_TRUE(s.prefetchPlanned()) << "image prefetch starts again";
    // The snapshot is looked for under the newly chosen folder, named by the project's ID, which
    // shows that the open project's record went along with the switch.
    const std::string snapshot =
        (s.folders.temp / "chosen/Data/Projects" / (s.core().project()->projectID.text() + ".recovery.json")).string();
    EXPECT_TRUE(fs::exists(snapshot));
}

TEST(StorageSwitchingStore, AFailedSwitchTellsWhyKeepsThePreviousPlaceAndStartsImageWorkAgain) {
    SwitchStore s;
    s.openProject();
    // The rig's free space callback reads this value each time it is asked and gives it for every
    // path, so setting it after the store was made still works. 1000 bytes are too few here, and
    // the switch ends with the capacity failure.
    s.freeBytes = 1000;
    s.slice().setExternalStorage(s.emptyFolder("chosen"), false);
    // The switch is queued but the worker has not run yet, so calls recorded from here on belong
    // to the failed ending.
    s.rig.hooks.calls.clear();
    s.settle();
    const std::string text = StorageFailure::capacity().message();
    EXPECT_EQ(s.storageMessage(), text);
    EXPECT_EQ(s.core().save().errorMessage, text);
    EXPECT_FALSE(s.core().isFileOperationRunning());
    EXPECT_TRUE(s.storage->mode().local());
    EXPECT_TRUE(s.prefetchPlanned()) << "the mend: image work is not left stopped";
}

TEST(StorageSwitchingStore, AFolderWithOtherFilesAsksAndKeepBothSavesTheWorkInANewFolder) {
    SwitchStore s;
    s.openProject();
    const fs::path chosen = switchToAFolderWithOtherFiles(s);
    ASSERT_TRUE(s.dialogs.asking());
    EXPECT_EQ(s.dialogs.questions[0].message, "異なる保存記録があります。両方残せます");
    EXPECT_NE(s.dialogs.questions[0].informativeText.find("【今の作業】\n案件"), std::string::npos);
    EXPECT_NE(s.dialogs.questions[0].informativeText.find(
                  "比較できる同じ案件の記録はありません。空でないフォルダや別の記録があるため、自動取込みを停止しました。"),
              std::string::npos);
    EXPECT_TRUE(s.core().isFileOperationRunning()) << "busy while the question stands";

    s.dialogs.answer(true);
    // The answer sets this message at once; the saving itself waits for the worker, which settle()
    // runs.
    EXPECT_EQ(s.storageMessage(), StorageSwitching::kSavingBoth);
    s.settle();
    EXPECT_FALSE(s.core().isFileOperationRunning());
    const fs::path root = s.storage->root(false, 0);
    EXPECT_EQ(root.parent_path(), chosen);
    EXPECT_EQ(s.storageMessage(),
              std::string(StorageSwitching::kSavedBothPrefix) + root.string() + StorageSwitching::kSavedBothSuffix);
    EXPECT_EQ(testing::readFile(chosen / "notes.txt"), "mine");
}

TEST(StorageSwitchingStore, KeepingThePreviousPlaceLeavesTheErrorAloneAndStartsImageWorkAgain) {
    SwitchStore s;
    s.openProject();
    // An error from before the switch is put in place first, so the test can tell an ending that
    // leaves the error alone from one that clears or replaces it.
    s.core().setErrorMessage(std::string("earlier"));
    switchToAFolderWithOtherFiles(s);
    s.rig.hooks.calls.clear();
    s.dialogs.answer(false);
    s.settle();
    EXPECT_EQ(s.storageMessage(), StorageSwitching::kConflictCancelled);
    EXPECT_EQ(s.core().save().errorMessage, "earlier");
    EXPECT_FALSE(s.core().isFileOperationRunning());
    EXPECT_TRUE(s.storage->mode().local());
    EXPECT_TRUE(s.prefetchPlanned()) << "the mend: image work is not left stopped";
}

TEST(StorageSwitchingStore, ACommitWhileTheQuestionStandsMakesKeepBothFailWithNothingCreated) {
    SwitchStore s;
    s.openProject();
    const fs::path chosen = switchToAFolderWithOtherFiles(s);
    // The project changes under the question (as a commit would).
    ProjectRecord changed = *s.core().project();
    // The question was raised for the earlier revision. With the number one higher, the answer no
    // longer fits the open project, and keeping both ends as interrupted.
    changed.revision += 1;
    AppStoreTestAccess::setProject(s.rig.store, changed);
    s.dialogs.answer(true);
    s.settle();
    const std::string text = std::string(StorageSwitching::kSaveBothFailed) + StorageFailure::interrupted().message();
    EXPECT_EQ(s.storageMessage(), text);
    EXPECT_EQ(s.core().save().errorMessage, text);
    // The one entry left is notes.txt, as the iterator skips the dot entries; a folder begun for
    // the saved work would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(chosen), fs::directory_iterator()), 1);
    EXPECT_FALSE(s.core().isFileOperationRunning());
}

TEST(StorageSwitchingStore, AnAcceptedOfferWhoseRecordsDoNotMatchTheFolderIsReportedAndNothingOpens) {
    SwitchStore s;
    const StorageMigrationOffer offer = offerOfMismatchedRecords(s);
    // The flag is set by hand to stand for another running file operation. The same offer is
    // accepted again once it is cleared, so the flag alone makes the difference.
    s.core().setFileOperationRunning(true);
    s.slice().acceptStorageMigration(offer);
    EXPECT_EQ(s.worker->pending(), 0u) << "refused while busy";
    s.core().setFileOperationRunning(false);

    s.slice().acceptStorageMigration(offer);
    EXPECT_TRUE(s.core().isFileOperationRunning());
    EXPECT_EQ(s.storageMessage(), StorageSwitching::kMigrating);
    s.settle();
    EXPECT_FALSE(s.core().isFileOperationRunning());
    EXPECT_EQ(s.storageMessage(), StorageFailure::identity().message());
    EXPECT_EQ(s.core().save().errorMessage, StorageFailure::identity().message());
    EXPECT_FALSE(s.core().project());
}

// How the save status line reads after each ending of a switch or an import
// that leaves the records where they were, or in a folder of their own.
struct SaveStatusAfter {
    // Used as the suffix of the generated test name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    // Has to bring the switch or import to its end, settling included, because the test body
    // checks right afterwards that the store is no longer busy.
    std::function<void(SwitchStore&)> run;
    const char* line;
};

class StorageSwitchingSaveStatus : public ::testing::TestWithParam<SaveStatusAfter> {};

TEST_P(StorageSwitchingSaveStatus, TheSaveStatusLineNamesTheEnding) {
    SwitchStore s;
    // An ASSERT that fails inside the case's function leaves only that function; the checks below
    // still run and may report further failures.
    GetParam().run(s);
    EXPECT_FALSE(s.core().isFileOperationRunning());
    // The line is checked both as the text of the recorded status and as the store gives it, so
    // the two cannot drift apart.
    EXPECT_EQ(std::string(saveStatusText(s.core().save().projectSaveStatus)), GetParam().line);
    EXPECT_EQ(s.core().saveStatus(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, StorageSwitchingSaveStatus,
    ::testing::Values(
        SaveStatusAfter{"aFailedSwitch",
                        [](SwitchStore& s) {
                            s.openProject();
                            s.freeBytes = 1000;
                            s.slice().setExternalStorage(s.emptyFolder("chosen"), false);
                            s.settle();
                            ASSERT_TRUE(s.storage->mode().local());
                        },
                        "保存先の切替失敗／元の参照先を保持"},
        SaveStatusAfter{"bothKept",
                        [](SwitchStore& s) {
                            s.openProject();
                            const fs::path chosen = switchToAFolderWithOtherFiles(s);
                            ASSERT_TRUE(s.dialogs.asking());
                            s.dialogs.answer(true);
                            s.settle();
                            ASSERT_EQ(s.storage->root(false, 0).parent_path(), chosen);
                        },
                        "今の作業を別保存済み／以前の記録も保持"},
        SaveStatusAfter{"aFailedImport",
                        [](SwitchStore& s) {
                            // No project is opened first: the offer carries its own records, and
                            // the import fails on their mismatch with the photo.
                            s.slice().acceptStorageMigration(offerOfMismatchedRecords(s));
                            s.settle();
                            ASSERT_EQ(s.core().save().errorMessage, StorageFailure::identity().message());
                        },
                        "旧記録取込み失敗／旧データを保持"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
