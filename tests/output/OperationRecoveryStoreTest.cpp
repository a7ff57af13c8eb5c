// Interrupted keep-copies through the store: the reports at the next open,
// the safe resume committed as a project change, the journal closed once
// nothing is left, a complete journal closed instead of told at every open,
// a reviewed journal set aside, and the refusals.
#include "model/OLError.h"
#include "output/store/FileOperations.h"
#include "output/JournalReconciliation.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "platform/JsonTree.h"
#include "storage/failures/StorageFailure.h"
#include "store/StoreTestRig.h"
#include "support/SimulatedCrash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using State = OutputRecoveryReport::State;
using testing::ShootRig;

using Crash = testing::SimulatedCrash;

class OperationRecoveryStore : public ::testing::Test {
protected:
    testing::StoreRig rig;
    ShootRig shoot;
    std::vector<platform::Work> runs;
    AppStore store{[this] {
        AppStore::Environment environment = rig.environment();
        environment.hooks.output = nullptr;  // the application's: an open refreshes the reports
        environment.fileOperationRunners.runFileOperation = [this](platform::Work w) { runs.push_back(std::move(w)); };
        return environment;
    }()};

    void SetUp() override {
        rig.persistence.access->addRoot(shoot.root);
        shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00"});
        shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .jpegReview = ReviewState::reject});
    }

    // The resume as the sheet's button starts it, its background work run and its result applied.
    void resume(const platform::Uuid& operation) {
        store.fileOperations().recoverOutputTransaction(operation);
        for (std::size_t i = 0; i < runs.size(); ++i) runs[i]();
        runs.clear();
        rig.loop.runUntilIdle();
    }

    void open(const ProjectRecord& project) {
        store.core().beginOpen(project.projectRootPath, project.projectID);
        store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                   ProjectV12Record::bootstrap(project),
                         std::nullopt, std::nullopt, false, store.core().openRequest().scanRequest, nullptr);
        rig.loop.runUntilIdle();
    }

    // A keep-copy of the shoot stopped after journal save `at`, run with the
    // store's own journal services; the project on disk never got its records.
    platform::Uuid stoppedKeepCopy(std::size_t at) {
        OutputServices services = store.fileOperations().outputServices();
        const OutputPlan plan = OutputService(services).makePlan(shoot.project, OutputMode::both, {});
        std::size_t count = 0;
        services.journalSaved = [&](const OutputTransactionJournal&) {
            if (++count == at) throw Crash{};
        };
        ProjectRecord result = shoot.project;
        EXPECT_THROW(OutputService(services).execute(plan, result), Crash);
        return plan.generationID;
    }
    std::size_t records() const {
        std::size_t n = 0;
        for (const auto& asset : store.core().project()->assets) n += asset.outputRecords.size();
        return n;
    }
    bool journalOpen(const platform::Uuid& id) {
        const auto found =
            LocalOperationJournal::discoverOutputTransactions(store.fileOperations().outputServices(),
                                                              shoot.project.projectID, false);
        return std::any_of(found.journals.begin(), found.journals.end(),
                           [&](const OutputTransactionJournal& j) { return j.operationID == id; });
    }
};

