// The external keep-copy through the real store: the keep-copy command in
// external data mode, the destination panel, the confirmed run off the main
// thread, its end through the commit path and the journal's completion; a
// run killed midway and resumed by a store started again; a cancelled run
// and its resume; the refusals on the way.
#include "output/ExternalStoreRig.h"
#include "output/ExternalCopyStatusModel.h"
#include "output/OperationRecoverySheetModel.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalStoreRig;

class ExternalKeepCopyStore : public ::testing::Test {
protected:
    ExternalStoreRig s;
};

TEST_F(ExternalKeepCopyStore, ARunIsChosenConfirmedCopiedVerifiedCommittedAndCompleted) {
    ASSERT_TRUE(s.store->core().externalConfigured());
    EXPECT_EQ(s.prepare(std::nullopt, s.external.destinationFolder), ExternalCopyRun::kChooseMessage);
    ASSERT_TRUE(s.operations().state().outputPlan);
    EXPECT_FALSE(s.operations().state().outputPreparationCancellation);
    ASSERT_TRUE(s.state().externalCopyDestination);
    EXPECT_EQ(s.state().externalCopyDestination->root(), fs::canonical(s.external.destinationFolder));
    const platform::Uuid generation = s.operations().state().outputPlan->generationID;

    s.operations().executeOutput();
    EXPECT_TRUE(s.store->core().isFileOperationRunning());
    EXPECT_EQ(s.state().externalCopyStatus, ExternalCopyRun::kRunning);
    EXPECT_TRUE(s.state().externalCopyCancellation);
    EXPECT_FALSE(s.operations().state().outputPlan);
    s.runAll(s.runs);

    EXPECT_FALSE(s.store->core().isFileOperationRunning());
    EXPECT_FALSE(s.state().externalCopyCancellation);
    EXPECT_EQ(s.state().externalCopyStatus, ExternalCopyRun::kCompleted);
    EXPECT_EQ(s.errorMessage(), "");
    // Every kept file and its sidecar, byte for byte; the rejected shot not at all.
    EXPECT_EQ(s.placed(), s.expected());
    // RAW first: the RAW and its sidecar of the first shot, the JPEG of the second.
    EXPECT_EQ(s.placed().size(), 3u);
    // The commit's view position is written behind on a worker of its own; once it is on disk,
    // nothing half-written is left anywhere.
    ASSERT_TRUE(s.store->core().flushViewWrites());
    for (const auto& left : s.external.temporaries()) ADD_FAILURE() << "left behind: " << left;
    EXPECT_EQ(s.journal(generation).phase, ExternalCopyPhase::completed);
    EXPECT_EQ(s.state().records.lastPath, s.journal(generation).destinationPath);
    EXPECT_TRUE(s.state().records.pending.empty());
    // The records were committed and saved with one output record per copy.
    EXPECT_EQ(s.outputRecords().size(), 3u);
    ASSERT_TRUE(s.saved);
    EXPECT_EQ(s.saved->assets, s.store->core().project()->assets);
}

// Starting the run takes the storage: the pending inspection draft save is
// cancelled with the portable save.
TEST_F(ExternalKeepCopyStore, StartingTheRunCancelsThePendingDraftSave) {
    s.prepare(std::nullopt, s.external.destinationFolder);
    ASSERT_TRUE(s.operations().state().outputPlan);
    s.store->core().scheduleInspectionDraft();
    const auto draft = s.store->core().save().draftSaveWork;
    ASSERT_TRUE(draft);
    s.operations().executeOutput();
    ASSERT_TRUE(s.store->core().isFileOperationRunning());
    EXPECT_TRUE(draft->isCancelled());
    s.runAll(s.runs);
}

