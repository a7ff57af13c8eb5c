// A keep-copy stopped at every journal save, as a crash there would stop it,
// is reported with the right verdict at the next check and finished by the
// safe resume: every planned file placed once with the original's bytes, one
// output record per file however often the resume runs, nothing overwritten,
// the originals untouched. A tampered journal moves nothing.
#include "model/OLError.h"
#include "output/JournalReconciliation.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "support/SimulatedCrash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using State = OutputRecoveryReport::State;
using testing::ShootRig;

using Crash = testing::SimulatedCrash;

// Every regular file under `folder` (relative path → bytes); none when it is missing.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.symlink_status().type() == fs::file_type::regular)
            out[fs::relative(entry.path(), folder).string()] = testing::fileBytes(entry.path());
    return out;
}

// The shoot every run copies: a RAW+JPEG pair with a sidecar and a kept RAW.
void writeShoot(ShootRig& rig) {
    rig.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
    rig.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .jpegReview = ReviewState::reject});
}

class KeepCopyResume : public ::testing::Test {
protected:
    ShootRig rig;
    OutputPlan planned;
    std::size_t saves = 0;

    void SetUp() override {
        writeShoot(rig);
        planned = OutputService(rig.services()).makePlan(rig.project, OutputMode::both, {});
        ASSERT_EQ(planned.items.size(), 4u);  // ARW, sidecar, JPG, the second RAW
        ShootRig scratch;
        fs::copy(rig.root, scratch.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        scratch.project = rig.project;
        scratch.project.projectRootPath = scratch.root.string();
        ProjectRecord result = scratch.project;
        OutputServices services = scratch.services();
        services.journalSaved = [&](const OutputTransactionJournal&) { ++saves; };
        OutputService(services).execute(planned, result);
    }

    // A copy of the shoot whose keep-copy stopped right after journal save `at`.
    struct Stopped {
        std::unique_ptr<ShootRig> rig;
        OutputTransactionJournal journal;  // as last saved
    };
    Stopped stopAt(std::size_t at) {
        Stopped out{std::make_unique<ShootRig>(), {}};
        ShootRig& run = *out.rig;
        fs::copy(rig.root, run.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        run.project = rig.project;
        run.project.projectRootPath = run.root.string();
        ProjectRecord result = run.project;
        OutputServices services = run.services();
        std::size_t count = 0;
        services.journalSaved = [&](const OutputTransactionJournal& journal) {
            if (++count == at) {
                out.journal = journal;
                throw Crash{};
            }
        };
        EXPECT_THROW(OutputService(services).execute(planned, result), Crash);
        return out;
    }
};

// What reconciliation must say of a step the run left in `phase`, against
// the project as last saved (the run's records never reached it).
const char* expectedLine(OutputTransactionPhase phase) {
    switch (phase) {
        case OutputTransactionPhase::planned:
        case OutputTransactionPhase::copying: return "：コピー未着手または再実行が必要";
        case OutputTransactionPhase::copied:
        case OutputTransactionPhase::verified:
        case OutputTransactionPhase::placing: return "：検証済み一時コピーから再開可能";
        default: return "：配置済み、履歴確定待ち";
    }
}

TEST_F(KeepCopyResume, AStopAtEveryStepIsReportedRightAndTheResumeFinishesItOnce) {
    ASSERT_EQ(saves, 7 * planned.items.size() + 2);
    for (std::size_t at = 1; at <= saves; ++at) {
        SCOPED_TRACE("stopped after journal save " + std::to_string(at));
        Stopped stopped = stopAt(at);
        ShootRig& run = *stopped.rig;
        const auto originals = run.originals();
        const fs::path kept = run.root / run.project.selectedRelativePath;

        // The next open: the project as saved before the run.
        const auto reports = LocalOperationJournal::recoveryReports(run.services(), run.project);
        ASSERT_EQ(reports.size(), 1u);
        const OutputRecoveryReport& report = reports[0];
        bool resumable = false;
        bool retry = false;
        ASSERT_EQ(report.details.size(), stopped.journal.steps.size());
        for (std::size_t i = 0; i < stopped.journal.steps.size(); ++i) {
            const auto& step = stopped.journal.steps[i];
            const std::string line = expectedLine(step.phase);
            EXPECT_EQ(report.details[i], planned.items[i].destinationName + line) << "step " << i;
            (line == "：コピー未着手または再実行が必要" ? retry : resumable) = true;
        }
        const State state = resumable && retry ? State::partiallyRecoverable
                            : resumable        ? State::historyCanBeRecovered
                                               : State::retryRequired;
        EXPECT_EQ(report.state, state) << rawValue(report.state);
        EXPECT_TRUE(report.canRecover);  // every copy left can be finished or made again

        // The resume finishes every file.
        ProjectRecord project = run.project;
        const OutputRecoveryOutcome outcome = OutputService(run.services()).recover(report.operationID, project);
        EXPECT_EQ(outcome, (OutputRecoveryOutcome{4, 0, 0}));
        for (const auto& item : planned.items) {
            EXPECT_EQ(testing::fileBytes(kept / item.destinationName), testing::fileBytes(run.root / item.source))
                << item.destinationName;
        }
        EXPECT_EQ(filesUnder(kept).size(), planned.items.size());
        std::size_t records = 0;
        for (const auto& asset : project.assets) records += asset.outputRecords.size();
        EXPECT_EQ(records, planned.items.size());
        for (const auto& asset : project.assets)
            for (const auto& record : asset.outputRecords) {
                EXPECT_EQ(record.generationID, planned.generationID);
                EXPECT_EQ(record.isSidecar, record.outputRelativePath.ends_with(".xmp"));
            }
        const fs::path staging =
            run.root / run.project.recordsRelativePath / "output-staging" / planned.generationID.text();
        EXPECT_TRUE(filesUnder(staging).empty());
        EXPECT_EQ(run.originals(), originals);
        EXPECT_TRUE(run.temporaries().empty());
        const platform::Json history = platform::parseJson(
            testing::fileBytes(run.root / run.project.recordsRelativePath / OutputService::kHistoryFile));
        ASSERT_EQ(history["generations"].size(), 1u);
        EXPECT_EQ(history["generations"][0]["generation_id"], planned.generationID.text());
        EXPECT_EQ(history["generations"][0]["items"].size(), planned.items.size());

        // Again: everything is found in place and recorded; nothing is added or moved.
        const auto placed = filesUnder(kept);
        ProjectRecord again = project;
        EXPECT_EQ(OutputService(run.services()).recover(report.operationID, again), (OutputRecoveryOutcome{4, 0, 0}));
        EXPECT_EQ(again, project);
        EXPECT_EQ(filesUnder(kept), placed);

        // Reconciled against the updated project the journal is complete, and it closes.
        const auto after = LocalOperationJournal::recoveryReports(run.services(), project);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].state, State::complete);
        EXPECT_NO_THROW(LocalOperationJournal::markOutputCompleted(run.services(), report.operationID, project));
        EXPECT_TRUE(LocalOperationJournal::recoveryReports(run.services(), project).empty());
    }
}

