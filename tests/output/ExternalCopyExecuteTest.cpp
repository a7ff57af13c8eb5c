/*
 * Runs external copies from a planned journal to the records in the project, and checks what
 * remains after a clean run, a stop, a failure and a resume. The fixture plans six files, opens a
 * destination and holds the journal, which a run changes in place while also storing it. Tests
 * step into a run through two hooks, the journal save and the progress report, to stop it or
 * change files at a known moment. Reloading the stored journal then stands for a later start that
 * has to continue from disk. The last test covers completion, which depends on the records in the
 * saved project.
 */
#include "output/ExternalCopyRig.h"
#include "output/ExternalCopyService.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalCopyRig;
using testing::outcomeOf;

// Three kept shots (RAW, sidecar and JPEG; a JPEG; RAW and JPEG) copied to a
// folder on another file system.
class ExternalRun : public ::testing::Test {
protected:
    ExternalCopyRig rig;
    // Kept beside the journal because the expected names and digests at the destination are
    // derived from it.
    OutputPlan planned;
    // Replaced by a test when the folder is opened again. A run dereferences it, so it has to be
    // set first.
    std::shared_ptr<const ExternalCopyDestination> destination;
    // The copy in memory, which a run updates in place. reload replaces it with the stored one, so
    // a check after reload is about what was really saved.
    ExternalCopyJournal journal;
    std::vector<std::string> phases;                        // every journal save, in order
    std::vector<std::pair<std::int64_t, std::int64_t>> reported;  // progress
    // Called during the run after each report is noted. Empty means that a test does nothing
    // there.
    std::function<void(std::int64_t)> onProgress;
    // Asked by the run to learn whether to stop. It stays set until a test clears it, so a resume
    // has to reset it first.
    std::atomic<bool> stop = false;

    // The order matters: the shots must be on disk before the photo folder is opened, and the plan
    // and an open destination are both needed to make the journal.
    void SetUp() override {
        rig.shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        rig.shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .raw = false});
        rig.shoot.addShot({.stem = "DSC00003", .capture = "2024:05:01 10:00:09"});
        rig.openPhotoFolder();
        rig.journalSaved = [this](const ExternalCopyJournal& saved) {
            phases.push_back(std::string(rawValue(saved.phase)));
        };
        planned = rig.plan();
        // Three files from the first shot, one from the second and two from the third: 3 + 1 + 2 =
        // 6.
        ASSERT_EQ(planned.items.size(), 6u);
        destination = rig.destination();
        journal = rig.service().plan(planned, rig.project(), *destination);
        // Drops whatever planning has saved, so that phases holds only the saves made by runs.
        phases.clear();
    }

    // Runs the journal; "ok" or what the run threw.
    std::string run(ProjectRecord& project) {
        // Starts anew for each run, unlike phases, which gathers saves until a test clears it.
        reported.clear();
        return outcomeOf([&] {
            rig.service().execute(
                journal, project, *destination, [this] { return stop.load(); },
                [this](std::int64_t finished, std::int64_t total) {
                    reported.emplace_back(finished, total);
                    // Runs inside execute, so what a test changes here already affects the next
                    // file of the same run.
                    if (onProgress) onProgress(finished);
                });
        });
    }
    // Works on the rig's own project, so the records of finished copies stay there for a resume.
    // Tests that compare projects pass a copy instead.
    std::string run() { return run(rig.project()); }

    // The journal as the next run would read it back.
    void reload() { journal = rig.storedJournal(journal.id); }

    void expectEveryCopyInPlace() {
        // Compares the whole set of names with digests, so a missing, altered or surplus file
        // fails alike.
        EXPECT_EQ(rig.destinationFiles(), rig.expectedFiles(planned));
        EXPECT_TRUE(rig.temporaries().empty());
    }
};

// Gives the pattern end to end: {"copying", "verified"} taken twice becomes copying, verified,
// copying, verified.
std::vector<std::string> repeated(std::vector<std::string> pattern, std::size_t times) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