// The run is killed after a number of file calls (every later call fails, as
// nothing more reaches the disk), the store is started again on the same
// folders, and the unfinished run is resumed from its journal.
TEST_F(ExternalKeepCopyStore, ARunKilledMidwayIsResumedAfterARestartToEveryCopyOnceAndVerified) {
    std::size_t calls = 0;
    {
        ExternalStoreRig counting;
        counting.prepare(std::nullopt, counting.external.destinationFolder);
        counting.external.shoot.files.reset();
        counting.execute();
        calls = counting.external.shoot.files.callCount();
        ASSERT_EQ(counting.state().externalCopyStatus, ExternalCopyRun::kCompleted);
    }
    ASSERT_GT(calls, 8u);
    for (const std::size_t killAt : {calls / 8, calls / 3, calls / 2, calls * 3 / 4, calls * 7 / 8}) {
        SCOPED_TRACE("killed before file call " + std::to_string(killAt) + " of " + std::to_string(calls));
        ExternalStoreRig run;
        run.prepare(std::nullopt, run.external.destinationFolder);
        const platform::Uuid first = run.plan.generationID;
        run.external.shoot.files.stopFrom(killAt);
        run.execute();
        // Work on other threads shares the counted file system (the commit's
        // view position is written behind on a worker of its own), so the
        // count varies a little from run to run, and a late kill may fall on
        // that write alone. A run that still says it completed has nothing to
        // resume: its completion, its copies and its records must then all be
        // on disk, which a run whose own writes were cut off cannot show.
        if (run.state().externalCopyStatus == ExternalCopyRun::kCompleted) {
            EXPECT_EQ(run.journal(first).phase, ExternalCopyPhase::completed);
            EXPECT_EQ(run.placed(), run.expected());
            EXPECT_EQ(run.outputRecords().size(), 3u);
            continue;
        }
        EXPECT_GE(run.external.shoot.files.callCount(), killAt) << "a run that stopped before the kill came";

        run.external.shoot.files.reset();
        run.start();
        const auto pending = run.state().records.pending;
        std::optional<ExternalCopyJournal> resuming;
        // A run killed after its journal said it completed (its closed
        // journal not yet removed) has nothing to resume either: its copies
        // and its records are all on disk.
        if (fs::exists(run.external.journalFile(first)) && run.journal(first).phase == ExternalCopyPhase::completed) {
            EXPECT_TRUE(pending.empty());
            EXPECT_EQ(run.placed(), run.expected());
            EXPECT_EQ(run.outputRecords().size(), 3u);
            continue;
        }
        // A run killed before its plan was saved left nothing to resume.
        if (fs::exists(run.external.journalFile(first))) {
            ASSERT_EQ(pending.size(), 1u);
            resuming = pending.front();
            EXPECT_EQ(resuming->id, first);
            EXPECT_NE(resuming->phase, ExternalCopyPhase::completed);
        } else {
            EXPECT_TRUE(pending.empty());
        }
        const std::string message = run.prepare(resuming, run.external.destinationFolder);
        EXPECT_EQ(message, resuming ? ExternalCopyRun::kChooseAgainMessage : ExternalCopyRun::kChooseMessage);
        ASSERT_TRUE(run.operations().state().outputPlan) << run.errorMessage();
        run.execute();
        ASSERT_EQ(run.state().externalCopyStatus, ExternalCopyRun::kCompleted) << run.errorMessage();
        EXPECT_EQ(run.placed(), run.expected());
        // Nothing half-written among the copies. (A journal save cut off by the
        // kill may leave the record writer's unpublished temporary in the data
        // folder; it never replaces a journal and the listing passes it over.)
        for (const auto& left : run.external.temporaries())
            if (left.parent_path() == run.external.destinationFolder) ADD_FAILURE() << "left behind: " << left;
        // Each copy recorded exactly once.
        const auto names = run.outputRecords();
        EXPECT_EQ(names.size(), 3u);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        EXPECT_TRUE(run.state().records.pending.empty());
    }
}

TEST_F(ExternalKeepCopyStore, ACancelledRunKeepsItsCopiesAndIsOfferedForResumptionWithItsStepCount) {
    s.leaveAStoppedRun();

    const std::string cancelled = ExternalCopyFailure::messageFor(ExternalCopyFailure::Case::cancelled);
    EXPECT_EQ(s.state().externalCopyStatus, cancelled);
    EXPECT_EQ(s.errorMessage(), cancelled);
    EXPECT_FALSE(s.state().externalCopyCancellation);
    ASSERT_EQ(s.state().records.pending.size(), 1u);
    const ExternalCopyJournal journal = s.state().records.pending.front();
    EXPECT_EQ(journal.phase, ExternalCopyPhase::cancelled);
    EXPECT_EQ(ExternalCopyRun::resumeLabel(journal), "未完了 3件を同じ出力先で再開…");

    s.prepare(journal, s.external.destinationFolder);
    ASSERT_TRUE(s.operations().state().outputPlan);
    EXPECT_EQ(s.operations().state().outputPlan->generationID, journal.id);
    s.execute();
    EXPECT_EQ(s.state().externalCopyStatus, ExternalCopyRun::kCompleted);
    EXPECT_EQ(s.placed(), s.expected());
    EXPECT_TRUE(s.state().records.pending.empty());
    EXPECT_EQ(s.journal(journal.id).phase, ExternalCopyPhase::completed);
}

