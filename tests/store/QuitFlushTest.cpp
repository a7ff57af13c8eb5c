/*
 * Checks what the store answers when the application is about to end, and what it has done by
 * then. The fixture opens a project whose folder lags one commit behind; a test then usually puts
 * one obstacle in the way and calls flushBeforeTermination. The answer is compared together with
 * the hooks called, the status or error text, and the revision found in the folder. With a project
 * open, a quit that goes through also calls clearSharedImages, which tells it from a refused one.
 */
#include "store/StoreTestRig.h"

#include "storage/failures/StorageFailure.h"
#include "store/inspection/InspectionReview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace selvarin {
namespace {

using namespace std::chrono_literals;

class QuitFlushTest : public ::testing::Test {
protected:
    // An open project whose folder holds its portable records, one commit behind.
    void openBehind() {
        // savePortable has to come before the commit: it puts the first revision in the folder,
        // and the commit then moves the open project past it. The hook list is emptied last, so a
        // test sees only calls made after this setup. An assertion that fails here leaves this
        // helper, not the test.
        project = rig.makeProject("shoot", 10);
        rig.open(project);
        rig.store.core().savePortable(std::nullopt);
        ASSERT_TRUE(rig.commit(ReviewState::keep));
        rig.hooks.calls.clear();
    }

    testing::StoreRig rig;
    // A copy from before the opening. Commits do not touch it, so its revision stays the one the
    // folder got first.
    ProjectRecord project;
};

TEST_F(QuitFlushTest, withoutAProjectTheApplicationQuitsAtOnce) {
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::quit);
    EXPECT_FALSE(rig.hooks.called("clearSharedImages"));
}

TEST_F(QuitFlushTest, anUnconfirmedSaveRefusesBeforeAnythingIsCancelled) {
    openBehind();
    rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), project.projectID);
    rig.hooks.calls.clear();
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::stay);
    EXPECT_EQ(rig.store.core().save().errorMessage, StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
    EXPECT_TRUE(rig.hooks.calls.empty());
}

TEST_F(QuitFlushTest, aRunningFileOperationRefusesAfterCancellingThePreparation) {
    openBehind();
    rig.store.core().setStorageBusy(true);
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::fileOperationRunning);
    // Comparing the whole list also proves that clearSharedImages was not called.
    EXPECT_EQ(rig.hooks.calls, (std::vector<std::string>{"cancelOutputPreparation"}));
    EXPECT_EQ(rig.portableRevision(project), project.revision);
}

TEST_F(QuitFlushTest, positionsThatCannotBeSavedKeepTheApplicationRunning) {
    openBehind();
    // A single-shot check whose run the project cannot vouch for (it has no
    // session), so its positions cannot be saved.
    FocusWorkflowRecord inspecting;
    inspecting.singletonReview = true;
    rig.store.core().setLocalWorkflow(inspecting);
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::stay);
    EXPECT_EQ(rig.store.core().save().errorMessage, InspectionReview::kUnverifiedResumeText);
    EXPECT_EQ(rig.status(), "確認位置を保存できないため終了を中止／採否を保持しています");

    // With the workflow gone, the next refusal can only come from the view position.
    rig.store.core().setLocalWorkflow(std::nullopt);
    rig.hooks.calls.clear();
    rig.makeViewUnstorable();
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::stay);  // no check to checkpoint
    EXPECT_EQ(rig.store.core().save().errorMessage, "閲覧位置をこのコンピュータに保存できません。終了を中止しました");
    EXPECT_EQ(rig.status(), "閲覧位置の保存失敗／操作状態を保持しています");
    EXPECT_TRUE(rig.store.core().save().saveWork);  // the pending save is still there
}

TEST_F(QuitFlushTest, aQuitRightAfterAChangeWritesTheFinalSaveAtOnce) {
    openBehind();
    // Taken before the flush, so that the test can still ask this very piece of work whether it
    // was cancelled.
    const auto pending = rig.store.core().save().saveWork;
    rig.loop.advance(300ms);
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::quit);
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_EQ(rig.portableRevision(project), rig.store.core().project()->revision);
    EXPECT_TRUE(rig.hooks.called("clearSharedImages"));
}

TEST_F(QuitFlushTest, noFinalSaveForTheSampleAnExternalFolderOrAFolderUpToDate) {
    struct Case {
        const char* name;
        // Says on which side of the opening and the commit `arrange` runs: the external flag must
        // stand before the open, while the sample context replaces the one the open made.
        bool beforeOpen;
        bool portableRecords;  // the folder got its portable records before the change
        std::function<void(testing::StoreRig&)> arrange;
    };
    const std::vector<Case> cases{
        {"the bundled sample", false, true,
         [](testing::StoreRig& r) { AppStoreTestAccess::setActiveContext(r.store.core(), r.contextAt(r.resources / "SampleData")); }},
        {"an external data folder", true, true,
         [](testing::StoreRig& r) { r.persistence.locations->external = true; }},
        {"no portable records yet", false, false, [](testing::StoreRig&) {}},
    };
    for (const auto& c : cases) {
        testing::StoreRig r;
        const ProjectRecord p = r.makeProject("shoot");
        if (c.beforeOpen) c.arrange(r);
        r.open(p);
        if (c.portableRecords) r.store.core().savePortable(std::nullopt);
        ASSERT_TRUE(r.commit(ReviewState::keep));
        if (!c.beforeOpen) c.arrange(r);
        EXPECT_EQ(r.store.core().flushBeforeTermination(), QuitDecision::quit) << c.name;
        // A folder without records counts as revision -1, below the open project's, so one
        // comparison covers both an older save and none at all.
        EXPECT_LT(r.portableRevision(p).value_or(-1), r.store.core().project()->revision) << c.name;
        EXPECT_TRUE(r.hooks.called("clearSharedImages")) << c.name;
    }
}

TEST_F(QuitFlushTest, aFinalSaveThatFailsAsksBeforeQuitting) {
    openBehind();
    // The records folder moved on elsewhere, so the final save is refused.
    ProjectRecord theirs = *rig.store.core().project();
    // The foreign save passes the last revision the store knows and so is accepted itself.
    // Afterwards the folder is ahead of what the store remembers.
    theirs.revision += 3;
    PersistenceService(rig.persistence.services())
        .savePortable(theirs, std::nullopt, std::nullopt, rig.store.core().save().lastPortableRevision);

    // The user goes back.
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::askKeepLocalRecords);
    EXPECT_FALSE(rig.hooks.called("clearSharedImages"));
    EXPECT_EQ(rig.status(), "ローカル保存済み／案件フォルダ未反映");

    // The user quits keeping the local records.
    rig.hooks.calls.clear();
    EXPECT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::askKeepLocalRecords);
    rig.store.core().quitKeepingLocalRecords();
    EXPECT_TRUE(rig.hooks.called("clearSharedImages"));
    EXPECT_EQ(rig.portableRevision(project), theirs.revision);
}

}  // namespace
}  // namespace selvarin