// A kill leaves the copies written ahead of their turn half-written under
// their temporary names; the resume removes them and the staging folder, and
// leaves every other file there alone.
TEST_F(KeepCopyResume, TheResumeRemovesTheHalfWrittenCopiesAKilledRunLeft) {
    Stopped stopped = stopAt(3);
    ShootRig& run = *stopped.rig;
    const fs::path staging = run.root / run.project.recordsRelativePath / "output-staging" / planned.generationID.text();
    ASSERT_TRUE(fs::is_directory(staging));
    for (int i = 0; i < 3; ++i) {
        std::ofstream(staging / (".selvarin-copy-" + platform::Uuid::random().text()), std::ios::binary) << "half";
    }
    ASSERT_EQ(run.temporaries().size(), 3u);
    ProjectRecord project = run.project;
    EXPECT_EQ(OutputService(run.services()).recover(planned.generationID, project), (OutputRecoveryOutcome{4, 0, 0}));
    EXPECT_TRUE(run.temporaries().empty());
    EXPECT_FALSE(fs::exists(staging)) << "the emptied staging folder stays behind";

    // Anything of another name in a staging folder is not the resume's to remove.
    Stopped other = stopAt(3);
    const fs::path otherStaging =
        other.rig->root / other.rig->project.recordsRelativePath / "output-staging" / planned.generationID.text();
    std::ofstream(otherStaging / "メモ.txt", std::ios::binary) << "keep";
    fs::create_directory(otherStaging / ".selvarin-copy-folder");
    ProjectRecord second = other.rig->project;
    EXPECT_EQ(OutputService(other.rig->services()).recover(planned.generationID, second), (OutputRecoveryOutcome{4, 0, 0}));
    EXPECT_EQ(testing::fileBytes(otherStaging / "メモ.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(otherStaging / ".selvarin-copy-folder"));
}

// A stop after a file's history was written: the run's in-memory record of it
// is what a later save would have carried; a resume over that project adds
// no second record.
TEST_F(KeepCopyResume, AResumeOverAProjectThatAlreadyHoldsTheRecordsAddsNone) {
    Stopped stopped = stopAt(7 * 2 + 1);  // the second step's history confirmed
    ShootRig& run = *stopped.rig;
    ProjectRecord project = run.project;
    OutputService(run.services()).recover(planned.generationID, project);
    const ProjectRecord once = project;
    // The same project, as if it had been saved with its records.
    OutputService(run.services()).recover(planned.generationID, project);
    EXPECT_EQ(project, once);
    for (const auto& asset : project.assets) {
        std::map<std::string, int> byPath;
        for (const auto& record : asset.outputRecords) EXPECT_EQ(++byPath[record.outputRelativePath], 1);
    }
}

// A final file that is somebody else's stays as it is; only the checked steps go on.
TEST_F(KeepCopyResume, AFileInTheWayIsNeverOverwritten) {
    Stopped stopped = stopAt(3);  // the first file copied into staging
    ShootRig& run = *stopped.rig;
    const fs::path kept = run.root / run.project.selectedRelativePath;
    fs::create_directories(kept);
    const fs::path inTheWay = kept / planned.items[0].destinationName;
    std::ofstream(inTheWay) << "a file the user put there";
    const auto report = LocalOperationJournal::recoveryReports(run.services(), run.project).at(0);
    EXPECT_EQ(report.state, State::conflict);
    EXPECT_EQ(report.details[0],
              planned.items[0].destinationName + "：一時ファイルと最終ファイルが両方あります。自動処理しません。");

    ProjectRecord project = run.project;
    const auto outcome = OutputService(run.services()).recover(planned.generationID, project);
    EXPECT_EQ(outcome, (OutputRecoveryOutcome{3, 0, 1}));
    EXPECT_EQ(testing::fileBytes(inTheWay), "a file the user put there");
    EXPECT_TRUE(fs::exists(run.root / stopped.journal.steps[0].stagingRelativePath));
    const auto journal =
        LocalOperationJournal::discoverOutputTransactions(run.services(), run.project.projectID, false).journals.at(0);
    EXPECT_EQ(journal.phase, OutputTransactionPhase::needsAttention);
    EXPECT_EQ(journal.steps[0].phase, OutputTransactionPhase::copied);
    EXPECT_THROW(LocalOperationJournal::markOutputCompleted(run.services(), planned.generationID, project), OLError);
}

// A photo set back from keep after the stop is not copied by the resume.
TEST_F(KeepCopyResume, AStepWhosePhotoIsNoLongerKeptWaitsForARetry) {
    Stopped stopped = stopAt(1);  // every step planned
    ShootRig& run = *stopped.rig;
    ProjectRecord project = run.project;
    const auto second = std::find_if(project.assets.begin(), project.assets.end(), [&](const AssetRecord& a) {
        return a.id == planned.items[3].assetID;
    });
    second->review = ReviewState::reject;
    const auto outcome = OutputService(run.services()).recover(planned.generationID, project);
    EXPECT_EQ(outcome, (OutputRecoveryOutcome{3, 1, 0}));
    EXPECT_FALSE(fs::exists(run.root / project.selectedRelativePath / planned.items[3].destinationName));
    EXPECT_TRUE(second->outputRecords.empty());
}

// A photo changed since the run hashed it is not copied under the old digest.
TEST_F(KeepCopyResume, APhotoChangedSinceTheRunHashedItIsLeftForReview) {
    Stopped stopped = stopAt(2);  // the first step hashed, about to copy
    ShootRig& run = *stopped.rig;
    ASSERT_EQ(stopped.journal.steps[0].phase, OutputTransactionPhase::copying);
    {
        std::ofstream(run.root / planned.items[0].source, std::ios::app) << "edited";
    }
    ProjectRecord project = run.project;
    const auto outcome = OutputService(run.services()).recover(planned.generationID, project);
    EXPECT_EQ(outcome, (OutputRecoveryOutcome{3, 0, 1}));
    EXPECT_FALSE(fs::exists(run.root / project.selectedRelativePath / planned.items[0].destinationName));
}

TEST_F(KeepCopyResume, AnUnknownOperationOrAnotherPlaceIsRefusedBeforeAnythingIsTouched) {
    Stopped stopped = stopAt(3);
    ShootRig& run = *stopped.rig;
    ProjectRecord project = run.project;
    try {
        OutputService(run.services()).recover(platform::Uuid::random(), project);
        FAIL();
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), OutputResume::kJournalNotFound);
    }
    const auto before = filesUnder(run.root);
    project.projectRootPath += "-moved";
    try {
        OutputService(run.services()).recover(planned.generationID, project);
        FAIL();
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), OutputResume::kOtherPlace);
    }
    EXPECT_EQ(filesUnder(run.root), before);
}