// A run that did not finish is offered again at the next start, as an
// unfinished local keep-copy is: the report sheet comes up with its row,
// whose button resumes it with the same destination.
TEST_F(ExternalKeepCopyStore, ARestartOffersAnUnfinishedRunInTheReportSheetAndItsButtonResumesIt) {
    EXPECT_FALSE(s.operations().state().showingOperationRecovery) << "nothing to offer at the first start";
    s.leaveAStoppedRun();
    ASSERT_EQ(s.state().records.pending.size(), 1u);
    const ExternalCopyJournal journal = s.state().records.pending.front();

    s.start();
    EXPECT_TRUE(s.operations().state().showingOperationRecovery) << "the restart offers nothing";
    OperationRecoverySheetModel sheet(s.store->core(), s.operations(), s.operations().external());
    const std::vector<OperationRecoveryRow> rows = sheet.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].external);
    EXPECT_EQ(rows[0].operationID, journal.id);
    EXPECT_EQ(rows[0].footer, OperationRecoveryRow::Footer::resume);
    EXPECT_EQ(rows[0].resumeTitle, "未完了 3件を同じ出力先で再開…");
    EXPECT_TRUE(rows[0].resumeEnabled);
    EXPECT_EQ(rows[0].detailTitle, OperationRecoverySheetModel::kExternalTitle);
    ASSERT_FALSE(rows[0].detailLines.empty());
    EXPECT_EQ(rows[0].detailLines[0], journal.destinationPath);

    // A re-check keeps the sheet while the run is unfinished.
    sheet.recheck();
    s.rig.loop.runUntilIdle();
    EXPECT_TRUE(s.operations().state().showingOperationRecovery);

    sheet.resume(journal.id);
    EXPECT_FALSE(s.operations().state().showingOperationRecovery) << "the sheet stays over the destination panel";
    s.runAll(s.preparations);
    EXPECT_EQ(s.answerPanel(s.external.destinationFolder), ExternalCopyRun::kChooseAgainMessage);
    ASSERT_TRUE(s.operations().state().outputPlan) << s.errorMessage();
    EXPECT_EQ(s.operations().state().outputPlan->generationID, journal.id);
    s.execute();
    EXPECT_EQ(s.state().externalCopyStatus, ExternalCopyRun::kCompleted);
    EXPECT_EQ(s.placed(), s.expected());

    s.start();
    EXPECT_FALSE(s.operations().state().showingOperationRecovery) << "a finished run is offered again";
}

// A resume button that a press could not act on now is disabled with the
// reason beside it, in the report sheet and in the settings' panel alike;
// once the reason is gone the button acts again.
TEST_F(ExternalKeepCopyStore, AResumeThatCannotActNowIsDisabledWithItsReason) {
    s.leaveAStoppedRun();
    ASSERT_EQ(s.state().records.pending.size(), 1u);
    const platform::Uuid someone = s.store->core().project()->assets.front().id;
    struct Case {
        const char* name;
        std::function<void(bool)> hold;  // true: the reason stands; false: it is gone
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"another file operation runs", [&](bool on) { s.store->core().setFileOperationRunning(on); },
         ExternalCopyRun::kBusyRefusal},
        {"a keep waits for Enter",
         [&](bool on) {
             AppStoreTestAccess::setViewPendingKeepIDs(s.store->core(),
                                                       on ? std::set<platform::Uuid>{someone} : std::set<platform::Uuid>{});
         },
         FileOperations::kUnconfirmedEditsRefusal},
        {"the overview board is up", [&](bool on) { s.store->navigation().setShowingOverviewBoard(on); },
         FileOperations::kScreenShownRefusal},
        {"the finish check is up", [&](bool on) { s.store->navigation().setShowingFinishCheck(on); },
         FileOperations::kScreenShownRefusal},
    };
    OperationRecoverySheetModel sheet(s.store->core(), s.operations(), s.operations().external());
    ExternalCopyStatusModel panel(s.store->core(), s.operations().external());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hold(true);
        s.rig.loop.runUntilIdle();
        const std::vector<OperationRecoveryRow> rows = sheet.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_FALSE(rows[0].resumeEnabled);
        EXPECT_EQ(rows[0].resumeReason, c.reason);
        const ExternalCopyStatusContent content = panel.content();
        ASSERT_EQ(content.resumes.size(), 1u);
        EXPECT_FALSE(content.resumes[0].enabled);
        EXPECT_EQ(content.resumes[0].reason, c.reason);
        // A press that reaches the model anyway starts nothing.
        panel.resume(content.resumes[0].journalID);
        EXPECT_TRUE(s.preparations.empty());
        c.hold(false);
        s.rig.loop.runUntilIdle();
        EXPECT_TRUE(sheet.rows()[0].resumeEnabled);
        EXPECT_EQ(sheet.rows()[0].resumeReason, "");
        EXPECT_TRUE(panel.content().resumes[0].enabled);
    }
}