TEST_F(OperationRecoveryStore, AStoppedKeepCopyIsReportedAtTheNextOpenAndTheResumeCommitsAndClosesIt) {
    // A plan of three files (RAW, JPG, the second RAW); stopped with the
    // first placed and the second verified in staging.
    const platform::Uuid operation = stoppedKeepCopy(1 + 7 + 3);
    open(shoot.project);
    const auto& reports = store.fileOperations().state().pendingRecoveryReports;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].operationID, operation);
    EXPECT_EQ(reports[0].state, State::partiallyRecoverable);
    EXPECT_TRUE(store.fileOperations().state().showingOperationRecovery);

    const std::int64_t revision = store.core().project()->revision;
    // The resume works in the background: meanwhile the store says so, and
    // takes no other file operation; the main thread never copied a byte.
    store.fileOperations().recoverOutputTransaction(operation);
    rig.loop.runUntilIdle();
    EXPECT_TRUE(store.core().isFileOperationRunning());
    EXPECT_EQ(store.core().save().activity, "採用コピーを照合して再開中…");
    EXPECT_EQ(store.core().project()->revision, revision);
    EXPECT_EQ(runs.size(), 1u);
    store.fileOperations().recoverOutputTransaction(operation);
    EXPECT_EQ(runs.size(), 1u) << "a second resume started while the first runs";
    resume(operation);
    EXPECT_FALSE(store.core().isFileOperationRunning());
    EXPECT_FALSE(store.core().save().errorMessage) << *store.core().save().errorMessage;
    EXPECT_EQ(store.core().save().activity, "採用コピーの実ファイルと履歴を照合して復旧しました");
    EXPECT_EQ(store.core().project()->revision, revision + 1);
    EXPECT_EQ(records(), 3u);
    EXPECT_FALSE(journalOpen(operation));
    EXPECT_TRUE(store.fileOperations().state().pendingRecoveryReports.empty());
    EXPECT_FALSE(store.fileOperations().state().showingOperationRecovery);

    // The committed records are those a plain keep-copy would have made: a
    // second resume finds no journal and adds nothing.
    resume(operation);
    EXPECT_EQ(store.core().save().errorMessage, std::string(OutputResume::kJournalNotFound));
    EXPECT_EQ(records(), 3u);
}

TEST_F(OperationRecoveryStore, StepsLeftForReviewKeepTheJournalOpenAfterTheCommit) {
    const platform::Uuid operation = stoppedKeepCopy(1 + 7 + 3);
    // Someone else's file where the verified second copy was to go.
    const auto journal =
        LocalOperationJournal::discoverOutputTransactions(store.fileOperations().outputServices(),
                                                          shoot.project.projectID, false)
            .journals.at(0);
    std::ofstream(shoot.root / journal.steps[1].destinationRelativePath) << "not ours";
    open(shoot.project);
    EXPECT_EQ(store.fileOperations().state().pendingRecoveryReports.at(0).state, State::conflict);

    resume(operation);
    EXPECT_EQ(store.core().save().activity, "確認済みのコピーを保存しました。残りの処理記録は保持しています");
    EXPECT_EQ(records(), 2u);
    EXPECT_TRUE(journalOpen(operation));
    EXPECT_EQ(testing::fileBytes(shoot.root / journal.steps[1].destinationRelativePath), "not ours");
    ASSERT_EQ(store.fileOperations().state().pendingRecoveryReports.size(), 1u);
    EXPECT_EQ(store.fileOperations().state().pendingRecoveryReports[0].state, State::conflict);

    // Reviewed by the user: set aside, the journal kept on disk, no longer reported.
    store.fileOperations().stopTrackingOutputTransaction(operation);
    EXPECT_TRUE(store.fileOperations().state().pendingRecoveryReports.empty());
    EXPECT_FALSE(store.fileOperations().state().showingOperationRecovery);
    const auto all =
        LocalOperationJournal::discoverOutputTransactions(store.fileOperations().outputServices(),
                                                          shoot.project.projectID, true);
    ASSERT_EQ(all.journals.size(), 1u);
    EXPECT_TRUE(all.journals[0].noLongerTracked);
    EXPECT_FALSE(all.journals[0].completed);
    store.fileOperations().refreshOperationRecovery(std::nullopt);
    EXPECT_TRUE(store.fileOperations().state().pendingRecoveryReports.empty());
}

