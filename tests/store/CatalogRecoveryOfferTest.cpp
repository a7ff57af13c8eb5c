// The store's recovery command: choosing a candidate against the open or the
// remembered photo folder, the offer and the sheet's two buttons, the install
// in the background with its messages and reopening, the destination asked
// again for an output journal, and the offer made when an open stops.
#include "platform/PosixError.h"
#include "storage/failures/StorageFailure.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/StateMigration.h"
#include "store/StoreTestRig.h"
#include "workspace/sheets/CatalogRecoverySheetModel.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

const std::string kAdvice = CatalogRecoveryIssue::kAdvice;

class CatalogRecoveryOfferTest : public ::testing::Test {
protected:
    testing::StoreRig rig;
    fs::path data = rig.folder.path() / "external" / "Data";
    ProjectRecord project;
    std::shared_ptr<ActiveProjectContext> context;

    void SetUp() override {
        fs::create_directories(data / "Projects");
        rig.persistence.locations->external = true;
        project = rig.makeProject("shoot");
        context = rig.contextAt(project.projectRootPath);
    }

    void openProject() {
        rig.store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                       ProjectV12Record::bootstrap(project),
                             std::nullopt, std::nullopt, false, rig.store.core().openRequest().scanRequest, context);
        rig.loop.runUntilIdle();
        ASSERT_TRUE(rig.store.core().project());
        ASSERT_TRUE(fs::exists(snapshotFile()));
        // The view position is written behind: it lands before a candidate is
        // checked, which reads the view records and then lists their folder.
        ASSERT_TRUE(rig.store.core().flushViewWrites());
    }
    fs::path snapshotFile() const { return data / "Projects" / (project.projectID.text() + ".recovery.json"); }

    // A backup copy of the project's current snapshot, as a candidate to choose.
    fs::path backupCandidate() {
        const fs::path copy = data / "Backups" / "2024" / (project.projectID.text() + ".recovery.json");
        writeFile(copy, readFile(snapshotFile()));
        return copy;
    }

    // Ends the last panel shown with `chosen` and runs what follows.
    void choose(const std::optional<fs::path>& chosen) {
        ASSERT_FALSE(rig.recoveryPanels.empty());
        rig.recoveryPanels.back().second(chosen);
        rig.runBackground();
        rig.runBackground();
    }
};

TEST_F(CatalogRecoveryOfferTest, withoutAnExternalDataFolderTheCommandDoesNothing) {
    openProject();
    rig.persistence.locations->external = false;
    rig.store.recovery().chooseCatalogRecovery();
    EXPECT_TRUE(rig.recoveryPanels.empty());
    EXPECT_FALSE(rig.store.core().save().errorMessage);
}

TEST_F(CatalogRecoveryOfferTest, whileAFileOperationRunsChoosingAndAcceptingDoNothing) {
    openProject();
    rig.store.core().setStorageBusy(true);
    rig.store.recovery().chooseCatalogRecovery();
    EXPECT_TRUE(rig.recoveryPanels.empty());
    EXPECT_FALSE(rig.store.core().save().errorMessage);
}

TEST_F(CatalogRecoveryOfferTest, withNoFolderOpenOrRememberedTheUserIsToldToOpenOne) {
    rig.store.recovery().chooseCatalogRecovery();
    EXPECT_TRUE(rig.recoveryPanels.empty());
    EXPECT_EQ(rig.store.core().save().errorMessage,
              "先に対象の写真フォルダを開いてください。失敗した場合も対象を保持して復旧候補を確認できます。");
}

TEST_F(CatalogRecoveryOfferTest, aChosenCandidateOfTheOpenProjectIsOffered) {
    openProject();
    rig.store.recovery().rememberRecoveryTarget(rig.folder.path() / "other", nullptr);
    const fs::path candidate = backupCandidate();
    rig.store.recovery().chooseCatalogRecovery();
    ASSERT_EQ(rig.recoveryPanels.size(), 1u);
    const RecoveryOpenPanel& panel = rig.recoveryPanels[0].first;
    EXPECT_FALSE(panel.choosesFolders);
    EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{"json"});
    EXPECT_EQ(panel.message,
              "検証するprevious・snapshotバックアップ・View・出力journalを選んでください。候補を確認するまで元記録は書き換えません。");
    EXPECT_EQ(panel.prompt, "復旧候補を確認");
    EXPECT_EQ(panel.startFolder, data);

    choose(candidate);
    const auto& offer = rig.store.recovery().state().catalogRecoveryOffer;
    ASSERT_TRUE(offer) << rig.store.core().save().errorMessage.value_or("");
    EXPECT_EQ(offer->photo, fs::path(project.projectRootPath));
    EXPECT_EQ(offer->context, context);
    ASSERT_TRUE(offer->sourceLease);
    EXPECT_EQ(offer->sourceLease->root(), candidate);
    EXPECT_EQ(offer->proposal.kind, CatalogRecoveryProposal::Kind::snapshot);
    EXPECT_EQ(offer->proposal.source, candidate);

    const CatalogRecoverySheetModel sheet(rig.store.recovery(), *offer);
    EXPECT_EQ(sheet.note(), offer->proposal.note);
    EXPECT_EQ(sheet.photoLine(), "写真：" + project.projectRootPath);
    EXPECT_EQ(sheet.candidateLine(), "候補：" + candidate.string());
}