TEST_F(ExternalRun, EveryFileIsCopiedVerifiedJournalledAndRecordedOnce) {
    // Taken before the run, so that the comparison afterwards shows the photo folder was left as
    // it was.
    const auto originals = rig.shoot.originals();
    ProjectRecord project = rig.project();
    ASSERT_EQ(run(project), "ok");

    expectEveryCopyInPlace();
    EXPECT_EQ(rig.shoot.originals(), originals);
    // Each copied file is saved twice, once as copying and once as verified, and one last save
    // follows: 6 * 2 + 1 = 13 saves.
    std::vector<std::string> expected = repeated({"copying", "verified"}, 6);
    expected.push_back("awaiting-record");
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(reported, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    EXPECT_EQ(journal.phase, ExternalCopyPhase::awaitingRecord);
    // Equality with the stored journal shows that nothing was changed in memory after the last
    // save.
    EXPECT_EQ(rig.storedJournal(journal.id), journal);

    for (const auto& step : journal.steps) {
        EXPECT_TRUE(step.placed);
        // Hashed from the original in the photo folder and not from the copy, so a wrong copy
        // could not confirm itself.
        const std::string digest = testing::sha256Hex(testing::fileBytes(rig.shoot.root / step.item.source));
        EXPECT_EQ(step.sha256, digest);
        const auto& asset = *std::find_if(project.assets.begin(), project.assets.end(),
                                          [&](const AssetRecord& a) { return a.id == step.item.assetID; });
        const auto record = std::find_if(asset.outputRecords.begin(), asset.outputRecords.end(),
                                         [&](const OutputRecord& r) { return r.outputRelativePath == step.item.destinationName; });
        ASSERT_NE(record, asset.outputRecords.end()) << step.item.destinationName;
        // Whole records are compared, so the destination's path and identity count too. The flag
        // after the source path is true just for the .xmp sidecar.
        EXPECT_EQ(*record, (OutputRecord{journal.id, step.item.destinationName, digest, rig.shoot.clock,
                                         step.item.source, step.item.destinationName.ends_with(".xmp"),
                                         rig.destinationFolder.string(), destination->identity()}));
    }
    EXPECT_TRUE(ExternalCopyService::recorded(journal.steps[0], journal, project));

    // A second run of the same journal adopts every copy and adds no record twice.
    ProjectRecord again = project;
    // The journal already stands at awaiting-record with all steps placed. Each file is then only
    // verified, which makes 6 + 1 = 7 saves and no copying phase.
    phases.clear();
    ASSERT_EQ(run(again), "ok");
    EXPECT_EQ(again, project);
    expected = repeated({"verified"}, 6);
    expected.push_back("awaiting-record");
    EXPECT_EQ(phases, expected);
    expectEveryCopyInPlace();
}

TEST_F(ExternalRun, AStopBeforeAFileKeepsTheVerifiedCopiesAndAResumeAdoptsThemWithoutCopyingAgain) {
    // Assigns the result of the comparison: false after the first file, true after the second. The
    // run notices it before the third, so steps 0 and 1 are placed and step 2 is not.
    onProgress = [this](std::int64_t finished) { stop = finished == 2; };
    ProjectRecord project = rig.project();
    EXPECT_EQ(run(project), ExternalCopyFailure::cancelled().message());
    EXPECT_EQ(journal.phase, ExternalCopyPhase::cancelled);
    EXPECT_EQ(journal.detail, ExternalCopyFailure::cancelled().message());
    reload();
    EXPECT_EQ(journal.phase, ExternalCopyPhase::cancelled);
    EXPECT_TRUE(journal.steps[0].placed && journal.steps[1].placed);
    EXPECT_FALSE(journal.steps[2].placed);
    EXPECT_EQ(rig.destinationFiles().size(), 2u);
    EXPECT_TRUE(rig.temporaries().empty());
    std::size_t records = 0;
    // Both records are in the project even though the run threw, so a stop does not lose the
    // record of a finished copy.
    for (const auto& asset : project.assets) records += asset.outputRecords.size();
    EXPECT_EQ(records, 2u);

    stop = false;
    onProgress = nullptr;
    phases.clear();
    ASSERT_EQ(run(project), "ok");
    // The two adopted files are saved once each and the other four twice, then comes the last
    // save: 2 + 8 + 1 = 11.
    std::vector<std::string> expected{"verified", "verified"};
    const auto rest = repeated({"copying", "verified"}, 4);
    expected.insert(expected.end(), rest.begin(), rest.end());
    expected.push_back("awaiting-record");
    EXPECT_EQ(phases, expected);
    // Adopted files count as progress too, so a resume again reports six files and not only the
    // four it copies.
    EXPECT_EQ(reported.size(), 6u);
    EXPECT_FALSE(journal.detail) << "the copying step clears the stop's message";
    expectEveryCopyInPlace();
}

TEST_F(ExternalRun, AStopWhileCopiesAreUnderWayLeavesNoPartFileBehind) {
    // Replaces the fixture's hook, so phases is not filled here. The stop is requested as soon as
    // a copying phase is saved, and not between two files.
    rig.journalSaved = [this](const ExternalCopyJournal& saved) {
        if (saved.phase == ExternalCopyPhase::copying) stop = true;
    };
    EXPECT_EQ(run(), ExternalCopyFailure::cancelled().message());
    reload();
    EXPECT_EQ(journal.phase, ExternalCopyPhase::cancelled);
    EXPECT_TRUE(rig.temporaries().empty());
    // The number of finished files is left open. What matters is that a file under its final name
    // has its full content.
    for (const auto& [name, digest] : rig.destinationFiles()) EXPECT_EQ(digest, rig.expectedFiles(planned)[name]);
    stop = false;
    // Without this the first copying save of the resume would request a stop again.
    rig.journalSaved = nullptr;
    ASSERT_EQ(run(), "ok");
    expectEveryCopyInPlace();
}

TEST_F(ExternalRun, APhotoNoLongerKeptStopsTheRunAsAChangedSelectionBeforeAnythingIsCopied) {
    // Changes the project after the journal was made. The other shots are still kept, so the empty
    // destination below shows that the selection is checked as a whole before the first copy.
    rig.project().assets.back().review = ReviewState::hold;
    EXPECT_EQ(run(), ExternalCopyFailure::selectionChanged().message());
    EXPECT_EQ(rig.storedJournal(journal.id).phase, ExternalCopyPhase::failed);
    EXPECT_EQ(rig.storedJournal(journal.id).detail, ExternalCopyFailure::selectionChanged().message());
    EXPECT_TRUE(rig.destinationFiles().empty());
}

TEST_F(ExternalRun, AResumeRefusesAVanishedCopyAndANameTakenByAnotherFile) {
    onProgress = [this](std::int64_t finished) { stop = finished == 2; };
    ASSERT_EQ(run(), ExternalCopyFailure::cancelled().message());
    stop = false;
    onProgress = nullptr;
    reload();

    // Steps 0 and 1 are placed by now, so step 3 is one whose name the run still expects to be
    // free.
    const std::string taken = journal.steps[3].item.destinationName;
    testing::writeFile(rig.destinationFolder / taken, "not ours");
    EXPECT_EQ(run(), StorageFailure::conflict().message());
    // The other file must survive the refusal with its own bytes; the run may neither overwrite
    // nor adopt it.
    EXPECT_EQ(testing::fileBytes(rig.destinationFolder / taken), "not ours");
    EXPECT_EQ(rig.storedJournal(journal.id).phase, ExternalCopyPhase::failed);
    EXPECT_EQ(rig.storedJournal(journal.id).detail, StorageFailure::conflict().message());
    // Cleared away so that the second refusal can come only from the vanished copy.
    fs::remove(rig.destinationFolder / taken);

    reload();
    // Step 0 is marked as placed. Its missing file is therefore a conflict and not a file to be
    // copied once more.
    fs::remove(rig.destinationFolder / journal.steps[0].item.destinationName);
    EXPECT_EQ(run(), StorageFailure::conflict().message());
    EXPECT_EQ(rig.storedJournal(journal.id).phase, ExternalCopyPhase::failed);
}

TEST_F(ExternalRun, ACompletedJournalIsRefusedAndNeverWrittenAgain) {
    ASSERT_EQ(run(), "ok");
    ExternalCopyService::complete(journal, rig.project(), rig.shoot.clock);
    // Completing changes only the journal in memory, so storing the result takes a separate save.
    rig.service().save(journal);
    const std::string stored = testing::fileBytes(rig.journalFile(journal.id));
    EXPECT_EQ(run(), StorageFailure::identity().message());
    // Other failures are stored as a failed phase. This refusal must leave the completed journal
    // byte for byte as it was.
    EXPECT_EQ(testing::fileBytes(rig.journalFile(journal.id)), stored);
}

TEST_F(ExternalRun, AnotherFolderAtTheJournalsPathIsNotItsDestination) {
    fs::rename(rig.destinationFolder, rig.second.path() / "moved");
    fs::create_directories(rig.destinationFolder);
    // Opening the new folder succeeds. The refusal comes from comparing its identity with the one
    // the journal was made for, although the path is equal.
    destination = rig.destination();
    EXPECT_EQ(run(), StorageFailure::identity().message());
    EXPECT_TRUE(rig.destinationFiles().empty());
}

TEST_F(ExternalRun, APhotoChangedDuringTheRunFailsItAfterEveryCopyIsPlaced) {
    onProgress = [this](std::int64_t finished) {
        // Six of six: all copies are placed, so only a check at the end of the run can still
        // notice the change.
        if (finished != 6) return;
        const fs::path photo = rig.shoot.root / journal.steps[0].item.source;
        // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
        // modification time to 1000 seconds after the epoch. Content and size stay the same, so
        // the time alone gives the change away.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
        ::utimensat(AT_FDCWD, photo.c_str(), times, 0);
    };
    EXPECT_EQ(run(), StorageFailure::identity().message());
    reload();
    EXPECT_EQ(journal.phase, ExternalCopyPhase::failed);
    // A failed run keeps its placed marks, since the copies themselves are in place.
    for (const auto& step : journal.steps) EXPECT_TRUE(step.placed);
    expectEveryCopyInPlace();
}

TEST_F(ExternalRun, AResumeRemovesTheTemporaryAKilledRunLeftForAStep) {
    onProgress = [this](std::int64_t finished) { stop = finished == 1; };
    ASSERT_EQ(run(), ExternalCopyFailure::cancelled().message());
    stop = false;
    onProgress = nullptr;
    reload();
    // What a run killed in the middle of copying the fourth file leaves.
    const fs::path leftover = rig.destinationFolder / (".selvarin-copy-" + journal.id.text() + "-3");
    testing::writeFile(leftover, "half a phot");
    ASSERT_EQ(run(), "ok");
    expectEveryCopyInPlace();
}

TEST_F(ExternalRun, ADestinationThatGoesAwayMidRunIsReportedAsLostAndTheRunResumesOnceItIsBack) {
    const fs::path away = rig.second.path() / "unplugged";
    onProgress = [&](std::int64_t finished) {
        // Happens after the second file, so the third is the first to find the folder gone.
        if (finished == 2) fs::rename(rig.destinationFolder, away);
    };
    ProjectRecord project = rig.project();
    EXPECT_EQ(run(project), ExternalCopyFailure::destinationLost().message());
    // The journal can be read while the destination is away, because it is stored elsewhere.
    reload();
    EXPECT_EQ(journal.phase, ExternalCopyPhase::failed);
    EXPECT_EQ(journal.detail, ExternalCopyFailure::destinationLost().message());
    EXPECT_TRUE(journal.steps[1].placed);
    EXPECT_FALSE(journal.steps[2].placed);

    // Plugged in again: the same folder, chosen again.
    fs::rename(away, rig.destinationFolder);
    onProgress = nullptr;
    // The rename kept the folder's identity, so the journal accepts the newly opened destination,
    // unlike a new folder made at the same path.
    destination = rig.destination();
    ASSERT_EQ(run(project), "ok");
    expectEveryCopyInPlace();
}

TEST_F(ExternalRun, AFailingWriteOnTheDiskIsAPlainFailureAndLeavesTheJournalResumable) {
    rig.shoot.files.failCallOf(testing::FileCall::write, 3, EIO);
    const std::string outcome = run();
    EXPECT_NE(outcome, "ok");
    // The folder is still there, so an I/O error must not be mistaken for a lost destination.
    EXPECT_NE(outcome, ExternalCopyFailure::destinationLost().message());
    reload();
    EXPECT_EQ(journal.phase, ExternalCopyPhase::failed);
    EXPECT_TRUE(rig.temporaries().empty());
    // Lifts the planned failure so that the resume can write.
    rig.shoot.files.reset();
    ASSERT_EQ(run(), "ok");
    expectEveryCopyInPlace();
}

TEST_F(ExternalRun, TheVerySameFileUnderTheNameIsNeverTakenForACopy) {
    // A destination on the photo folder's disk, where a hard link can stand
    // for a copy, and the project recording that link as an earlier copy.
    rig.destinationFolder = rig.shoot.folder.path() / "出力先";
    fs::create_directories(rig.destinationFolder);
    destination = rig.destination();
    const CopyItem& first = planned.items[0];
    // A hard link is the original itself under a second name: name, size and digest all match a
    // real copy, and only the file's identity tells them apart.
    fs::create_hard_link(rig.shoot.root / first.source, rig.destinationFolder / first.destinationName);
    for (auto& asset : rig.project().assets)
        if (asset.id == first.assetID)
            asset.outputRecords.push_back(OutputRecord{platform::Uuid::random(), first.destinationName,
                                                       testing::sha256Hex(testing::fileBytes(rig.shoot.root / first.source)),
                                                       rig.shoot.clock, first.source, false,
                                                       rig.destinationFolder.string(), destination->identity()});
    planned.revision = rig.project().revision;
    journal = rig.service().plan(planned, rig.project(), *destination);
    // A digest set before the run shows that planning recognised the recorded file as an earlier
    // copy, so the run does reach the point of adopting it.
    ASSERT_TRUE(journal.steps[0].sha256);
    EXPECT_EQ(run(), StorageFailure::conflict().message());
    EXPECT_FALSE(rig.storedJournal(journal.id).steps[0].placed);
}

TEST_F(ExternalRun, CompletionNeedsTheSavedProjectToHoldEveryCopysRecord) {
    ProjectRecord project = rig.project();
    ASSERT_EQ(run(project), "ok");
    // Applies one change to fresh copies of the journal and the project, so the cases do not
    // affect one another.
    const auto refused = [&](const std::function<void(ExternalCopyJournal&, ProjectRecord&)>& change) {
        ExternalCopyJournal copy = journal;
        ProjectRecord saved = project;
        change(copy, saved);
        // Taken after the change, so the comparison shows that a refused completion itself alters
        // nothing in the journal.
        const ExternalCopyJournal before = copy;
        const std::string outcome = outcomeOf([&] { ExternalCopyService::complete(copy, saved, rig.shoot.clock); });
        EXPECT_EQ(copy, before);
        return outcome;
    };
    const std::string conflict = StorageFailure::conflict().message();
    EXPECT_EQ(refused([](ExternalCopyJournal&, ProjectRecord& saved) { saved.assets[0].outputRecords.clear(); }),
              conflict);
    EXPECT_EQ(refused([](ExternalCopyJournal&, ProjectRecord& saved) {
                  // As long as a SHA-256 in hex, so the value is what fails to match and not its
                  // form.
                  saved.assets[0].outputRecords[0].sha256 = std::string(64, '0');
              }),
              conflict);
    EXPECT_EQ(refused([](ExternalCopyJournal&, ProjectRecord& saved) {
                  // The recorded path still fits; a different identity alone is enough to refuse.
                  saved.assets[0].outputRecords[0].externalDestinationIdentity = "fsid-0:1";
              }),
              conflict);
    EXPECT_EQ(refused([](ExternalCopyJournal&, ProjectRecord& saved) { saved.projectID = platform::Uuid::random(); }),
              conflict);
    // All records are present here, but the journal has not reached awaiting-record.
    EXPECT_EQ(refused([](ExternalCopyJournal& copy, ProjectRecord&) { copy.phase = ExternalCopyPhase::verified; }),
              conflict);

    // A minute after the rig's clock, so updatedAt can be told apart from the time used for the
    // records.
    const platform::Date later = platform::Date::fromSecondsSince1970(rig.shoot.clock.secondsSince1970() + 60);
    ExternalCopyService::complete(journal, project, later);
    EXPECT_EQ(journal.phase, ExternalCopyPhase::completed);
    EXPECT_EQ(journal.updatedAt, later);

    ExternalCopyJournal empty = journal;
    // With no steps there is no record to look for. The phase is set back as well, because the
    // journal it was copied from is already completed.
    empty.steps.clear();
    empty.phase = ExternalCopyPhase::awaitingRecord;
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::complete(empty, rig.project(), later); }), "ok");
}

}  // namespace
}  // namespace selvarin
