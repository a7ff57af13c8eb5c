/*
 * Exercises how PersistenceService stores a project's recovery snapshot on a real temporary
 * folder, checking both what the service reports and which files remain. A test saves a project
 * record, changes it, saves again, then reads back the snapshot and the previous copy kept beside
 * it. State passes between saves through those files and through what one service instance
 * remembers, so several tests build a second service to tell the two apart. Checkpoint hooks and a
 * call-recording file system let some tests step into the middle of a write or count its folder
 * listings.
 */
#include "storage/persistence/PersistenceService.h"

#include "storage/failures/AccessFailure.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "platform/LateRelease.h"
#include "storage/PersistenceFakes.h"
#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// The id is random, so two calls with the same label give different entries. A test that expects
// reuse or equal bytes has to pass the same history object again instead of building a second one.
FastUndoEntry undoStep(const std::string& label) {
    FastUndoEntry entry;
    entry.id = platform::Uuid::random();
    entry.label = label;
    entry.createdAt = platform::Date::fromSecondsSince1970(1714555800);
    return entry;
}

// The members depend on their order: the rig and the sample project are both built from the
// temporary folder's path, so the folder must be declared first, and it is then also destroyed
// last.
class RecoverySnapshotWriterTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    testing::PersistenceRig rig{folder.path()};
    ProjectRecord project = testing::sampleProject(folder.path() / "shoot");

    fs::path snapshotFile() { return PersistenceService::recoveryFile(rig.locations->projects(), project.projectID); }
    // Spells the name out by hand, where snapshotFile() asks the service for its own, so a change
    // to the previous copy's name on disk shows up here as failing tests.
    fs::path previousFile() {
        return rig.locations->projects() / (project.projectID.text() + ".recovery.previous.json");
    }
    ProjectV12Record historyOf(int entries) {
        ProjectV12Record v12 = ProjectV12Record::bootstrap(project);
        for (int i = 0; i < entries; ++i) v12.undoHistory.push_back(undoStep("step " + std::to_string(i)));
        return v12;
    }
    // Failure can't be deduced from the arguments, so each caller names it. Both companions are
    // left out of the save, which means the outcome rests on the project record and on what is
    // already stored.
    template <class Failure>
    void expectFailure(PersistenceService& service, const ProjectRecord& record, typename Failure::Case which) {
        EXPECT_EQ(testing::failureCaseOf<Failure>([&] { service.saveRecovery(record, std::nullopt, std::nullopt); }),
                  which);
    }
};

TEST_F(RecoverySnapshotWriterTest, firstSaveThenARaisedRevisionKeepsTheFirstAsPrevious) {
    PersistenceService service(rig.services());
    const auto v12 = historyOf(3);
    const auto extension = ProjectExtensionRecord::bootstrap(project);
    service.saveRecovery(project, extension, v12);
    EXPECT_TRUE(fs::exists(snapshotFile()));
    EXPECT_FALSE(fs::exists(previousFile()));
    // Read now because the next save replaces the snapshot; these bytes are what the previous copy
    // must hold afterwards.
    const std::string first = readFile(snapshotFile());

    RecoverySnapshot expected{project, extension, v12, std::nullopt, std::nullopt};
    EXPECT_EQ(first, RecoverySnapshotCoding::encode(expected));

    project.revision = 2;
    project.assets[0].review = ReviewState::keep;
    service.saveRecovery(project, std::nullopt, v12);
    EXPECT_EQ(readFile(previousFile()), first);
    // These totals count undo entries, not photos: the three steps of the history are reused
    // although a photo's review changed in the same save. Photos have their own counters under
    // assets.
    EXPECT_EQ(service.lastEncodingStatistics().reused, 3u);
    EXPECT_EQ(service.lastEncodingStatistics().encoded, 0u);
    const auto stored = service.recovery(project);
    ASSERT_TRUE(stored);
    // The history passed in was built before the revision was raised, so a stored 2 shows that the
    // save brings the companion's revision into line with the project's.
    EXPECT_EQ(stored->v12.coreRevision, 2);
    EXPECT_EQ(stored->v12.undoHistory.size(), 3u);
    EXPECT_FALSE(stored->storageBinding);
    EXPECT_FALSE(stored->localViewResume);
}

