#include "output/ExternalCopyRun.h"

#include "output/ExternalCopyRig.h"
#include "output/OutputService.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalCopyRig;

// The application as the external keep-copy sees it: an open project whose
// commits raise its revision, a commit path that can refuse, and the mode.
class FakeHost final : public ExternalCopyHost {
public:
    std::optional<ProjectRecord> project;
    bool configured = true;
    bool refuseCommits = false;
    int commits = 0;

    const ProjectRecord* openProject() const override { return project ? &*project : nullptr; }
    bool commitProject(const ProjectRecord& merged) override {
        ++commits;
        if (refuseCommits || !project || merged.projectID != project->projectID || merged.revision != project->revision)
            return false;
        project = merged;
        project->revision += 1;
        return true;
    }
    bool externalConfigured() const override { return configured; }
};

class ExternalKeepCopyRun : public ::testing::Test {
protected:
    ExternalCopyRig rig;
    FakeHost host;
    ExternalCopyRecords records;
    std::shared_ptr<ExternalCopyCancellation> cancellation = std::make_shared<ExternalCopyCancellation>();
    std::vector<std::string> progress;
    std::function<void(std::int64_t)> onProgress;

    void SetUp() override {
        rig.shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        rig.shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .raw = false});
        rig.openPhotoFolder();
        host.project = rig.project();
    }

    ExternalCopyOutcome work(const std::optional<ExternalCopyJournal>& resume,
                             const std::shared_ptr<const ExternalCopyDestination>& destination) {
        const OutputPlan plan = resume ? ExternalCopyService::resumePlan(*resume, *host.project, std::nullopt)
                                       : rig.plan();
        return ExternalCopyRun::work(rig.service(), plan, *host.project, resume, *destination, cancellation,
                                     [this](std::int64_t finished, std::int64_t total) {
                                         progress.push_back(ExternalCopyRun::progressText(finished, total));
                                         if (onProgress) onProgress(finished);
                                     });
    }
    ExternalCopyReport finish(const ExternalCopyOutcome& outcome) {
        return ExternalCopyRun::finish(outcome, host, rig.service(), records);
    }
    std::size_t recordsIn(const ProjectRecord& project) {
        std::size_t count = 0;
        for (const auto& asset : project.assets) count += asset.outputRecords.size();
        return count;
    }
};

// The resume button counts the copies still to make; once all stand, their records.
TEST(ExternalCopyResumeLabel, CountsTheStepsNotPlacedYet) {
    struct Case {
        const char* name;
        std::vector<bool> placed;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"nothing placed", {false, false, false, false}, "未完了 4件を同じ出力先で再開…"},
        {"one of four placed", {true, false, false, false}, "未完了 3件を同じ出力先で再開…"},
        {"placed out of order", {false, true, true, false}, "未完了 2件を同じ出力先で再開…"},
        {"every copy placed, the records wait", {true, true, true}, "未完了 3件を同じ出力先で再開…"},
    };
    for (const Case& c : cases) {
        ExternalCopyJournal journal;
        for (const bool placed : c.placed) journal.steps.push_back(ExternalCopyStep{CopyItem{}, std::nullopt, placed});
        EXPECT_EQ(ExternalCopyRun::resumeLabel(journal), c.label) << c.name;
    }
}

// A killed save leaves the record writer's temporary beside the journals; the
// next refresh removes it once no write can still own it, and keeps the
// journal, its previous copy and a temporary of a write that may be under way.
TEST_F(ExternalKeepCopyRun, ARefreshRemovesTheTemporaryAKilledSaveLeftAndKeepsTheJournals) {
    const ExternalCopyOutcome done = work(std::nullopt, rig.destination());
    ASSERT_FALSE(done.failure);
    finish(done);
    const fs::path folder = rig.journalFolder();
    const fs::path journal = rig.journalFile(done.journal->id);
    const fs::path previous = folder / (done.journal->id.text() + ".previous.json");
    ASSERT_TRUE(fs::exists(journal));
    ASSERT_TRUE(fs::exists(previous));
    const fs::path killed = folder / (".selvarin-record-" + platform::Uuid::random().text());
    const fs::path underWay = folder / (".selvarin-record-" + platform::Uuid::random().text());
    const fs::path other = folder / ".selvarin-record-not-a-uuid";
    for (const fs::path& file : {killed, underWay, other}) testing::writeFile(file, "{\"version\":1,");
    const auto age = [](const fs::path& file, std::chrono::minutes minutes) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - minutes);
    };
    age(killed, std::chrono::minutes(30));
    age(other, std::chrono::minutes(30));
    age(underWay, std::chrono::minutes(1));

    EXPECT_FALSE(ExternalCopyRun::refresh(records, host, rig.service()));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(underWay)) << "a temporary a write may still own";
    EXPECT_TRUE(fs::exists(other)) << "not the writer's naming";
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(previous)) << "the previous copy stays for recovery";
    EXPECT_EQ(records.lastPath, rig.destinationFolder.string()) << "the completed journal still names the last destination";
}