// --- Tampered journals ----------------------------------------------------------

struct Tamper {
    const char* label;
    friend void PrintTo(const Tamper& c, std::ostream* os) { *os << c.label; }
    // Rewrites step 0 of a journal stopped with its first file verified in staging.
    std::function<void(ShootRig&, OutputTransactionStep&)> apply;
};

class TamperedResume : public KeepCopyResume, public ::testing::WithParamInterface<Tamper> {};

TEST_P(TamperedResume, IsRefusedLineByLineAndNothingMoves) {
    Stopped stopped = stopAt(4);  // the first file verified in staging, not placed
    ShootRig& run = *stopped.rig;
    OutputTransactionJournal journal = stopped.journal;
    ASSERT_EQ(journal.steps[0].phase, OutputTransactionPhase::verified);
    journal.steps.resize(1);
    GetParam().apply(run, journal.steps[0]);
    LocalOperationJournal::saveOutput(run.services(), journal);
    const auto photos = run.originals();
    const auto everything = filesUnder(run.root);

    const auto report = LocalOperationJournal::recoveryReports(run.services(), run.project).at(0);
    EXPECT_EQ(report.state, State::conflict);
    EXPECT_FALSE(report.canRecover);
    ASSERT_EQ(report.details.size(), 1u);
    EXPECT_TRUE(report.details[0].find(LocalOperationJournal::kUnsafeStepPath) != std::string::npos ||
                report.details[0].find(LocalOperationJournal::kStepNamesPhoto) != std::string::npos)
        << report.details[0];

    // Refused: nothing to finish, or the kept folder itself is not safe.
    ProjectRecord project = run.project;
    EXPECT_THROW(OutputService(run.services()).recover(journal.operationID, project), OLError);
    EXPECT_EQ(run.originals(), photos);
    EXPECT_EQ(filesUnder(run.root), everything);
    EXPECT_EQ(project, run.project);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, TamperedResume,
    ::testing::Values(
        Tamper{"anOriginalNamedAsTheStagingCopy",
               [](ShootRig& r, OutputTransactionStep& s) {
                   s.stagingRelativePath = s.sourceRelativePath;
                   s.destinationRelativePath = r.project.selectedRelativePath + "/" +
                                               fs::path(s.sourceRelativePath).filename().string();
               }},
        Tamper{"stagingWithDotDotToAnOriginal",
               [](ShootRig& r, OutputTransactionStep& s) {
                   const std::string name = fs::path(s.stagingRelativePath).filename().string();
                   s.stagingRelativePath = fs::path(s.stagingRelativePath).parent_path().string() + "/../../../" +
                                           s.sourceRelativePath;
                   s.destinationRelativePath = r.project.selectedRelativePath + "/" + name;
               }},
        Tamper{"destinationWithDotDot",
               [](ShootRig& r, OutputTransactionStep& s) {
                   s.destinationRelativePath =
                       r.project.selectedRelativePath + "/../" + r.project.allDataRelativePath + "/NEW.ARW";
               }},
        Tamper{"destinationOutsideTheKeptFolder",
               [](ShootRig& r, OutputTransactionStep& s) {
                   s.destinationRelativePath = r.project.allDataRelativePath + "/" +
                                               fs::path(s.stagingRelativePath).filename().string();
               }},
        Tamper{"stagingFolderLinkedToThePhotos",
               [](ShootRig& r, OutputTransactionStep& s) {
                   // The staging copy's folder becomes a link to the photo
                   // folder, where the original bears the staging copy's name.
                   const fs::path folder = (r.root / s.stagingRelativePath).parent_path();
                   fs::rename(folder, folder.string() + "-kept");
                   fs::create_directory_symlink((r.root / s.sourceRelativePath).parent_path(), folder);
               }},
        Tamper{"keptFolderLinkedElsewhere",
               [](ShootRig& r, OutputTransactionStep&) {
                   const fs::path kept = r.root / r.project.selectedRelativePath;
                   fs::create_directories(r.root / "elsewhere");
                   fs::remove_all(kept);
                   fs::create_directory_symlink(r.root / "elsewhere", kept);
               }}),
    [](const ::testing::TestParamInfo<Tamper>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace selvarin