// Each snapshot after the third is written over the copy that the one before
// it replaced: the folder holds the snapshot, its previous copy and that one
// kept file, which the service removes when it goes.
TEST_F(RecoverySnapshotWriterTest, laterSnapshotsAreWrittenOverTheCopyTheLastOneReplacedAndTheServiceRemovesIt) {
    const fs::path folder = snapshotFile().parent_path();
    // hard_link_count throws for a missing file, so absence is turned into 0 and shows as a failed
    // expectation instead of an exception.
    const auto links = [](const fs::path& file) { return fs::exists(file) ? fs::hard_link_count(file) : 0u; };
    {
        PersistenceService service(rig.services());
        std::vector<std::string> written;
        for (int revision = 1; revision <= 5; ++revision) {
            project.revision = revision;
            // Odd revisions get keep and even ones reject, so neighbouring snapshots differ in a
            // photo as well as in the revision.
            project.assets[0].review = revision % 2 ? ReviewState::keep : ReviewState::reject;
            service.saveRecovery(project, std::nullopt, std::nullopt);
            written.push_back(readFile(snapshotFile()));
            // The newest bytes are already in the list, so the one before them is at size minus 2:
            // at revision 3 the list has three items and index 1 holds revision 2.
            if (revision > 1) EXPECT_EQ(readFile(previousFile()), written[written.size() - 2]);
            const auto stored = service.recovery(project);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->project.revision, revision);
        }
        EXPECT_EQ(testing::countEntries(folder, ".selvarin-record-"), 1);
        // One link means the snapshot shares its file with no other name, so writing over the kept
        // file later can't change the snapshot.
        EXPECT_EQ(links(snapshotFile()), 1u);
    }
    // The count below has to wait for the service's scope to end and for late releases to settle;
    // taken earlier, it could still see the kept file.
    platform::settleLateReleases();
    EXPECT_EQ(testing::countEntries(folder, ".selvarin-record-"), 0);
    EXPECT_TRUE(fs::exists(snapshotFile()));
    EXPECT_TRUE(fs::exists(previousFile()));
}

TEST_F(RecoverySnapshotWriterTest, aNewServiceReusesNothingButWritesTheSameBytes) {
    const auto v12 = historyOf(2);
    PersistenceService(rig.services()).saveRecovery(project, std::nullopt, v12);
    const std::string first = readFile(snapshotFile());
    PersistenceService fresh(rig.services());
    fresh.saveRecovery(project, std::nullopt, v12);
    EXPECT_EQ(fresh.lastEncodingStatistics().reused, 0u);
    // The two encoded entries are the two undo steps: what the first service had encoded isn't
    // shared with a new one.
    EXPECT_EQ(fresh.lastEncodingStatistics().encoded, 2u);
    EXPECT_EQ(fresh.lastEncodingStatistics().checked, 0u);  // the stored file proved them
    EXPECT_EQ(readFile(snapshotFile()), first);
    // Saving an unchanged project still moves the stored snapshot to the previous copy, so both
    // files end up with the same bytes.
    EXPECT_EQ(readFile(previousFile()), first);
}

// Revisions 5 and 6 are saved first so that both files exist. The refused records are copies,
// which leaves project equal to the stored revision 6 throughout.
TEST_F(RecoverySnapshotWriterTest, refusesAnythingButAPlainEarlierStateAndKeepsBothFiles) {
    PersistenceService service(rig.services());
    project.revision = 5;
    service.saveRecovery(project, std::nullopt, std::nullopt);
    project.revision = 6;
    service.saveRecovery(project, std::nullopt, std::nullopt);
    const std::string current = readFile(snapshotFile());
    const std::string previous = readFile(previousFile());

    ProjectRecord sameRevisionOtherContent = project;
    sameRevisionOtherContent.assets[1].review = ReviewState::reject;
    expectFailure<StorageFailure>(service, sameRevisionOtherContent, StorageFailure::Case::conflict);

    // Revision 4 is below the stored 6, and that alone is enough for a conflict, since nothing
    // else in the record differs.
    ProjectRecord older = project;
    older.revision = 4;
    expectFailure<StorageFailure>(service, older, StorageFailure::Case::conflict);

    // Revision 7 would be a valid step up from 6, so the conflict can only come from the changed
    // root path.
    ProjectRecord moved = project;
    moved.revision = 7;
    moved.projectRootPath = (folder.path() / "elsewhere").string();
    expectFailure<StorageFailure>(service, moved, StorageFailure::Case::conflict);

    EXPECT_EQ(readFile(snapshotFile()), current);
    EXPECT_EQ(readFile(previousFile()), previous);

    // Still revision 6, yet accepted: a shift of 0.4 seconds in updatedAt doesn't count as other
    // content, unlike the changed review above. It comes after the file comparisons because a
    // successful save may replace both files.
    ProjectRecord subSecond = project;
    subSecond.updatedAt = project.updatedAt.addingSeconds(0.4);
    EXPECT_NO_THROW(service.saveRecovery(subSecond, std::nullopt, std::nullopt));
}