TEST_F(CatalogRecoveryOfferTest, withNoProjectOpenTheRememberedFolderIsUsed) {
    // The records of a project whose open failed; the store keeps no project.
    AppStoreTestAccess::persistence(rig.store.core()).saveRecovery(project, ProjectExtensionRecord::bootstrap(project),
                                         ProjectV12Record::bootstrap(project));
    ASSERT_FALSE(rig.store.core().project());
    rig.store.recovery().rememberRecoveryTarget(project.projectRootPath, context);
    rig.store.recovery().chooseCatalogRecovery();
    choose(backupCandidate());
    ASSERT_TRUE(rig.store.recovery().state().catalogRecoveryOffer) << rig.store.core().save().errorMessage.value_or("");
    EXPECT_EQ(rig.store.recovery().state().catalogRecoveryOffer->context, context);
    EXPECT_EQ(rig.store.recovery().state().catalogRecoveryOffer->photo, fs::path(project.projectRootPath));
}

TEST_F(CatalogRecoveryOfferTest, aCancelledPanelChangesNothing) {
    openProject();
    rig.store.recovery().chooseCatalogRecovery();
    choose(std::nullopt);
    EXPECT_FALSE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_FALSE(rig.store.core().save().errorMessage);
}

TEST_F(CatalogRecoveryOfferTest, anInvalidCandidateIsRefusedWithItsMessageAndItsAccessEnds) {
    openProject();
    const fs::path candidate = data / "Backups" / "notes.json";
    writeFile(candidate, R"({"notes":true})");
    rig.store.recovery().chooseCatalogRecovery();
    rig.recoveryPanels.back().second(candidate);
    rig.loop.runUntilIdle();
    ASSERT_EQ(rig.background.size(), 1u);
    rig.runBackground();
    EXPECT_FALSE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_EQ(rig.store.core().save().errorMessage, "有効なsnapshot/View/出力journalとして検証できません。" + kAdvice);
}

TEST_F(CatalogRecoveryOfferTest, aNewerChoiceReplacesTheOfferAndAnOlderResultIsDropped) {
    openProject();
    const fs::path first = backupCandidate();
    const fs::path second = data / "Backups" / "2025" / (project.projectID.text() + ".recovery.json");
    writeFile(second, readFile(snapshotFile()));
    rig.store.recovery().chooseCatalogRecovery();
    rig.store.recovery().chooseCatalogRecovery();
    rig.recoveryPanels[0].second(first);
    rig.loop.runUntilIdle();
    rig.recoveryPanels[1].second(second);
    rig.loop.runUntilIdle();
    rig.runBackground();
    ASSERT_TRUE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_EQ(rig.store.recovery().state().catalogRecoveryOffer->proposal.source, second);

    const platform::Uuid shown = rig.store.recovery().state().catalogRecoveryOffer->id;
    rig.store.recovery().chooseCatalogRecovery();
    choose(first);
    EXPECT_EQ(rig.store.recovery().state().catalogRecoveryOffer->proposal.source, first);
    EXPECT_NE(rig.store.recovery().state().catalogRecoveryOffer->id, shown);
}

