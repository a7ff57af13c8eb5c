/*
 * Runs the keep-copy for real on a small shoot in a rig folder and checks what is left on disk, in
 * the history and in the journal after success, refusal, a failed write or a simulated crash. A
 * plan is made from the project first, then `execute` carries it out and adds the output records
 * to the project record it is given. The tests that stop a run at each write or journal save first
 * count those on a scratch copy, then use a new copy of the shoot for each stop. Such copies can
 * share one plan because its source paths are relative to the project root.
 */
#include "model/OLError.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "support/SimulatedCrash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ShootRig;
using testing::ShotToWrite;

// Stops a run at one journal save, as a crash there would (not a std::exception).
using Crash = testing::SimulatedCrash;

// GoogleTest builds a new fixture for each test, so every test starts with its own rig and a shoot
// that no run has touched.
class KeepCopyRun : public ::testing::Test {
protected:
    ShootRig rig;

    // The first shot gives three files (RAW, sidecar, JPEG), the second only its RAW because the
    // JPEG is rejected, and the held third shot none. That makes the four planned items the tests
    // rely on.
    void SetUp() override {
        rig.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        rig.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .jpegReview = ReviewState::reject});
        rig.addShot({.stem = "DSC00003", .capture = "2024:05:01 10:00:09", .rawReview = ReviewState::hold,
                     .jpegReview = ReviewState::hold});
    }

    OutputPlan plan() { return OutputService(rig.services()).makePlan(rig.project, OutputMode::both, {}); }
    // With an empty name the path ends in a separator, so `kept("").parent_path()` is the kept
    // folder itself and not the folder above it.
    fs::path kept(const std::string& name) { return rig.root / rig.project.selectedRelativePath / name; }
    // Parsed from disk at each call, so it shows what the last run wrote and not anything held in
    // memory.
    platform::Json history() {
        return platform::parseJson(
            testing::fileBytes(rig.root / rig.project.recordsRelativePath / OutputService::kHistoryFile));
    }
};

TEST_F(KeepCopyRun, EveryCopyIsTheOriginalsBytesWithItsDigestInTheHistoryAndOriginalsUntouched) {
    const auto before = rig.originals();
    const OutputPlan planned = plan();
    ASSERT_EQ(planned.items.size(), 4u);  // ARW, its sidecar, JPG; the second shot's RAW
    ProjectRecord result = rig.project;
    OutputService(rig.services()).execute(planned, result);

    EXPECT_EQ(rig.originals(), before);
    // The run's own generation is the last entry of the history.
    const platform::Json generation = history()["generations"].back();
    EXPECT_EQ(generation["generation_id"], planned.generationID.text());
    ASSERT_EQ(generation["items"].size(), planned.items.size());
    // History items stand in plan order, so index `i` names the same file in both lists.
    for (std::size_t i = 0; i < planned.items.size(); ++i) {
        const auto& item = planned.items[i];
        const std::string copy = testing::fileBytes(kept(item.destinationName));
        EXPECT_EQ(copy, testing::fileBytes(rig.root / item.source)) << item.destinationName;
        const std::string digest = testing::sha256Hex(copy);
        EXPECT_EQ(generation["items"][i]["sha256"], digest);
        EXPECT_EQ(generation["items"][i]["destination"], rig.project.selectedRelativePath + "/" + item.destinationName);
        const auto& asset = *std::find_if(result.assets.begin(), result.assets.end(),
                                          [&](const AssetRecord& a) { return a.id == item.assetID; });
        // Looked up by digest because an asset can hold more than one record: the first RAW has
        // one for itself and one for its sidecar.
        const auto record = std::find_if(asset.outputRecords.begin(), asset.outputRecords.end(),
                                         [&](const OutputRecord& r) { return r.sha256 == digest; });
        ASSERT_NE(record, asset.outputRecords.end()) << item.destinationName;
        EXPECT_EQ(record->generationID, planned.generationID);
        EXPECT_EQ(record->isSidecar, item.destinationName.ends_with(".xmp"));
    }
    EXPECT_FALSE(fs::exists(rig.root / rig.project.recordsRelativePath / "output-staging"))
        << "an empty folder of staging folders is left";
    EXPECT_TRUE(rig.temporaries().empty());

    const auto discovery = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false);
    ASSERT_EQ(discovery.journals.size(), 1u);
    // A run that went well ends with its history confirmed but its journal still open. Closing it
    // is a separate call, which is given `result` because that record holds the new output
    // records; only then does discovery stop listing the journal.
    EXPECT_EQ(discovery.journals[0].phase, OutputTransactionPhase::historyConfirmed);
    EXPECT_FALSE(discovery.journals[0].completed);
    LocalOperationJournal::markOutputCompleted(rig.services(), planned.generationID, result);
    EXPECT_TRUE(LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false)
                    .journals.empty());
}