TEST_F(ExternalKeepCopyRun, ARunIsPlannedCopiedCommittedAndItsJournalCompleted) {
    const auto destination = rig.destination();
    const ExternalCopyOutcome outcome = work(std::nullopt, destination);
    EXPECT_FALSE(outcome.failure);
    ASSERT_TRUE(outcome.journal);
    EXPECT_EQ(outcome.journal->phase, ExternalCopyPhase::awaitingRecord);
    EXPECT_EQ(progress, (std::vector<std::string>{"採用コピー検証済み 1/4（記録確定待ち）", "採用コピー検証済み 2/4（記録確定待ち）",
                                                  "採用コピー検証済み 3/4（記録確定待ち）", "採用コピー検証済み 4/4（記録確定待ち）"}));

    const ExternalCopyReport report = finish(outcome);
    EXPECT_EQ(report.status, ExternalCopyRun::kCompleted);
    EXPECT_FALSE(report.errorMessage);
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(recordsIn(*host.project), 4u);
    EXPECT_EQ(rig.storedJournal(outcome.journal->id).phase, ExternalCopyPhase::completed);
    EXPECT_TRUE(records.pending.empty());
    EXPECT_EQ(records.lastPath, rig.destinationFolder.string());
    EXPECT_EQ(ExternalCopyRun::lastPathLine(records.lastPath), "最後の完了出力先：" + rig.destinationFolder.string());
}

TEST_F(ExternalKeepCopyRun, AStoppedRunKeepsItsCopiesAndRecordsAndIsResumedWithTheSameFolderChosenAgain) {
    onProgress = [this](std::int64_t finished) {
        if (finished == 1) cancellation->cancel();
    };
    const ExternalCopyOutcome stopped = work(std::nullopt, rig.destination());
    EXPECT_EQ(stopped.failure, ExternalCopyFailure::cancelled().message());
    ExternalCopyReport report = finish(stopped);
    EXPECT_EQ(report.status, ExternalCopyFailure::cancelled().message());
    EXPECT_EQ(report.errorMessage, ExternalCopyFailure::cancelled().message());
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(recordsIn(*host.project), 1u);
    ASSERT_EQ(records.pending.size(), 1u);
    EXPECT_EQ(records.pending[0].phase, ExternalCopyPhase::cancelled);
    // The label counts the copies still to make, not the journal's steps.
    EXPECT_EQ(ExternalCopyRun::resumeLabel(records.pending[0]), "未完了 3件を同じ出力先で再開…");
    EXPECT_TRUE(records.lastPath.empty());

    // Another folder at another path is not the journal's.
    fs::create_directories(rig.second.path() / "別の出力先");
    EXPECT_EQ(testing::outcomeOf([&] {
                  ExternalCopyRun::chosenDestination(rig.second.path() / "別の出力先", *host.project, &records.pending[0],
                                                     rig.services());
              }),
              StorageFailure::identity().message());

    const ExternalCopyJournal resumed = records.pending[0];
    const auto again = ExternalCopyRun::chosenDestination(rig.destinationFolder, *host.project, &resumed, rig.services());
    cancellation = std::make_shared<ExternalCopyCancellation>();
    onProgress = nullptr;
    progress.clear();
    report = finish(work(resumed, again));
    EXPECT_EQ(report.status, ExternalCopyRun::kCompleted);
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_EQ(recordsIn(*host.project), 4u);
    EXPECT_TRUE(records.pending.empty());
    EXPECT_EQ(rig.destinationFiles(), rig.expectedFiles(ExternalCopyService::resumePlan(resumed, *host.project, {})));
}

