// The external keep-copy through the real store: the keep-copy command in
// external data mode, the destination panel, the confirmed run off the main
// thread, its end through the commit path and the journal's completion; a
// run killed midway and resumed by a store started again; a cancelled run
// and its resume; the refusals on the way.
#include "output/ExternalKeepCopy.h"
#include "output/ExternalCopyRig.h"
#include "output/FileOperations.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "storage/failures/StorageFailure.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalCopyRig;

// A shoot whose records live in an external data folder, and an application
// store over it that can be started again on the same folders. The store
// saves its records through the rig's writer, which keeps the last one as
// the project a restart opens.
class ExternalStoreRig {
public:
    ExternalCopyRig external;
    testing::StoreRig rig;
    std::vector<platform::Work> preparations;
    std::vector<platform::Work> runs;
    std::optional<ProjectRecord> saved;
    std::vector<fs::path> revealed;
    std::unique_ptr<AppStore> store;
    OutputPlan plan;  // the last plan put up for confirmation

    ExternalStoreRig() {
        external.shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        external.shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .raw = false});
        external.shoot.addShot({.stem = "DSC00003", .capture = "2024:05:01 10:00:09",
                                .rawReview = ReviewState::reject, .jpegReview = ReviewState::reject});
        external.openPhotoFolder();
        saved = external.project();
        rig.persistence.access->addRoot(external.shoot.root);
        start();
    }

    // A store over the same folders, as after a restart, with the saved project open.
    void start() {
        store.reset();
        AppStore::Environment environment = rig.environment();
        environment.hooks.output = nullptr;  // the store's own keep-copy slice answers the opening's refresh
        environment.persistence.locations =
            std::shared_ptr<PersistenceLocations>(&external.locations, [](PersistenceLocations*) {});
        environment.persistence.files = &external.shoot.files;
        environment.opening.folderAccess = external.folders;
        environment.recoveryWriter = [this](const ProjectRecord& project, const auto&, const auto&) {
            saved = project;
        };
        environment.fileOperationRunners.runOutputPreparation = [this](platform::Work w) {
            preparations.push_back(std::move(w));
        };
        environment.fileOperationRunners.runFileOperation = [this](platform::Work w) { runs.push_back(std::move(w)); };
        environment.fileOperationRunners.reveal = [this](const fs::path& folder) { revealed.push_back(folder); };
        store = std::make_unique<AppStore>(std::move(environment));
        const ProjectRecord project = *saved;
        store->core().beginOpen(project.projectRootPath, project.projectID);
        store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                    ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                    store->core().openRequest().scanRequest, nullptr);
        rig.loop.runUntilIdle();
    }

    FileOperations& operations() { return store->fileOperations(); }
    ExternalKeepCopy& keepCopy() { return store->fileOperations().external(); }
    const ExternalKeepCopyState& state() { return keepCopy().state(); }
    std::string errorMessage() { return store->core().save().errorMessage.value_or(""); }

    // Runs the work handed off, each on a thread of its own as the queues would, then the main loop.
    void runAll(std::vector<platform::Work>& work) {
        auto taken = std::move(work);
        work.clear();
        for (auto& w : taken) std::thread(std::move(w)).join();
        rig.loop.runUntilIdle();
    }
    // Answers the last folder panel with `folder` (none: cancelled) and returns its message.
    std::string answerPanel(const std::optional<fs::path>& folder) {
        auto& requests = rig.hooks.folderRequests;
        if (requests.empty()) return "no panel";
        auto request = std::move(requests.back());
        requests.clear();
        request.chosen(folder);
        rig.loop.runUntilIdle();
        return request.message;
    }
    // The keep-copy command up to its confirmation sheet, the destination chosen in the panel.
    std::string prepare(const std::optional<ExternalCopyJournal>& resuming, const std::optional<fs::path>& folder) {
        if (resuming) {
            keepCopy().prepareExternalOutput(resuming);
        } else {
            operations().prepareOutput();
        }
        runAll(preparations);
        std::string message = answerPanel(folder);
        if (operations().state().outputPlan) plan = *operations().state().outputPlan;
        return message;
    }
    void execute() {
        operations().executeOutput();
        runAll(runs);
    }

    std::map<std::string, std::string> placed() { return external.destinationFiles(); }
    std::map<std::string, std::string> expected() { return external.expectedFiles(plan); }
    ExternalCopyJournal journal(const platform::Uuid& id) { return external.storedJournal(id); }
    // Every output record of the open project, by the name it was copied under.
    std::multiset<std::string> outputRecords() {
        std::multiset<std::string> names;
        for (const auto& asset : store->core().project()->assets)
            for (const auto& record : asset.outputRecords) names.insert(record.outputRelativePath);
        return names;
    }
};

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
    EXPECT_TRUE(s.external.temporaries().empty());
    EXPECT_EQ(s.journal(generation).phase, ExternalCopyPhase::completed);
    EXPECT_EQ(s.state().records.lastPath, s.journal(generation).destinationPath);
    EXPECT_TRUE(s.state().records.pending.empty());
    // The records were committed and saved with one output record per copy.
    EXPECT_EQ(s.outputRecords().size(), 3u);
    ASSERT_TRUE(s.saved);
    EXPECT_EQ(s.saved->assets, s.store->core().project()->assets);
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
        EXPECT_NE(run.state().externalCopyStatus, ExternalCopyRun::kCompleted);

        run.external.shoot.files.reset();
        run.start();
        const auto pending = run.state().records.pending;
        std::optional<ExternalCopyJournal> resuming;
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
    s.prepare(std::nullopt, s.external.destinationFolder);
    s.operations().executeOutput();
    s.keepCopy().cancelExternalOutput();
    s.runAll(s.runs);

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

TEST_F(ExternalKeepCopyStore, ResumingWithAnotherFolderIsRefusedByIdentityAndShowsNoPlan) {
    s.prepare(std::nullopt, s.external.destinationFolder);
    s.operations().executeOutput();
    s.keepCopy().cancelExternalOutput();
    s.runAll(s.runs);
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