TEST_F(RecoverySnapshotWriterTest, aLonePreviousCopyIsOfferedAndNothingIsWritten) {
    PersistenceService service(rig.services());
    service.saveRecovery(project, std::nullopt, std::nullopt);
    project.revision = 2;
    service.saveRecovery(project, std::nullopt, std::nullopt);
    // Two saves were needed to get a previous copy; removing the snapshot now leaves that copy
    // alone in its place.
    fs::remove(snapshotFile());
    try {
        service.saveRecovery(project, std::nullopt, std::nullopt);
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        // The text is compared in full, so rewording the message in the service means changing it
        // here too.
        EXPECT_EQ(issue.reason(), "currentがなくpreviousが残っています。記録を保持して復旧内容を確認してください。");
        EXPECT_EQ(issue.candidate(), previousFile());
    }
    EXPECT_FALSE(fs::exists(snapshotFile()));
}

TEST_F(RecoverySnapshotWriterTest, aLinkOrFolderAtTheTargetIsRefused) {
    PersistenceService service(rig.services());
    // No save has run yet in this test, so the folder is made by hand to have somewhere to put the
    // link.
    fs::create_directories(rig.locations->projects());
    writeFile(folder.path() / "real.json", "{}");
    fs::create_symlink(folder.path() / "real.json", snapshotFile());
    expectFailure<AccessFailure>(service, project, AccessFailure::Case::invalidPath);
    // Removes the link itself and not the file it points to, which frees the name for the folder
    // case.
    fs::remove(snapshotFile());
    fs::create_directories(snapshotFile());
    expectFailure<AccessFailure>(service, project, AccessFailure::Case::invalidPath);
}

// Leaving a companion out means keeping the stored one, not clearing it. The extension is passed
// to neither save, yet it is stored and follows the project to revision 2.
TEST_F(RecoverySnapshotWriterTest, companionsLeftOutAreCarriedOverWithTheRaisedRevision) {
    PersistenceService service(rig.services());
    service.saveRecovery(project, std::nullopt, historyOf(2));
    project.revision = 2;
    service.saveRecovery(project, std::nullopt, std::nullopt);
    const auto stored = service.recovery(project);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->v12.undoHistory.size(), 2u);
    EXPECT_EQ(stored->v12.coreRevision, 2);
    EXPECT_EQ(stored->extensionRecord.coreRevision, 2);
}

