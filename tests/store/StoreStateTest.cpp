#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace selvarin {
namespace {

using namespace std::chrono_literals;
using platform::Uuid;

TEST(ProjectReviewCatalog, aShotIsRepresentedByItsRawThenItsJpegThenItsFirstFile) {
    struct Case {
        std::vector<std::string> extensions;  // in project order, one shot
        std::size_t expected;
    };
    const std::vector<Case> cases{
        {{"JPG", "ARW"}, 1},
        {{"arw", "jpg"}, 0},
        {{"tif", "jpeg"}, 1},
        {{"png", "tif"}, 0},
        {{"JPG", "jpeg", "ARW", "arw"}, 2},
    };
    for (const auto& c : cases) {
        ProjectRecord project;
        const Uuid shot = Uuid::random();
        for (const auto& ext : c.extensions) {
            AssetRecord asset;
            asset.id = Uuid::random();
            asset.shotID = shot;
            asset.ext = ext;
            project.assets.push_back(asset);
        }
        const ProjectReviewCatalog catalog(project);
        ASSERT_EQ(catalog.representatives.size(), 1u);
        EXPECT_EQ(catalog.representatives.at(shot).id, project.assets[c.expected].id) << c.extensions.front();
    }
}

class StoreStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot");
        rig.open(project);
    }
    testing::StoreRig rig;
    ProjectRecord project;
};

TEST_F(StoreStateTest, theCatalogIsKeptUntilTheProjectChanges) {
    const ProjectReviewCatalog* first = rig.store.reviewCatalog();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->representatives.size(), project.assets.size());
    ProjectRecord changed = *rig.store.project();
    changed.assets.pop_back();
    rig.store.setProject(changed);
    EXPECT_EQ(rig.store.reviewCatalog()->representatives.size(), project.assets.size() - 1);
    rig.store.setProject(std::nullopt);
    EXPECT_FALSE(rig.store.reviewCatalog());
}

TEST_F(StoreStateTest, effectiveSettingsAndWorkflowPreferWhatThisComputerHolds) {
    LocalDisplayPreferences display = LocalDisplayPreferences::from(project.settings);
    display.loupeSize = 300.0;
    rig.store.open.localDisplayPreferences = display;
    const ProjectSettings effective = rig.store.displaySettings();
    EXPECT_DOUBLE_EQ(effective.loupeSize, 300.0);
    EXPECT_EQ(effective.timeWindowSeconds, project.settings.timeWindowSeconds);

    FocusWorkflowRecord stored;
    stored.singletonBatchSize = 4;
    rig.store.open.v12Record->focusWorkflow = stored;
    rig.store.open.localWorkflow.reset();
    EXPECT_EQ(rig.store.workflow(), stored);
    FocusWorkflowRecord local;
    local.singletonBatchSize = 8;
    rig.store.open.localWorkflow = local;
    EXPECT_EQ(rig.store.workflow(), local);
    rig.store.open.localWorkflow.reset();
    rig.store.open.v12Record->focusWorkflow.reset();
    EXPECT_EQ(rig.store.workflow(), FocusWorkflowRecord{});
}

TEST_F(StoreStateTest, theDraftSaveRunsOnceAfterTheLastEditAndEndsThePendingNote) {
    rig.store.save.projectSaveStatus = "案件フォルダ保存済み";
    rig.store.scheduleInspectionDraft();
    rig.loop.advance(300ms);
    rig.store.scheduleInspectionDraft();
    EXPECT_EQ(rig.store.viewSaveState(), ViewSaveState::pending);
    EXPECT_EQ(rig.store.saveStatus(), "案件フォルダ保存済み／閲覧位置の保存待ち");
    rig.loop.advance(300ms);
    EXPECT_FALSE(rig.features.called("saveInspectionDraft"));
    rig.loop.advance(100ms);
    EXPECT_EQ(std::count(rig.features.calls.begin(), rig.features.calls.end(), "saveInspectionDraft"), 1);
    EXPECT_EQ(rig.store.viewSaveState(), ViewSaveState::idle);
    EXPECT_EQ(rig.store.saveStatus(), "案件フォルダ保存済み");
}

TEST_F(StoreStateTest, switchingProjectsDropsTheDraftSaveOfTheOldOne) {
    rig.store.scheduleInspectionDraft();
    ProjectRecord same = *rig.store.project();
    same.revision += 1;
    rig.store.setProject(same);  // a commit of the same project keeps it
    EXPECT_EQ(rig.store.viewSaveState(), ViewSaveState::pending);

    ProjectRecord moved = same;
    moved.projectRootPath += "-moved";
    rig.store.setProject(moved);
    EXPECT_EQ(rig.store.viewSaveState(), ViewSaveState::idle);
    rig.loop.advance(1s);
    EXPECT_FALSE(rig.features.called("saveInspectionDraft"));
}

TEST_F(StoreStateTest, scheduledWorkDoesNothingOnceTheStoreIsGone) {
    auto store = std::make_unique<AppStore>(rig.environment());
    store->scheduleInspectionDraft();
    const auto work = store->save.draftSaveWork;
    store.reset();
    EXPECT_TRUE(work->isCancelled());
    rig.loop.advance(1s);
    EXPECT_FALSE(rig.features.called("saveInspectionDraft"));
}

}  // namespace
}  // namespace selvarin