// A second keep-copy finds the first one's files in place: they are adopted
// without a copy, and the run closes as completed.
TEST_F(KeepCopyRun, ASecondRunCopiesOnlyTheNewKeepsAndClosesAsCompleted) {
    ProjectRecord first = rig.project;
    const OutputPlan firstPlan = plan();
    OutputService(rig.services()).execute(firstPlan, first);
    LocalOperationJournal::markOutputCompleted(rig.services(), firstPlan.generationID, first);
    const auto firstRecords = first.assets;

    // The edited project gets a new revision, and it goes into the rig before planning so that the
    // second plan is made from it. Planning from the old project would leave a plan that `execute`
    // refuses as stale.
    first.revision += 1;
    first.assets[4].review = ReviewState::keep;  // the held third shot is now kept
    rig.project = first;
    const OutputPlan secondPlan = plan();
    ProjectRecord second = first;
    OutputService(rig.services()).execute(secondPlan, second);

    const platform::Json generations = history()["generations"];
    ASSERT_EQ(generations.size(), 2u);
    // The adopted files get no entry in the new generation: it lists one item, the newly kept
    // photo.
    ASSERT_EQ(generations[1]["items"].size(), 1u);
    EXPECT_EQ(generations[1]["items"][0]["source"], first.assets[4].currentRelativePath);
    // Adoption must add no second record, so the first four assets keep exactly the records of the
    // first run.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(second.assets[i].outputRecords, firstRecords[i].outputRecords);
    ASSERT_EQ(second.assets[4].outputRecords.size(), 1u);

    EXPECT_NO_THROW(LocalOperationJournal::markOutputCompleted(rig.services(), secondPlan.generationID, second));
    const auto open = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false);
    EXPECT_TRUE(open.journals.empty());
    EXPECT_TRUE(open.issues.empty());
}

// The file in the way has the planned name but other bytes, so it cannot be adopted. The error
// must name the file, and its bytes must survive.
TEST_F(KeepCopyRun, AnExistingFileOfOtherBytesStopsTheRunAndStaysAsItWas) {
    const OutputPlan planned = plan();
    fs::create_directories(kept("").parent_path());
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the run looks at it.
        std::ofstream(kept(planned.items[0].destinationName)) << "someone else's file";
    }
    ProjectRecord result = rig.project;
    try {
        OutputService(rig.services()).execute(planned, result);
        FAIL() << "ran";
    } catch (const OLError& error) {
        EXPECT_EQ(error.kind(), OLError::Kind::conflict);
        EXPECT_EQ(error.description(), std::string(OutputService::kDestinationTaken) + planned.items[0].destinationName);
    }
    EXPECT_EQ(testing::fileBytes(kept(planned.items[0].destinationName)), "someone else's file");
}

// The project is one revision ahead of the plan. The missing journal folder shows that the refusal
// comes before the first journal save.
TEST_F(KeepCopyRun, AStalePlanIsRefusedBeforeAnythingIsWritten) {
    const OutputPlan planned = plan();
    ProjectRecord moved = rig.project;
    moved.revision += 1;
    EXPECT_THROW(OutputService(rig.services()).execute(planned, moved), OLError);
    EXPECT_FALSE(fs::exists(rig.journalFolder()));
}

TEST_F(KeepCopyRun, NotEnoughFreeSpaceIsRefusedBeforeAnyCopy) {
    const OutputPlan planned = plan();
    // The space needed is the sum of the planned files' sizes, sidecar included.
    std::int64_t required = 0;
    for (const auto& item : planned.items) required += item.byteSize;
    // One byte short, the nearest value that must still be refused.
    rig.freeSpace = static_cast<std::uint64_t>(required - 1);
    ProjectRecord result = rig.project;
    try {
        OutputService(rig.services()).execute(planned, result);
        FAIL() << "ran";
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), "空き容量が不足しています（必要: " + std::to_string(required) + " bytes）");
    }
    // `is_empty` throws on a missing path, so this also needs the kept folder to exist after the
    // refusal.
    EXPECT_TRUE(fs::is_empty(kept("").parent_path()));
    // The limit is inclusive. The same plan and project record are used again, so the refusal must
    // not have made either of them stale.
    rig.freeSpace = static_cast<std::uint64_t>(required);  // exactly enough passes
    EXPECT_NO_THROW(OutputService(rig.services()).execute(planned, result));
}