// The new file is read back while it is synced and must hold exactly the
// bytes written before it gets its name; the name must then hold that very
// file. Either failing is unconfirmed, and the next save composes from the
// stored file again.
TEST_F(RecoverySnapshotWriterTest, aReadBackThatDiffersIsUnconfirmedAndNothingDifferentIsPublished) {
    const fs::path target = snapshotFile();
    // Gives the first file with the temporary prefix, or an empty path when there is none. It is
    // called from inside the hook, while the write is still under way.
    const auto temporary = [&] {
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            if (entry.path().filename().string().starts_with(".selvarin-record-")) return entry.path();
        return fs::path();
    };
    struct Row {
        const char* what;
        AtomicRecordCheckpoint point;
        bool published;  // whether the new bytes have the name afterwards
    };
    for (const Row row : {Row{"the new file changed before its sync", AtomicRecordCheckpoint::beforeSync, false},
                          Row{"another file put under the name after the rename", AtomicRecordCheckpoint::afterRename,
                              true}}) {
        SCOPED_TRACE(row.what);
        // The first row ends with revision 3 stored, and saving the lower starting revision over
        // that would be a conflict, so each row begins with an empty folder.
        fs::remove_all(rig.locations->projects());
        PersistenceService(rig.services()).saveRecovery(project, std::nullopt, std::nullopt);
        const std::string before = readFile(target);
        bool meddled = false;
        PersistenceService service(rig.services(), {}, [&](const std::string& name, AtomicRecordCheckpoint point) {
            // Acts once and only on the snapshot itself, not its previous copy. The flag lets the
            // later save at revision 3 pass the same checkpoint undisturbed.
            if (point != row.point || name != target.filename().string() || meddled) return;
            meddled = true;
            if (point == AtomicRecordCheckpoint::beforeSync) {
                writeFile(temporary(), "{\"changed\":true}");
            } else {
                // The same bytes, but in a file of its own.
                const fs::path copy = target.parent_path() / "copy.json";
                // Comparing bytes alone would accept this file; only a check that the name still
                // leads to the file just written can tell them apart.
                fs::copy_file(target, copy);
                fs::rename(copy, target);
            }
        });
        ProjectRecord next = project;
        next.revision = 2;
        next.assets[0].review = ReviewState::keep;
        expectFailure<StorageFailure>(service, next, StorageFailure::Case::unconfirmed);
        EXPECT_TRUE(meddled);
        if (row.published) {
            EXPECT_NE(readFile(target), before);
        } else {
            EXPECT_EQ(readFile(target), before);
        }
        EXPECT_EQ(testing::countEntries(target.parent_path(), ".selvarin-record-"), 0);
        // Nothing of the failed save is taken as the stored file.
        next.revision = 3;
        // Revision 3 is above whatever the row left under the name, be it the old snapshot or
        // revision 2, so the save is valid in both.
        EXPECT_NO_THROW(service.saveRecovery(next, std::nullopt, std::nullopt));
        EXPECT_EQ(service.lastEncodingStatistics().assets.reused, 0u);
    }
}

// A save that changes thousands of photos checks them in parts: a photo whose
// path leaves the project is refused wherever it stands among them, and
// nothing is written.
TEST_F(RecoverySnapshotWriterTest, anUnsafePathAmongThousandsOfChangedPhotosIsRefusedWhereverItStands) {
    project = testing::sampleProject(folder.path() / "shoot", 4000);
    PersistenceService service(rig.services());
    service.saveRecovery(project, std::nullopt, std::nullopt);
    const std::string before = readFile(snapshotFile());
    // 1 << 20 is 1,048,576 bytes, so 4000 photos must average over 262 bytes each. A smaller
    // sample would let the test pass without reaching the checks in parts, hence an assertion that
    // stops it.
    ASSERT_GT(before.size(), std::size_t{1} << 20) << "too few photos to be checked in parts";
    // First, middle and last: with 4000 photos these are places 0, 2000 and 3999.
    for (const std::size_t place : {std::size_t{0}, project.assets.size() / 2, project.assets.size() - 1}) {
        SCOPED_TRACE(place);
        ProjectRecord next = project;
        next.revision = 2;
        for (AssetRecord& asset : next.assets) asset.review = ReviewState::keep;  // every photo changed
        next.assets[place].currentRelativePath = "../outside/" + next.assets[place].originalName;
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { service.saveRecovery(next, std::nullopt, std::nullopt); }),
                  AccessFailure::Case::invalidPath);
        EXPECT_EQ(readFile(snapshotFile()), before);
    }
    // The same change without the bad path goes through, which ties the refusals to the path
    // alone, and the checked count shows that no photo was skipped.
    ProjectRecord next = project;
    next.revision = 2;
    for (AssetRecord& asset : next.assets) asset.review = ReviewState::keep;
    EXPECT_NO_THROW(service.saveRecovery(next, std::nullopt, std::nullopt));
    EXPECT_EQ(service.lastEncodingStatistics().assets.checked, next.assets.size());
}