TEST_F(ExternalKeepCopyRun, ASecondKeepCopyIntoTheSameFolderAdoptsTheVerifiedCopiesAlreadyThereAndCopiesTheRest) {
    const auto destination = rig.destination();
    ASSERT_EQ(finish(work(std::nullopt, destination)).status, ExternalCopyRun::kCompleted);
    const auto first = rig.destinationFiles();

    // One more photo kept since: the second plan names the earlier copies as before.
    ProjectRecord project = *host.project;
    rig.shoot.addShot({.stem = "DSC00003", .capture = "2024:05:01 10:00:09", .raw = false});
    project.assets.push_back(rig.project().assets.back());
    host.project = project;
    rig.photoContext->bind(project);
    const OutputPlan second = OutputService(rig.shoot.services()).makePlan(*host.project, OutputMode::both, {});
    ASSERT_EQ(second.items.size(), 5u);

    std::vector<std::string> saves;
    rig.journalSaved = [&](const ExternalCopyJournal& saved) { saves.push_back(std::string(rawValue(saved.phase))); };
    const ExternalCopyOutcome outcome = ExternalCopyRun::work(rig.service(), second, *host.project, std::nullopt,
                                                              *destination, cancellation, {});
    EXPECT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_EQ(saves, (std::vector<std::string>{"planned", "verified", "verified", "verified", "verified", "copying",
                                               "verified", "awaiting-record"}));
    EXPECT_EQ(finish(outcome).status, ExternalCopyRun::kCompleted);
    auto expected = first;
    expected.merge(rig.expectedFiles(second));
    EXPECT_EQ(rig.destinationFiles(), expected);
    EXPECT_EQ(rig.destinationFiles().size(), 5u);
}

TEST_F(ExternalKeepCopyRun, ARefusedCommitKeepsTheCopiesAndTheJournalForALaterResume) {
    host.refuseCommits = true;
    const ExternalCopyOutcome outcome = work(std::nullopt, rig.destination());
    const ExternalCopyReport report = finish(outcome);
    EXPECT_EQ(report.status, ExternalCopyRun::kRecordsUnconfirmed);
    EXPECT_EQ(recordsIn(*host.project), 0u);
    EXPECT_EQ(rig.storedJournal(outcome.journal->id).phase, ExternalCopyPhase::awaitingRecord);
    ASSERT_EQ(records.pending.size(), 1u);

    host.refuseCommits = false;
    const ExternalCopyJournal resumed = records.pending[0];
    EXPECT_EQ(finish(work(resumed, rig.destination())).status, ExternalCopyRun::kCompleted);
    EXPECT_EQ(recordsIn(*host.project), 4u);
}

TEST_F(ExternalKeepCopyRun, ARunThatAddsNoRecordCommitsNothingAndStillCompletesItsJournal) {
    const ExternalCopyOutcome outcome = work(std::nullopt, rig.destination());
    host.project = outcome.project;  // its records were committed before
    EXPECT_EQ(finish(outcome).status, ExternalCopyRun::kCompleted);
    EXPECT_EQ(host.commits, 0);
    EXPECT_EQ(rig.storedJournal(outcome.journal->id).phase, ExternalCopyPhase::completed);
}

TEST_F(ExternalKeepCopyRun, AJournalThatCannotBeCompletedKeepsItsRecordsAndSaysWhy) {
    const ExternalCopyOutcome outcome = work(std::nullopt, rig.destination());
    testing::writeFile(rig.setup.external / "Data" / "RecoveryPending" / (host.project->projectID.text() + ".json"),
                       "{}");
    const ExternalCopyReport report = finish(outcome);
    EXPECT_EQ(report.status, ExternalCopyRun::kCompletionUnconfirmed);
    ASSERT_TRUE(report.errorMessage);
    EXPECT_NE(report.errorMessage->find("記録の復旧が未確定です。"), std::string::npos);
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(rig.storedJournal(outcome.journal->id).phase, ExternalCopyPhase::awaitingRecord);
}