// A journal that reconciles as complete (its records reached the project,
// the close did not happen) is closed at the open: told once, not again.
TEST_F(OperationRecoveryStore, ACompleteJournalIsClosedAtTheOpenAndNotToldAgain) {
    OutputServices services = store.fileOperations().outputServices();
    const OutputPlan plan = OutputService(services).makePlan(shoot.project, OutputMode::both, {});
    ProjectRecord result = shoot.project;
    OutputService(services).execute(plan, result);  // every file placed; the close never came
    open(result);
    ASSERT_EQ(store.fileOperations().state().pendingRecoveryReports.size(), 1u);
    EXPECT_EQ(store.fileOperations().state().pendingRecoveryReports[0].state, State::complete);
    EXPECT_FALSE(journalOpen(plan.generationID));
    store.fileOperations().refreshOperationRecovery(std::nullopt);
    EXPECT_TRUE(store.fileOperations().state().pendingRecoveryReports.empty());
}

// The same journal checked against a project that is not the open, saved one
// (the resume's working copy after a failure) is not closed.
TEST_F(OperationRecoveryStore, OnlyTheOpenSavedProjectClosesAJournal) {
    OutputServices services = store.fileOperations().outputServices();
    const OutputPlan plan = OutputService(services).makePlan(shoot.project, OutputMode::both, {});
    ProjectRecord result = shoot.project;
    OutputService(services).execute(plan, result);
    open(shoot.project);  // the project as saved before the run: not complete
    EXPECT_EQ(store.fileOperations().state().pendingRecoveryReports.at(0).state, State::historyCanBeRecovered);
    store.fileOperations().refreshOperationRecovery(result);  // complete against the records, but not the open project
    EXPECT_EQ(store.fileOperations().state().pendingRecoveryReports.at(0).state, State::complete);
    EXPECT_TRUE(journalOpen(plan.generationID));
}

TEST_F(OperationRecoveryStore, TheResumeRefusesWhileASaveIsUnconfirmedOrAFileOperationRuns) {
    const platform::Uuid operation = stoppedKeepCopy(4);
    open(shoot.project);
    const ProjectRecord before = *store.core().project();
    store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), before.projectID);
    resume(operation);
    EXPECT_EQ(store.core().save().errorMessage, StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
    EXPECT_EQ(*store.core().project(), before);
    EXPECT_TRUE(journalOpen(operation));
}

TEST_F(OperationRecoveryStore, NothingRecoverableIsAnErrorAndTheProjectStays) {
    const platform::Uuid operation = stoppedKeepCopy(4);  // the first file verified in staging
    const auto journal =
        LocalOperationJournal::discoverOutputTransactions(store.fileOperations().outputServices(),
                                                          shoot.project.projectID, false)
            .journals.at(0);
    // The staged copy torn, the rest made impossible: review only.
    std::ofstream(shoot.root / journal.steps[0].stagingRelativePath) << "torn";
    ProjectRecord project = shoot.project;
    for (auto& asset : project.assets) asset.review = ReviewState::reject;
    open(project);
    const ProjectRecord before = *store.core().project();
    resume(operation);
    EXPECT_EQ(store.core().save().errorMessage, std::string(OutputResume::kNothingRecoverable));
    EXPECT_EQ(*store.core().project(), before);
    EXPECT_TRUE(journalOpen(operation));
    EXPECT_EQ(testing::fileBytes(shoot.root / journal.steps[0].stagingRelativePath), "torn");
}

// With no project open the list holds the waiting reports and the sheet's
// flag is left as it was.
TEST_F(OperationRecoveryStore, WithNoProjectTheListWaitsAndTheSheetIsLeftAlone) {
    stoppedKeepCopy(2);
    store.fileOperations().refreshOperationRecovery(std::nullopt);
    ASSERT_EQ(store.fileOperations().state().pendingRecoveryReports.size(), 1u);
    EXPECT_EQ(store.fileOperations().state().pendingRecoveryReports[0].state, State::waitingForProject);
    EXPECT_FALSE(store.fileOperations().state().showingOperationRecovery);
    store.fileOperations().setShowingOperationRecovery(true);
    store.fileOperations().refreshOperationRecovery(std::nullopt);
    EXPECT_TRUE(store.fileOperations().state().showingOperationRecovery);
}

}  // namespace
}  // namespace selvarin
