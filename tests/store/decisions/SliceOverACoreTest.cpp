// One slice built over a core without the rest of the store: the staged
// decisions stand on the core alone, and what they need of a slice above them
// (whether the opening still reopens the last project) they ask through the
// core's followers, which this test answers; the comparison pages stand on
// the core alone too.
#include "store/StoreTestRig.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/decisions/StagedDecisions.h"
#include "store/paging/ComparisonPaging.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace selvarin::testing {
namespace {

using platform::Uuid;

// The slices above the core, answering idle; counts what the staged decisions ask.
class IdleFollowers final : public StoreCoreFollowers {
public:
    bool restorePending = false;
    mutable int restoreAsks = 0;

    void pagePresented() override {}
    void stopImageWork() override {}
    void shownPhotosReplaced() override {}
    std::optional<NormalizedPoint> liveLoupePoint() const override { return std::nullopt; }
    void startLiveLoupeAt(const NormalizedPoint&) override {}
    bool endInspection() override { return true; }
    void checkpointInspectionResume(bool) override {}
    void saveInspectionDraft() override {}
    void prepareIndependentFaces(const std::vector<PresentationSlot>&) override {}
    void showSingleShotGroups() override {}
    bool showingFinishCheck() const override { return false; }
    void detectVisibleFaces(bool) override {}
    std::optional<Uuid> faceReferenceID() const override { return std::nullopt; }
    std::optional<NormalizedPoint> manualEyePoint(const Uuid&) const override { return std::nullopt; }
    std::optional<FacePoints> faceForAsset(const Uuid&) const override { return std::nullopt; }
    void routeAfterSelectionSessionCompletion() override {}
    void moveComparisonPage(std::int64_t) override {}
    bool showComparisonPage(const WorkflowQueue::Page&) override { return false; }
    bool startupRestorePending() const override {
        ++restoreAsks;
        return restorePending;
    }
    void reopenProject(const std::filesystem::path&, std::shared_ptr<ActiveProjectContext>) override {}
};

TEST(SliceOverACore, theStagedDecisionsStandOnTheCoreAndAskTheOpeningThroughTheFollowers) {
    StoreRig rig;  // its persistence stand-ins and main loop; its own store stays apart
    IdleFollowers followers;
    StoreCore core(rig.environment(), followers);
    StagedDecisions staged(core);
    const ProjectRecord project = rig.makeProject("shoot", 4);
    AppStoreTestAccess::setProject(core, project);
    const Uuid first = project.assets[0].id;
    const Uuid second = project.assets[1].id;
    core.setSelectedAssetIDs({first, second});

    // While the opening says it still reopens the last project, the mode stays.
    followers.restorePending = true;
    staged.changeExplicitDecisionMode(true, false);
    EXPECT_GT(followers.restoreAsks, 0) << "asked through the followers";
    EXPECT_FALSE(core.view().viewExplicitBatchMode);

    followers.restorePending = false;
    staged.changeExplicitDecisionMode(true, false);
    ASSERT_TRUE(core.view().viewExplicitBatchMode);
    staged.stageExplicitDecision(ReviewState::keep, second);
    EXPECT_EQ(staged.pendingExplicitDecision(second), ReviewState::keep);
    EXPECT_EQ(core.view().viewPendingKeepIDs, std::set<Uuid>{second});
    EXPECT_FALSE(staged.pendingExplicitDecision(first));

    staged.cancelExplicitDecisions();
    EXPECT_TRUE(core.view().viewPendingKeepIDs.empty());
    EXPECT_FALSE(staged.pendingExplicitDecision(second));
}

// The pages follow the core's project, its reference photo and the workflow's
// page size, with nothing of the store above the core.
TEST(SliceOverACore, theComparisonPagesFollowTheCoresProjectReferenceAndPageSize) {
    StoreRig rig;
    IdleFollowers followers;
    StoreCore core(rig.environment(), followers);
    ComparisonPaging paging(core);
    EXPECT_TRUE(paging.comparisonPages().empty()) << "pages without a project";

    const auto freshPages = [&core, &paging] {
        return WorkflowQueue::pages(*core.project(), core.reviewCatalog()->comparisonGroups,
                                    paging.comparisonPageSize(), core.view().viewReferenceAssetID);
    };
    const ProjectRecord first = rig.makeProject("first", 6);
    AppStoreTestAccess::setProject(core, first);
    ASSERT_FALSE(paging.comparisonPages().empty());
    EXPECT_EQ(paging.comparisonPages(), freshPages());

    std::vector<WorkflowQueue::Page> before = paging.comparisonPages();
    core.setViewReferenceAssetID(first.assets[3].id);
    EXPECT_NE(freshPages(), before);
    EXPECT_EQ(paging.comparisonPages(), freshPages()) << "the pages of the old reference";
    before = paging.comparisonPages();
    FocusWorkflowRecord workflow = core.workflow();
    workflow.comparisonPolicy = 2;
    core.setLocalWorkflow(workflow);
    EXPECT_EQ(paging.comparisonPageSize(), 2);
    EXPECT_NE(freshPages(), before);
    EXPECT_EQ(paging.comparisonPages(), freshPages()) << "the pages of the old page size";

    const ProjectRecord second = rig.makeProject("second", 3);
    AppStoreTestAccess::setProject(core, second);
    EXPECT_EQ(paging.comparisonPages(), freshPages()) << "the pages of the project before";
    AppStoreTestAccess::setProject(core, std::nullopt);
    EXPECT_TRUE(paging.comparisonPages().empty()) << "the pages of a closed project";
}

}  // namespace
}  // namespace selvarin::testing