// A full destination disk at every write of the run: the error is reported,
// and nothing half-written is left anywhere; what is placed is whole.
TEST_F(KeepCopyRun, AFullDiskAtAnyWriteLeavesNothingHalfWritten) {
    const OutputPlan planned = plan();
    // Count the writes of a whole run on a scratch copy of the project.
    std::size_t writes = 0;
    {
        ShootRig scratch;
        scratch.project = rig.project;
        // The same shoot, copied into the scratch folder.
        fs::copy(rig.root, scratch.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The copied record still names the rig's folder. It has to be changed before `result` is
        // taken from it.
        scratch.project.projectRootPath = scratch.root.string();
        OutputPlan scratchPlan = planned;
        ProjectRecord result = scratch.project;
        scratch.files.reset();
        OutputService(scratch.services()).execute(scratchPlan, result);
        for (const auto call : scratch.files.calls()) writes += call == testing::FileCall::write;
    }
    // A count of zero would let the loop below pass without testing anything.
    ASSERT_GT(writes, 8u);
    const auto before = rig.originals();
    for (std::size_t at = 1; at <= writes; ++at) {
        ShootRig run;
        fs::copy(rig.root, run.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        run.project = rig.project;
        run.project.projectRootPath = run.root.string();
        ProjectRecord result = run.project;
        // Calls are counted from 1, as the loop does. The failing write can belong to a copy, a
        // journal save or the history, so any exception type is accepted below.
        run.files.failCallOf(testing::FileCall::write, at, ENOSPC);
        EXPECT_ANY_THROW(OutputService(run.services()).execute(planned, result)) << "write " << at;
        EXPECT_TRUE(run.temporaries().empty()) << "write " << at;
        const fs::path keptFolder = run.root / run.project.selectedRelativePath;
        // An early failure can come before the kept folder is made.
        if (fs::exists(keptFolder))
            for (const auto& entry : fs::directory_iterator(keptFolder)) {
                const auto item = std::find_if(planned.items.begin(), planned.items.end(), [&](const CopyItem& i) {
                    return i.destinationName == entry.path().filename().string();
                });
                // A leftover under a temporary name matches no planned item and fails here, before
                // `item` is dereferenced.
                ASSERT_NE(item, planned.items.end());
                EXPECT_EQ(testing::fileBytes(entry.path()), testing::fileBytes(run.root / item->source))
                    << "write " << at;
            }
        // The paths in `originals()` start with the rig's root, which differs for each run. They
        // are moved under the first rig's root to compare: `/b/photos/X.ARW` becomes
        // `/a/photos/X.ARW` when the roots are `/b` and `/a`.
        std::map<std::string, std::string> now;
        for (const auto& [path, digest] : run.originals())
            now[rig.root.string() + path.substr(run.root.string().size())] = digest;
        EXPECT_EQ(now, before) << "write " << at;
    }
}

// A crash after any journal save leaves a journal that discovery finds, in
// the phase reached, and only whole files in the kept-output folder.
TEST_F(KeepCopyRun, ACrashAtEveryJournalStepIsFoundAgainByDiscovery) {
    const OutputPlan planned = plan();
    std::size_t saves = 0;
    {
        ShootRig scratch;
        fs::copy(rig.root, scratch.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        scratch.project = rig.project;
        scratch.project.projectRootPath = scratch.root.string();
        ProjectRecord result = scratch.project;
        OutputServices services = scratch.services();
        services.journalSaved = [&](const OutputTransactionJournal&) { ++saves; };
        OutputService(services).execute(planned, result);
    }
    // Four files give 30 saves: one with every step planned, seven for each file from copying to
    // history confirmed, and one at the end. The first file takes saves 2 to 8, the second 9 to
    // 15.
    EXPECT_EQ(saves, 7 * planned.items.size() + 2);

    for (std::size_t at = 1; at <= saves; ++at) {
        ShootRig run;
        fs::copy(rig.root, run.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        run.project = rig.project;
        run.project.projectRootPath = run.root.string();
        ProjectRecord result = run.project;
        OutputServices services = run.services();
        std::size_t count = 0;
        std::optional<OutputTransactionJournal> last;
        services.journalSaved = [&](const OutputTransactionJournal& journal) {
            if (++count == at) {
                // Kept before the throw, since this is the state the disk must show afterwards.
                // The hook runs once the save is published, so discovery has to find this very
                // journal and not the one before.
                last = journal;
                throw Crash{};
            }
        };
        // Even a stop at the last save leaves the journal open, so discovery finds one journal for
        // every value of `at`.
        EXPECT_THROW(OutputService(services).execute(planned, result), Crash);

        const auto discovery = LocalOperationJournal::discoverOutputTransactions(run.services(), run.project.projectID, false);
        ASSERT_EQ(discovery.journals.size(), 1u) << "save " << at;
        EXPECT_TRUE(discovery.issues.empty());
        const OutputTransactionJournal& found = discovery.journals[0];
        EXPECT_EQ(found.phase, last->phase) << "save " << at;
        EXPECT_EQ(found.steps, last->steps) << "save " << at;
        for (std::size_t i = 0; i < found.steps.size(); ++i) {
            const auto& step = found.steps[i];
            const fs::path placed = run.root / step.destinationRelativePath;
            // Relies on the phases being declared in the order a step passes through them. At
            // `placing` the file may or may not be there yet, as that save comes before the move;
            // in an earlier phase it must not be.
            const bool mayBePlaced = step.phase >= OutputTransactionPhase::placing;
            if (!mayBePlaced) EXPECT_FALSE(fs::exists(placed)) << "save " << at << " step " << i;
            if (fs::exists(placed)) {
                ASSERT_TRUE(step.sha256);
                EXPECT_EQ(testing::sha256Hex(testing::fileBytes(placed)), *step.sha256);
            }
        }
        EXPECT_TRUE(run.temporaries().empty()) << "save " << at;
    }
}

TEST_F(KeepCopyRun, AHistoryOfTheWrongShapeIsNeverOverwritten) {
    const fs::path file = rig.root / rig.project.recordsRelativePath / OutputService::kHistoryFile;
    fs::create_directories(file.parent_path());
    // Valid JSON, but without the `generations` list, so it is the shape that is refused and not
    // the parsing.
    std::ofstream(file) << "{}";
    const OutputPlan planned = plan();
    ProjectRecord result = rig.project;
    try {
        OutputService(rig.services()).execute(planned, result);
        FAIL() << "ran";
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), OutputService::kHistoryDamaged);
    }
    EXPECT_EQ(testing::fileBytes(file), "{}");
    // The history is written only after a file is placed, so the first copy is already there when
    // the error comes.
    EXPECT_TRUE(fs::exists(kept(planned.items[0].destinationName)));
    // The RAW's record is in memory although its history entry failed. There is one and not two
    // because the run stopped before the sidecar, the second item.
    EXPECT_EQ(result.assets[0].outputRecords.size(), 1u);
    const auto journal =
        LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false).journals.at(0);
    // The journal stays at the step that failed, which tells a later resume that the file is
    // placed and only its history is open.
    EXPECT_EQ(journal.steps[0].phase, OutputTransactionPhase::historyPending);
}

TEST_F(KeepCopyRun, ARerunGenerationReplacesItsOwnHistoryEntryAndKeepsTheOthers) {
    const fs::path file = rig.root / rig.project.recordsRelativePath / OutputService::kHistoryFile;
    fs::create_directories(file.parent_path());
    const OutputPlan planned = plan();
    // The first literal ends inside an open JSON string and the second begins with its closing
    // quote, so the plan's ID becomes the second entry's `generation_id`. The plan must therefore
    // exist before the file is written.
    std::ofstream(file) << R"({"generations":[{"generation_id":"A","x":1},{"generation_id":")"
                        << planned.generationID.text() << R"(","items":[]}],"schema_version":1})";
    ProjectRecord result = rig.project;
    OutputService(rig.services()).execute(planned, result);
    const platform::Json generations = history()["generations"];
    // Still two entries: the run's own was replaced in its place, where appending would have made
    // three. The other keeps even `x`, a field the run does not write.
    ASSERT_EQ(generations.size(), 2u);
    EXPECT_EQ(generations[0], platform::parseJson(R"({"generation_id":"A","x":1})"));
    EXPECT_EQ(generations[1]["generation_id"], planned.generationID.text());
    EXPECT_EQ(generations[1]["items"].size(), planned.items.size());
}

}  // namespace
}  // namespace selvarin