TEST_F(ExternalKeepCopyRun, APlanThatFailsLeavesNoJournalAndItsMessage) {
    const OutputPlan plan = rig.plan();
    testing::writeFile(rig.destinationFolder / plan.items[0].destinationName, "not ours");
    const ExternalCopyOutcome outcome = work(std::nullopt, rig.destination());
    EXPECT_FALSE(outcome.journal);
    EXPECT_EQ(outcome.failure,
              std::string(ExternalCopyService::kDestinationTaken) + plan.items[0].destinationName);
    const ExternalCopyReport report = finish(outcome);
    EXPECT_EQ(report.status, outcome.failure);
    EXPECT_EQ(host.commits, 0);
}

TEST_F(ExternalKeepCopyRun, ARunEndingAfterItsProjectWasClosedOrReplacedChangesNothing) {
    const ExternalCopyOutcome outcome = work(std::nullopt, rig.destination());
    host.project.reset();
    EXPECT_FALSE(finish(outcome).status);
    host.project = rig.project();
    host.project->projectID = platform::Uuid::random();
    const ExternalCopyReport report = finish(outcome);
    EXPECT_FALSE(report.status);
    EXPECT_FALSE(report.errorMessage);
    EXPECT_EQ(host.commits, 0);
    EXPECT_EQ(rig.storedJournal(outcome.journal->id).phase, ExternalCopyPhase::awaitingRecord);
}

TEST_F(ExternalKeepCopyRun, TheListFollowsTheOpenProjectAndNeverShowsAnotherProjectsFolder) {
    EXPECT_EQ(finish(work(std::nullopt, rig.destination())).status, ExternalCopyRun::kCompleted);
    ASSERT_EQ(records.lastPath, rig.destinationFolder.string());

    // Another project opened: its own, empty, list.
    const ProjectRecord first = *host.project;
    host.project->projectID = platform::Uuid::random();
    EXPECT_FALSE(ExternalCopyRun::refresh(records, host, rig.service()));
    EXPECT_TRUE(records.lastPath.empty());
    EXPECT_EQ(records.projectID, host.project->projectID);

    // The first again: its last completed destination is read back.
    host.project = first;
    EXPECT_FALSE(ExternalCopyRun::refresh(records, host, rig.service()));
    EXPECT_EQ(records.lastPath, rig.destinationFolder.string());

    // No external data folder, or no project: nothing pending.
    records.pending.push_back(ExternalCopyJournal{});
    host.configured = false;
    EXPECT_FALSE(ExternalCopyRun::refresh(records, host, rig.service()));
    EXPECT_TRUE(records.pending.empty());
    host.configured = true;
    host.project.reset();
    EXPECT_FALSE(ExternalCopyRun::refresh(records, host, rig.service()));
    EXPECT_TRUE(records.pending.empty());
    EXPECT_TRUE(records.lastPath.empty());
}

TEST_F(ExternalKeepCopyRun, AListingThatFailsKeepsTheListsAndADamagedJournalOfAnotherProjectIsOnlyReported) {
    onProgress = [this](std::int64_t) { cancellation->cancel(); };
    finish(work(std::nullopt, rig.destination()));
    ASSERT_EQ(records.pending.size(), 1u);

    // A damaged journal of another project: reported, and this project's list still read.
    const platform::Uuid stranger = platform::Uuid::random();
    testing::writeFile(rig.journalFolder() / (platform::Uuid::random().text() + ".json"),
                       R"({"projectID":")" + stranger.text() + R"(","steps":[)");
    records.pending.clear();
    const auto reported = ExternalCopyRun::refresh(records, host, rig.service());
    ASSERT_TRUE(reported);
    EXPECT_NE(reported->find("previous"), std::string::npos);
    EXPECT_EQ(records.pending.size(), 1u);

    // A damaged journal of this project fails the listing; the lists stay as they were.
    testing::writeFile(rig.journalFolder() / (platform::Uuid::random().text() + ".json"),
                       R"({"projectID":")" + host.project->projectID.text() + R"(","steps":[)");
    const auto failed = ExternalCopyRun::refresh(records, host, rig.service());
    ASSERT_TRUE(failed);
    EXPECT_EQ(records.pending.size(), 1u);
}

}  // namespace
}  // namespace selvarin