TEST_F(ExternalKeepCopyStore, ResumingWithAnotherFolderIsRefusedByIdentityAndShowsNoPlan) {
    s.leaveAStoppedRun();
    ASSERT_EQ(s.state().records.pending.size(), 1u);

    const fs::path other = s.external.second.path() / "別の出力先";
    fs::create_directories(other);
    s.prepare(s.state().records.pending.front(), other);
    EXPECT_FALSE(s.operations().state().outputPlan);
    EXPECT_EQ(s.errorMessage(), StorageFailure::messageFor(StorageFailure::Case::identity));
    EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(ExternalKeepCopyStore, CancellingThePanelLeavesNoPlanNoMessageAndNoPreparation) {
    EXPECT_EQ(s.prepare(std::nullopt, std::nullopt), ExternalCopyRun::kChooseMessage);
    EXPECT_FALSE(s.operations().state().outputPlan);
    EXPECT_FALSE(s.operations().state().isPreparingOutput);
    EXPECT_FALSE(s.operations().state().outputPreparationCancellation);
    EXPECT_EQ(s.errorMessage(), "");
    EXPECT_TRUE(s.placed().empty());
}

TEST_F(ExternalKeepCopyStore, AChoiceReturningAfterTheProjectChangedIsDroppedAndThePreparationEnds) {
    s.operations().prepareOutput();
    s.runAll(s.preparations);
    ASSERT_EQ(s.rig.hooks.folderRequests.size(), 1u);
    // A decision committed while the panel is up makes the plan stale.
    ProjectRecord changed = *s.store->core().project();
    changed.assets.front().review = ReviewState::reject;
    ASSERT_TRUE(s.store->core().commitProjectDomainMutation(changed, s.store->core().open().v12Record, std::nullopt,
                                                            std::nullopt));
    s.answerPanel(s.external.destinationFolder);
    EXPECT_FALSE(s.operations().state().outputPlan);
    EXPECT_FALSE(s.operations().state().outputPreparationCancellation);
    EXPECT_FALSE(s.state().externalCopyDestination);
}

TEST_F(ExternalKeepCopyStore, ADestinationInsideThePhotoFolderIsRefused) {
    const fs::path inside = s.external.shoot.root / "出力";
    fs::create_directories(inside);
    s.prepare(std::nullopt, inside);
    EXPECT_FALSE(s.operations().state().outputPlan);
    EXPECT_EQ(s.errorMessage(), AccessFailure::messageFor(AccessFailure::Case::invalidPath));
}

TEST_F(ExternalKeepCopyStore, TheSampleProjectAndAnUnconfirmedSaveAreRefusedBeforeAnyPanel) {
    s.store->core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                        s.store->core().project()->projectID);
    s.operations().prepareOutput();
    EXPECT_EQ(s.errorMessage(), StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
    EXPECT_TRUE(s.rig.hooks.folderRequests.empty());
    EXPECT_TRUE(s.preparations.empty());
}

// A confirmed run that cannot start says why in the status line, starts
// nothing and keeps the plan waiting for confirmation.
struct RunRefusal {
    const char* name;
    std::function<void(ExternalStoreRig&)> arrange;
    const char* status;
};

class ExternalKeepCopyRunRefusal : public ::testing::TestWithParam<RunRefusal> {};

TEST_P(ExternalKeepCopyRunRefusal, SaysWhyStartsNothingAndKeepsThePlan) {
    ExternalStoreRig s;
    s.prepare(std::nullopt, s.external.destinationFolder);
    ASSERT_TRUE(s.operations().state().outputPlan);
    const std::optional<OutputPlan> waiting = s.operations().state().outputPlan;
    s.store->core().setActivity(std::string());
    GetParam().arrange(s);

    s.keepCopy().executeExternalOutput();
    EXPECT_EQ(s.store->core().save().activity, GetParam().status);
    EXPECT_TRUE(s.runs.empty()) << "no run was handed off";
    EXPECT_FALSE(s.state().externalCopyCancellation);
    EXPECT_EQ(s.state().externalCopyStatus, "") << "the run's own status line is left alone";
    EXPECT_EQ(s.operations().state().outputPlan, waiting);
    EXPECT_TRUE(s.placed().empty());
    EXPECT_EQ(s.errorMessage(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalKeepCopyRunRefusal,
    ::testing::Values(
        RunRefusal{"sampleProject",
                   [](ExternalStoreRig& s) {
                       const fs::path root = s.external.shoot.root;
                       AppStoreTestAccess::setActiveContext(s.store->core(), std::make_shared<ActiveProjectContext>(
                           ProjectAccessLease::make(root, false), std::nullopt,
                           ActiveProjectContext::Role::bundleSample, std::nullopt,
                           ProjectAccessCoordinator::identity(root), s.rig.accessServices.services().access()));
                   },
                   ExternalCopyRun::kSampleRefusal},
        RunRefusal{"anotherFileOperationRunning",
                   [](ExternalStoreRig& s) { s.store->core().setFileOperationRunning(true); },
                   ExternalCopyRun::kBusyRefusal},
        RunRefusal{"noProjectOpen",
                   [](ExternalStoreRig& s) { AppStoreTestAccess::setProject(*s.store, std::nullopt); },
                   ExternalCopyRun::kNoProjectRefusal},
        RunRefusal{"noDestinationChosen", [](ExternalStoreRig& s) { s.keepCopy().forgetDestination(); },
                   ExternalCopyRun::kNoPlanRefusal}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExternalKeepCopyStore, AConfirmedRunWithoutAPlanSaysSo) {
    s.keepCopy().executeExternalOutput();
    EXPECT_EQ(s.store->core().save().activity, ExternalCopyRun::kNoPlanRefusal);
    EXPECT_TRUE(s.runs.empty());
}

TEST_F(ExternalKeepCopyStore, TheScreensSeeTheExternalModeAndTheChosenDestination) {
    KeepCopyControls& screens = s.store->keepCopyControls();
    EXPECT_TRUE(screens.externalDataMode());
    EXPECT_EQ(screens.externalCopyDestinationRoot(), std::nullopt) << "none until one is chosen";
    s.prepare(std::nullopt, s.external.destinationFolder);
    EXPECT_EQ(screens.externalCopyDestinationRoot(), fs::canonical(s.external.destinationFolder));
}

TEST_F(ExternalKeepCopyStore, RevealShowsTheChosenDestinationInTheFileManager) {
    s.operations().openSelectedInFinder();
    EXPECT_EQ(s.answerPanel(s.external.destinationFolder), ExternalCopyRun::kRevealMessage);
    ASSERT_EQ(s.revealed.size(), 1u);
    EXPECT_EQ(s.revealed.front(), fs::canonical(s.external.destinationFolder));
}

TEST_F(ExternalKeepCopyStore, AnotherProjectOpenedForgetsTheLastDestinationAndThePendingRuns) {
    s.prepare(std::nullopt, s.external.destinationFolder);
    s.execute();
    ASSERT_FALSE(s.state().records.lastPath.empty());
    ProjectRecord other = *s.saved;
    other.projectID = platform::Uuid::random();
    s.saved = other;
    s.start();
    EXPECT_EQ(s.state().records.lastPath, "");
    EXPECT_TRUE(s.state().records.pending.empty());
}

}  // namespace
}  // namespace selvarin
