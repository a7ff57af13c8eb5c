#include "store/StoreTestRig.h"

#include "storage/failures/StorageFailure.h"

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
        project = rig.makeProject("shoot", 10);
        rig.open(project);
        rig.store.savePortable(std::nullopt);
        ASSERT_TRUE(rig.commit(ReviewState::keep));
        rig.features.calls.clear();
    }
    void makeViewUnstorable() {
        auto& positions = rig.store.open.localResume->inspectionPositions.emplace();
        for (const auto& asset : project.assets)
            if (positions.size() < 8)
                positions.emplace(asset.shotID, IndependentLoupePosition{std::string(2040, 'f'), {0.5, 0.5}, true,
                                                                         IndependentLoupePosition::kManualSource});
    }

    testing::StoreRig rig;
    ProjectRecord project;
};

TEST_F(QuitFlushTest, withoutAProjectTheApplicationQuitsAtOnce) {
    rig.store.save.lastPortableRevision = 3;
    EXPECT_TRUE(rig.store.flushBeforeTermination());
    EXPECT_FALSE(rig.features.called("cancelImagePreparation"));
}

TEST_F(QuitFlushTest, anUnconfirmedSaveRefusesBeforeAnythingIsCancelled) {
    openBehind();
    rig.store.noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), project.projectID);
    rig.features.calls.clear();
    EXPECT_FALSE(rig.store.flushBeforeTermination());
    EXPECT_EQ(rig.store.save.errorMessage, StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
    EXPECT_TRUE(rig.features.calls.empty());
}

TEST_F(QuitFlushTest, aRunningFileOperationRefusesAfterCancellingThePreparation) {
    openBehind();
    rig.features.fileOperationRunning = true;
    EXPECT_FALSE(rig.store.flushBeforeTermination());
    EXPECT_EQ(rig.features.calls, (std::vector<std::string>{"cancelOutputPreparation", "fileOperationAlert"}));
    EXPECT_EQ(rig.portableRevision(project), project.revision);
}

TEST_F(QuitFlushTest, positionsThatCannotBeSavedKeepTheApplicationRunning) {
    openBehind();
    FocusWorkflowRecord inspecting;
    inspecting.singletonReview = true;
    rig.store.open.localWorkflow = inspecting;
    rig.features.checkpoint = [] { throw std::runtime_error("確認位置を書けません"); };
    EXPECT_FALSE(rig.store.flushBeforeTermination());
    EXPECT_EQ(rig.store.save.errorMessage, "確認位置を書けません");
    EXPECT_EQ(rig.store.save.projectSaveStatus, "確認位置を保存できないため終了を中止／採否を保持しています");

    rig.store.open.localWorkflow.reset();
    rig.features.calls.clear();
    makeViewUnstorable();
    EXPECT_FALSE(rig.store.flushBeforeTermination());
    EXPECT_FALSE(rig.features.called("checkpointInspection"));
    EXPECT_EQ(rig.store.save.errorMessage, "閲覧位置をこのコンピュータに保存できません。終了を中止しました");
    EXPECT_EQ(rig.store.save.projectSaveStatus, "閲覧位置の保存失敗／操作状態を保持しています");
    EXPECT_TRUE(rig.store.save.saveWork);  // the pending save is still there
}

TEST_F(QuitFlushTest, aQuitRightAfterAChangeWritesTheFinalSaveAtOnce) {
    openBehind();
    const auto pending = rig.store.save.saveWork;
    rig.loop.advance(300ms);
    EXPECT_TRUE(rig.store.flushBeforeTermination());
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_EQ(rig.portableRevision(project), rig.store.project()->revision);
    EXPECT_TRUE(rig.features.called("cancelImagePreparation"));
    EXPECT_FALSE(rig.features.called("askQuit"));
}

TEST_F(QuitFlushTest, noFinalSaveForTheSampleAnExternalFolderOrAFolderUpToDate) {
    struct Case {
        const char* name;
        bool beforeOpen;
        std::function<void(testing::StoreRig&)> arrange;
    };
    const std::vector<Case> cases{
        {"the bundled sample", false, [](testing::StoreRig& r) { r.features.bundledSample = true; }},
        {"an external data folder", true, [](testing::StoreRig& r) { r.persistence.locations->external = true; }},
        {"no portable records yet", false, [](testing::StoreRig& r) { r.store.save.lastPortableRevision.reset(); }},
    };
    for (const auto& c : cases) {
        testing::StoreRig r;
        const ProjectRecord p = r.makeProject("shoot");
        if (c.beforeOpen) c.arrange(r);
        r.open(p);
        r.store.savePortable(std::nullopt);
        ASSERT_TRUE(r.commit(ReviewState::keep));
        if (!c.beforeOpen) c.arrange(r);
        EXPECT_TRUE(r.store.flushBeforeTermination()) << c.name;
        EXPECT_LT(r.portableRevision(p).value_or(-1), r.store.project()->revision) << c.name;
        EXPECT_FALSE(r.features.called("askQuit")) << c.name;
        EXPECT_TRUE(r.features.called("cancelImagePreparation")) << c.name;
    }
}

TEST_F(QuitFlushTest, aFinalSaveThatFailsAsksBeforeQuitting) {
    openBehind();
    // The records folder moved on elsewhere, so the final save is refused.
    ProjectRecord theirs = *rig.store.project();
    theirs.revision += 3;
    PersistenceService(rig.persistence.services())
        .savePortable(theirs, std::nullopt, std::nullopt, rig.store.save.lastPortableRevision);

    rig.features.quitAnswer = false;
    EXPECT_FALSE(rig.store.flushBeforeTermination());
    EXPECT_TRUE(rig.features.called("askQuit"));
    EXPECT_FALSE(rig.features.called("cancelImagePreparation"));
    EXPECT_EQ(rig.store.save.projectSaveStatus, "ローカル保存済み／案件フォルダ未反映");

    rig.features.calls.clear();
    rig.features.quitAnswer = true;
    EXPECT_TRUE(rig.store.flushBeforeTermination());
    EXPECT_TRUE(rig.features.called("cancelImagePreparation"));
    EXPECT_EQ(rig.portableRevision(project), theirs.revision);
}

}  // namespace
}  // namespace selvarin