// A killed write's temporary (ten minutes untouched) is removed by the first
// snapshot write; the writes that follow within a minute do not list the
// folder again, and leave a young temporary of a write under way alone.
TEST_F(RecoverySnapshotWriterTest, theFirstWriteSweepsKilledWritesTemporariesAndTheNextOnesWithinAMinuteDoNot) {
    PersistenceService(rig.services()).saveRecovery(project, std::nullopt, std::nullopt);
    const fs::path folder = snapshotFile().parent_path();
    const auto temporary = [&](const char* what, bool old) {
        const fs::path file = folder / (".selvarin-record-" + platform::Uuid::random().text());
        writeFile(file, what);
        // Eleven minutes is just past the ten-minute limit, while a file left with its fresh time
        // counts as under way.
        if (old) fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(11));
        return file;
    };
    const fs::path killed = temporary("killed", true);
    const fs::path underWay = temporary("under way", false);

    // Declared before the service because the service is given a pointer to it, and so it has to
    // be destroyed after the service.
    testing::FaultInjectingFileSystem files{platform::realFileSystem()};
    PersistenceService::Services services = rig.services();
    services.files = &files;
    PersistenceService service(services);
    const auto listings = [&] {
        const auto calls = files.calls();
        return std::count(calls.begin(), calls.end(), testing::FileCall::listDirectory);
    };
    ProjectRecord next = project;
    next.revision = 2;
    service.saveRecovery(next, std::nullopt, std::nullopt);
    // The sweep's timing belongs to the service instance: another service wrote moments ago, and
    // this one still lists the folder on its first write.
    EXPECT_EQ(listings(), 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(underWay));

    // Old enough to be removed by any sweep, so its survival shows that none took place.
    const fs::path killedSince = temporary("killed since", true);
    // Clears the listing recorded for the first save, so that the count below covers the second
    // save alone.
    files.reset();
    next.revision = 3;
    service.saveRecovery(next, std::nullopt, std::nullopt);
    EXPECT_EQ(listings(), 0);
    EXPECT_TRUE(fs::exists(killedSince));  // left for the sweep a minute on
    const auto stored = service.recovery(next);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->project.revision, 3);
}

TEST_F(RecoverySnapshotWriterTest, aStopBeforeTheRenameKeepsTheOldFile) {
    PersistenceService(rig.services()).saveRecovery(project, std::nullopt, std::nullopt);
    const std::string before = readFile(snapshotFile());
    // A type of its own that nothing else can throw, so catching it shows that the hook's
    // exception leaves saveRecovery unchanged.
    struct Stop {};
    PersistenceService service(rig.services(), {}, [](const std::string& name, AtomicRecordCheckpoint point) {
        // The previous copy is let through so that the stop falls at the rename of the snapshot
        // itself.
        if (point == AtomicRecordCheckpoint::beforeRename && name.find(".previous.") == std::string::npos) throw Stop{};
    });
    project.revision = 2;
    EXPECT_THROW(service.saveRecovery(project, std::nullopt, std::nullopt), Stop);
    EXPECT_EQ(readFile(snapshotFile()), before);
}

TEST_F(RecoverySnapshotWriterTest, externalModeBindsTheSnapshotToThePhotoFolder) {
    rig.locations->external = true;
    PersistenceService service(rig.services());
    service.saveRecovery(project, std::nullopt, std::nullopt);
    const auto stored = service.recovery(project);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->storageBinding);
    EXPECT_EQ(stored->storageBinding->fingerprint, "fingerprint-1");

    // The revision is raised as a normal save would do, so the changed fingerprint is the only
    // reason left for refusal.
    project.revision = 2;
    rig.locations->fingerprint = "fingerprint-2";
    expectFailure<StorageFailure>(service, project, StorageFailure::Case::identity);
}

// Keeping a file would hold the external data folder open, and its drive could not be ejected.
TEST_F(RecoverySnapshotWriterTest, externalModeKeepsNoFileBesideTheSnapshot) {
    rig.locations->external = true;
    PersistenceService service(rig.services());
    for (int revision = 1; revision <= 4; ++revision) {
        project.revision = revision;
        service.saveRecovery(project, std::nullopt, std::nullopt);
    }
    const auto stored = service.recovery(project);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->project.revision, 4);
    EXPECT_TRUE(fs::exists(previousFile()));
    // Counted while the service is still alive, so the 0 isn't owed to the removal at its end; in
    // the same situation without external mode one file is kept.
    EXPECT_EQ(testing::countEntries(snapshotFile().parent_path(), ".selvarin-record-"), 0);
}

TEST_F(RecoverySnapshotWriterTest, externalModeRefusesAPendingRecovery) {
    rig.locations->external = true;
    // The pending file is matched by project id, and an empty object is enough to block the save
    // before a snapshot appears.
    writeFile(folder.path() / "external" / "Data" / "RecoveryPending" / (project.projectID.text() + ".json"), "{}");
    PersistenceService service(rig.services());
    EXPECT_THROW(service.saveRecovery(project, std::nullopt, std::nullopt), CatalogRecoveryIssue);
    EXPECT_FALSE(fs::exists(snapshotFile()));
}

}  // namespace
}  // namespace selvarin
