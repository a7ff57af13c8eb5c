#include "store/StoreTestRig.h"

#include "platform/PosixError.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

namespace selvarin {
namespace {

using namespace std::chrono_literals;

class PortableSaveSchedulingTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot");
        rig.open(project);
        // A first explicit save gives the project its portable records.
        rig.store.core().savePortable(std::nullopt);
        ASSERT_EQ(rig.store.core().save().lastPortableRevision, project.revision);
        ASSERT_EQ(rig.portableRevision(project), project.revision);
    }

    std::int64_t revision() const { return rig.store.core().project()->revision; }

    testing::StoreRig rig;
    ProjectRecord project;
};

TEST_F(PortableSaveSchedulingTest, aBurstOfCommitsGivesOneSaveAfterTheLast) {
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    rig.loop.advance(500ms);
    ASSERT_TRUE(rig.commit(ReviewState::reject));
    rig.loop.advance(1100ms);  // 1.6 s after the first commit: its save was replaced
    EXPECT_EQ(rig.portableRevision(project), project.revision);
    rig.loop.advance(100ms);
    EXPECT_EQ(rig.portableRevision(project), revision());
    EXPECT_EQ(rig.store.core().save().lastPortableRevision, revision());
    EXPECT_EQ(rig.status(), "案件フォルダ保存済み");
    EXPECT_EQ(rig.loop.pendingCount(), 0u);
}

TEST_F(PortableSaveSchedulingTest, aScheduledSaveDiesWhenItsProjectTokenOrRevisionMoved) {
    // A new open started: the token differs.
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    rig.store.core().beginOpen(rig.folder.path() / "elsewhere", std::nullopt);
    rig.loop.advance(2s);
    EXPECT_EQ(rig.portableRevision(project), project.revision);

    // Another path saved first: the expected revision moved, nothing runs twice.
    ASSERT_TRUE(rig.commit(ReviewState::reject));
    rig.store.core().savePortable(rig.store.core().save().lastPortableRevision);
    rig.store.core().setProjectSaveStatus(SaveStatus::noProject);  // a marker
    rig.loop.advance(2s);
    EXPECT_EQ(rig.store.core().save().projectSaveStatus, SaveStatus::noProject);

    // Another project is open by the time it fires.
    ASSERT_TRUE(rig.commit(ReviewState::hold));
    const std::int64_t behind = revision();
    const ProjectRecord other = rig.makeProject("other");
    rig.store.core().schedulePortableSave();
    AppStoreTestAccess::setProject(rig.store, other);
    rig.loop.advance(2s);
    EXPECT_LT(rig.portableRevision(project), behind);
}

TEST_F(PortableSaveSchedulingTest, nothingIsScheduledWithoutPortableRecordsOrWithAnExternalFolder) {
    testing::StoreRig fresh;  // opened without portable records
    const ProjectRecord p = fresh.makeProject("fresh");
    fresh.open(p);
    ASSERT_FALSE(fresh.store.core().save().lastPortableRevision);
    ASSERT_TRUE(fresh.commit(ReviewState::keep));
    EXPECT_FALSE(fresh.store.core().save().saveWork);

    ASSERT_EQ(rig.store.core().save().lastPortableRevision, rig.portableRevision(project));
    rig.persistence.locations->external = true;
    rig.store.core().schedulePortableSave();
    EXPECT_FALSE(rig.store.core().save().saveWork);
}

TEST_F(PortableSaveSchedulingTest, aDirectSaveInExternalModeNamesTheExternalFolder) {
    testing::StoreRig external;
    external.persistence.locations->external = true;
    const ProjectRecord p = external.makeProject("outside");
    external.open(p);
    external.store.core().savePortable(std::nullopt);
    EXPECT_EQ(external.status(), "外部データ保存先に保存済み");
    EXPECT_EQ(external.store.core().save().lastPortableRevision, p.revision);
    EXPECT_FALSE(external.portableRevision(p));
}

TEST_F(PortableSaveSchedulingTest, whileASaveIsUnconfirmedNeitherSchedulingNorSavingDoesAnything) {
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    ASSERT_TRUE(rig.store.core().save().saveWork);
    rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), project.projectID);
    EXPECT_FALSE(rig.store.core().save().saveWork);  // the mark cancels the pending save
    rig.store.core().schedulePortableSave();
    EXPECT_FALSE(rig.store.core().save().saveWork);
    rig.store.core().setProjectSaveStatus(SaveStatus::noProject);  // a marker
    rig.store.core().savePortable(rig.store.core().save().lastPortableRevision);
    EXPECT_EQ(rig.store.core().save().projectSaveStatus, SaveStatus::noProject);
    rig.loop.advance(2s);
    EXPECT_EQ(rig.portableRevision(project), project.revision);
}

TEST_F(PortableSaveSchedulingTest, aFolderChangedElsewhereKeepsFailingInsteadOfBeingOverwritten) {
    // Someone else saved the records folder at a later revision.
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    ProjectRecord theirs = *rig.store.core().project();
    theirs.revision += 5;
    PersistenceService(rig.persistence.services())
        .savePortable(theirs, std::nullopt, std::nullopt, rig.store.core().save().lastPortableRevision);
    const auto expected = rig.store.core().save().lastPortableRevision;

    for (int attempt = 0; attempt < 2; ++attempt) {
        rig.store.core().setErrorMessage(std::nullopt);
        ASSERT_TRUE(rig.commit(attempt ? ReviewState::hold : ReviewState::reject));
        rig.loop.advance(1200ms);
        EXPECT_EQ(rig.status(), "ローカル保存済み／案件フォルダ未反映");
        EXPECT_TRUE(rig.store.core().save().errorMessage);
        EXPECT_EQ(rig.store.core().save().lastPortableRevision, expected);
        EXPECT_EQ(rig.portableRevision(project), theirs.revision);
    }
}