TEST_F(CatalogRecoveryOfferTest, droppingTheOfferWritesNothingAndEndsAccessToTheFile) {
    openProject();
    rig.store.recovery().chooseCatalogRecovery();
    choose(backupCandidate());
    ASSERT_TRUE(rig.store.recovery().state().catalogRecoveryOffer) << rig.store.core().save().errorMessage.value_or("no message");
    const std::weak_ptr<ProjectAccessLease> lease = rig.store.recovery().state().catalogRecoveryOffer->sourceLease;
    const auto before = testing::readFile(snapshotFile());
    {
        CatalogRecoverySheetModel sheet(rig.store.recovery(), *rig.store.recovery().state().catalogRecoveryOffer);
        sheet.dismiss();
        EXPECT_FALSE(rig.store.recovery().state().catalogRecoveryOffer);
    }
    EXPECT_TRUE(lease.expired());
    EXPECT_EQ(testing::readFile(snapshotFile()), before);
    EXPECT_FALSE(fs::exists(data / "RecoveryPending"));
}

TEST_F(CatalogRecoveryOfferTest, confirmingInstallsInTheBackgroundAndOpensTheFolderAgain) {
    openProject();
    rig.store.recovery().chooseCatalogRecovery();
    choose(backupCandidate());
    ASSERT_TRUE(rig.store.recovery().state().catalogRecoveryOffer);
    const CatalogRecoveryOffer offer = *rig.store.recovery().state().catalogRecoveryOffer;
    rig.hooks.calls.clear();

    CatalogRecoverySheetModel(rig.store.recovery(), offer).confirm();
    EXPECT_FALSE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_TRUE(rig.store.core().isFileOperationRunning());
    EXPECT_EQ(rig.store.recovery().state().storageMessage, "復旧元とcurrent/previousを保全し、関連写真とstagingを照合中…");
    // The image work of the open project stops before the install.
    EXPECT_TRUE(rig.hooks.called("clearSharedImages"));
    EXPECT_TRUE(rig.reopened.empty());

    rig.runBackground();
    EXPECT_FALSE(rig.store.core().isFileOperationRunning());
    EXPECT_EQ(rig.store.recovery().state().storageMessage,
              "記録の保全・照合・復旧が完了しました。旧bytesとstagingはDataのBackups/RecoveryStagingに保持しています。"
              "旧版へは自動同期しません。");
    ASSERT_EQ(rig.reopened.size(), 1u);
    EXPECT_EQ(rig.reopened[0].first, fs::path(project.projectRootPath));
    EXPECT_EQ(rig.reopened[0].second, context);
    EXPECT_EQ(readFile(snapshotFile()), offer.proposal.bytes);
    EXPECT_FALSE(fs::exists(data / "RecoveryPending" / (project.projectID.text() + ".json")));
}

TEST_F(CatalogRecoveryOfferTest, aFailedInstallShowsBothMessagesRemembersTheTargetAndDoesNotReopen) {
    openProject();
    const fs::path candidate = backupCandidate();
    rig.store.recovery().chooseCatalogRecovery();
    choose(candidate);
    ASSERT_TRUE(rig.store.recovery().state().catalogRecoveryOffer);
    writeFile(candidate, "{}");  // changed after it was proposed
    rig.store.recovery().acceptCatalogRecovery(*rig.store.recovery().state().catalogRecoveryOffer);
    rig.runBackground();
    EXPECT_FALSE(rig.store.core().isFileOperationRunning());
    const std::string conflict = StorageFailure::conflict().message();
    EXPECT_EQ(rig.store.recovery().state().storageMessage, conflict);
    EXPECT_EQ(rig.store.core().save().errorMessage,
              "復旧を確定できませんでした。保全した控えを保持し、未確定の場合は通常open/保存を停止します。\n" + conflict);
    EXPECT_EQ(rig.store.recovery().state().recoveryPhotoRoot, fs::path(project.projectRootPath));
    EXPECT_EQ(rig.store.recovery().state().recoveryContext, context);
    EXPECT_TRUE(rig.reopened.empty());
    EXPECT_TRUE(rig.store.core().project());
}

TEST_F(CatalogRecoveryOfferTest, anOutputCandidateAsksForItsDestinationAgain) {
    openProject();
    const fs::path destination = rig.folder.path() / "out";
    writeFile(destination / "DSC1000.ARW", "copied");
    ExternalCopyJournal journal;
    journal.id = platform::Uuid::random();
    journal.projectID = project.projectID;
    journal.revision = project.revision;
    journal.destinationPath = destination.string();
    journal.destinationIdentity = ExternalStorage::identity(destination);
    journal.sourceBinding = rig.persistence.locations->binding(project);
    journal.steps = {ExternalCopyStep{CopyItem{project.assets[0].id, "a", "DSC1000.ARW", 6},
                                      StateMigration::hash("copied"), true}};
    journal.phase = ExternalCopyPhase::copying;
    journal.updatedAt = *platform::parseIso8601("2024-05-01T09:30:15Z");
    const fs::path candidate = data / "Backups" / (journal.id.text() + ".json");
    writeFile(candidate, encodeExternalCopyJournal(journal));
    rig.store.recovery().chooseCatalogRecovery();
    choose(candidate);
    ASSERT_TRUE(rig.store.recovery().state().catalogRecoveryOffer) << rig.store.core().save().errorMessage.value_or("");
    const CatalogRecoveryOffer offer = *rig.store.recovery().state().catalogRecoveryOffer;

    rig.store.recovery().acceptCatalogRecovery(offer);
    ASSERT_EQ(rig.recoveryPanels.size(), 2u);
    const RecoveryOpenPanel& panel = rig.recoveryPanels[1].first;
    EXPECT_TRUE(panel.choosesFolders);
    EXPECT_TRUE(panel.allowedExtensions.empty());
    EXPECT_EQ(panel.message,
              "復旧する出力journalと同じ出力先を選んでください。既コピーをSHAで照合してから、journalを未完了として復旧します。");
    EXPECT_EQ(panel.prompt, "出力先を再照合");
    EXPECT_EQ(panel.startFolder, destination);

    // Cancelled: the sheet stays as it was.
    choose(std::nullopt);
    EXPECT_TRUE(rig.store.recovery().state().catalogRecoveryOffer);
    // A folder that cannot be a destination: an error, and the sheet stays.
    rig.store.recovery().acceptCatalogRecovery(offer);
    choose(rig.folder.path() / "missing");
    EXPECT_TRUE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_EQ(rig.store.core().save().errorMessage, StorageFailure::disconnected().message());
    // Chosen while a file operation runs: nothing starts.
    rig.store.recovery().acceptCatalogRecovery(offer);
    rig.store.core().setStorageBusy(true);
    choose(destination);
    EXPECT_TRUE(rig.store.recovery().state().catalogRecoveryOffer);
    rig.store.core().setStorageBusy(false);
    // The same destination again: installed.
    rig.store.recovery().acceptCatalogRecovery(offer);
    choose(destination);
    EXPECT_FALSE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_EQ(rig.reopened.size(), 1u) << rig.store.core().save().errorMessage.value_or("");
    const auto reopened =
        decodeExternalCopyJournal(readFile(data / "ExternalOutputs" / (journal.id.text() + ".json")));
    EXPECT_EQ(reopened.phase, ExternalCopyPhase::failed);
}

TEST_F(CatalogRecoveryOfferTest, anOpenStoppedOnACandidatePublishesItsOffer) {
    openProject();
    const fs::path candidate = backupCandidate();
    rig.store.recovery().offerCatalogRecovery(CatalogRecoveryIssue("current記録を検証できません。previous候補があります。", candidate),
                                   project.projectRootPath, context, nullptr);
    rig.runBackground();
    ASSERT_TRUE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_FALSE(rig.store.recovery().state().catalogRecoveryOffer->sourceLease);
    EXPECT_EQ(rig.store.recovery().state().catalogRecoveryOffer->context, context);
    EXPECT_EQ(rig.store.recovery().state().catalogRecoveryOffer->photo, fs::path(project.projectRootPath));

    // No candidate named: nothing to propose.
    rig.store.recovery().setCatalogRecoveryOffer(std::nullopt);
    rig.store.recovery().offerCatalogRecovery(CatalogRecoveryIssue("記録を読めません。"), project.projectRootPath, context,
                                              nullptr);
    EXPECT_TRUE(rig.background.empty());
}

TEST_F(CatalogRecoveryOfferTest, aCandidateOfTheOpenThatIsRefusedIsAddedToItsMessage) {
    openProject();
    const fs::path candidate = data / "Backups" / "x.json";
    writeFile(candidate, R"({"x":1})");
    rig.store.core().setErrorMessage("読込停止");
    rig.store.recovery().offerCatalogRecovery(CatalogRecoveryIssue("r", candidate), project.projectRootPath, context,
                                              nullptr);
    rig.runBackground();
    EXPECT_FALSE(rig.store.recovery().state().catalogRecoveryOffer);
    EXPECT_EQ(rig.store.core().save().errorMessage,
              "読込停止\n候補の検証：有効なsnapshot/View/出力journalとして検証できません。" + kAdvice);
}

}  // namespace
}  // namespace selvarin