// The disk turns read-only right after "project.json" is installed, so the
// journal's last writes fail: the store learns the revision the folder holds,
// and the retry of the same state and the next decision's save both succeed.
TEST_F(PortableSaveSchedulingTest, aReadOnlyTurnAfterTheInstallLeavesTheStoreKnowingTheInstalledRevision) {
    bool installed = false;
    bool readOnly = true;
    AppStoreTestAccess::persistence(rig.store.core()).setCheckpointHooks({}, [&](const std::string& name, AtomicRecordCheckpoint point) {
        if (name == "project.json" && point == AtomicRecordCheckpoint::afterRename) installed = true;
        if (readOnly && installed && name == ".selvarin-portable-save.json" &&
            point == AtomicRecordCheckpoint::beforeWrite)
            throw platform::PosixError(EROFS, "write");
    });
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    rig.loop.advance(1200ms);
    EXPECT_EQ(rig.status(), "ローカル保存済み／案件フォルダ未反映");
    EXPECT_EQ(rig.portableRevision(project), revision());
    EXPECT_EQ(rig.store.core().save().lastPortableRevision, revision());

    readOnly = false;
    rig.store.core().savePortable(rig.store.core().save().lastPortableRevision);
    EXPECT_EQ(rig.status(), "案件フォルダ保存済み");

    ASSERT_TRUE(rig.commit(ReviewState::reject));
    rig.loop.advance(1200ms);
    EXPECT_EQ(rig.status(), "案件フォルダ保存済み");
    EXPECT_EQ(rig.portableRevision(project), revision());
    EXPECT_EQ(rig.store.core().save().lastPortableRevision, revision());
}

// --- Busy runs (a records transfer, a switch of the data folder) --------------

class PortableSavePauses : public PortableSaveSchedulingTest {
protected:
    StoreCore& core() { return rig.store.core(); }
    // Whether the folder holds the open revision once every save due by then has run.
    bool savedAfterTheDelay() {
        rig.loop.advance(StoreCore::kPortableSaveDelay);
        return rig.portableRevision(project) == revision();
    }
};

TEST_F(PortableSavePauses, aSaveWaitingWhenARunBeganIsHeldBackUntilItEnds) {
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    PortableSavePause run;
    core().pausePortableSave(run);
    EXPECT_TRUE(run.holding());
    EXPECT_FALSE(savedAfterTheDelay()) << "held back while the run lasts";
    core().resumePortableSave(run);
    EXPECT_FALSE(run.holding());
    EXPECT_TRUE(savedAfterTheDelay());
}

TEST_F(PortableSavePauses, oneRunsEndLeavesAnotherRunsPauseHolding) {
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    PortableSavePause transfer, storageSwitch, never;
    core().pausePortableSave(transfer);
    core().pausePortableSave(storageSwitch);
    core().resumePortableSave(storageSwitch);
    core().resumePortableSave(storageSwitch);  // a second end of the same run ends nothing more
    core().resumePortableSave(never);          // nor does the end of a run that never began
    EXPECT_TRUE(transfer.holding());
    EXPECT_FALSE(savedAfterTheDelay()) << "the transfer still runs";
    core().resumePortableSave(transfer);
    EXPECT_TRUE(savedAfterTheDelay());
}

TEST_F(PortableSavePauses, aRunThatBeginsAgainAlsoHoldsBackASaveScheduledMeanwhile) {
    PortableSavePause transfer;
    core().pausePortableSave(transfer);
    ASSERT_TRUE(rig.commit(ReviewState::keep));  // between two steps of the transfer
    core().pausePortableSave(transfer);           // its next step begins
    EXPECT_FALSE(savedAfterTheDelay());
    core().resumePortableSave(transfer);
    EXPECT_TRUE(savedAfterTheDelay()) << "one end for the run however often it began";
}

TEST_F(PortableSavePauses, aRunWithNoSaveWaitingSchedulesNoneWhenItEnds) {
    PortableSavePause run;
    core().pausePortableSave(run);
    core().resumePortableSave(run);
    EXPECT_FALSE(core().save().saveWork);
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    ASSERT_TRUE(savedAfterTheDelay());
    core().pausePortableSave(run);  // the save already ran
    const platform::WorkItemHandle ran = core().save().saveWork;
    core().resumePortableSave(run);
    EXPECT_EQ(core().save().saveWork, ran) << "nothing new scheduled";
}

// A keep-copy run stops the scheduled save without making it; the next busy
// run's end makes it rather than leave the folder behind.
TEST_F(PortableSavePauses, aSaveAnEarlierRunStoppedIsMadeWhenTheNextRunEnds) {
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    core().setFileOperationRunning(true);
    core().setFileOperationRunning(false);
    ASSERT_FALSE(savedAfterTheDelay());
    PortableSavePause run;
    core().pausePortableSave(run);
    core().resumePortableSave(run);
    EXPECT_TRUE(savedAfterTheDelay());
}

TEST_F(PortableSavePauses, aRunAfterWhichTheRecordsLiveElsewhereDropsTheWaitingSave) {
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    PortableSavePause run;
    core().pausePortableSave(run);
    core().resumePortableSave(run, true);
    EXPECT_FALSE(run.holding());
    EXPECT_FALSE(savedAfterTheDelay());
    PortableSavePause next;
    core().pausePortableSave(next);
    core().resumePortableSave(next);
    EXPECT_FALSE(savedAfterTheDelay()) << "the dropped save does not come back with a later run";
}

}  // namespace
}  // namespace selvarin
