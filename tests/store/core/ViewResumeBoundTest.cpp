// This computer's view position stays within its 16384 bytes through a long
// session: hundreds of pages, batch choices and scoped exposures, with the
// current group's exposure and the shown page's pending keeps always kept.
#include "storage/persistence/LocalViewResumeStore.h"
#include "store/ComparisonWorkflowRig.h"
#include "store/core/ViewResumeBound.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

TEST(ViewResumeBound, keepsTheCurrentGroupsExposureAndThoseNearestToIt) {
    ProjectRecord project = projectOf(std::vector<GroupShots>(10, GroupShots{{"jpg"}, {"jpg"}}));
    std::map<platform::Uuid, double> previews;
    for (const auto& group : project.groups) previews[group.id] = 0.5;
    previews[platform::Uuid::random()] = 1.0;  // a group the project no longer has
    const auto kept = nearestScopedExposures(previews, project, project.groups[6].id, 5);
    EXPECT_EQ(kept.size(), 5u);
    for (int g : {6, 5, 7, 4, 8}) EXPECT_TRUE(kept.count(project.groups[static_cast<std::size_t>(g)].id)) << g;
    // A group the project no longer has goes before any of the project's.
    EXPECT_EQ(nearestScopedExposures(previews, project, project.groups[6].id, 10).size(), 10u);
    EXPECT_TRUE(nearestScopedExposures(previews, project, project.groups[6].id, 10).count(project.groups[0].id));
    EXPECT_EQ(nearestScopedExposures(previews, project, project.groups[6].id, 20), previews);
}

TEST(ViewResumeBound, shedsTheFarthestExposuresUntilTheRecordFits) {
    ProjectRecord project = projectOf(std::vector<GroupShots>(200, GroupShots{{"jpg"}}));
    LocalViewResume resume = LocalViewResume::forProject(project);
    resume.groupID = project.groups[100].id;
    auto& previews = resume.scopedExposurePreview.emplace();
    for (const auto& group : project.groups) previews[group.id] = -0.33333333333333331;
    const std::size_t full = LocalViewResumeStore::encode(resume).size();
    ASSERT_GT(full, 8000u);

    EXPECT_TRUE(fitViewResumeWithin(resume, project, project.groups[100].id, 8000));
    const std::size_t fitted = LocalViewResumeStore::encode(resume).size();
    EXPECT_LE(fitted, 8000u);
    EXPECT_GT(fitted, 8000u - 2 * 64);  // no more shed than the bound asks
    EXPECT_TRUE(previews.count(project.groups[100].id));
    EXPECT_TRUE(previews.count(project.groups[101].id));
    EXPECT_FALSE(previews.count(project.groups[0].id));

    // Without room even for the current group's preview and the rest, it reports that it cannot fit.
    EXPECT_FALSE(fitViewResumeWithin(resume, project, project.groups[100].id, 200));
    EXPECT_EQ(previews.size(), 1u);
}

// The encoding handed back is that of the record as the fit leaves it: as it
// came, after shedding, and when it cannot fit.
TEST(ViewResumeBound, givesTheEncodingOfTheRecordItLeaves) {
    ProjectRecord project = projectOf(std::vector<GroupShots>(200, GroupShots{{"jpg"}}));
    struct Case {
        const char* what;
        std::size_t maxBytes;
        bool fits;
    };
    for (const Case c : {Case{"fits as it is", 1 << 20, true}, Case{"fits after shedding", 8000, true},
                         Case{"cannot fit", 200, false}}) {
        SCOPED_TRACE(c.what);
        LocalViewResume resume = LocalViewResume::forProject(project);
        resume.groupID = project.groups[100].id;
        auto& previews = resume.scopedExposurePreview.emplace();
        for (const auto& group : project.groups) previews[group.id] = -0.25;
        std::string encoded = "stale";
        EXPECT_EQ(fitViewResumeWithin(resume, project, project.groups[100].id, c.maxBytes, &encoded), c.fits);
        EXPECT_EQ(encoded, LocalViewResumeStore::encode(resume));
    }
}

TEST(ViewResumeBound, aLongSessionStaysWithinTheBoundAndKeepsWhatTheScreenNeeds) {
    // 300 groups of three shots, paged by two; every group gets an exposure of its own.
    WorkflowRig rig(std::vector<GroupShots>(300, GroupShots{{"jpg"}, {"jpg"}, {"jpg"}}));
    rig.pageSize(2);
    AppStoreTestAccess::setViewBatchMode(rig.s().core(), true);
    // Loupe positions of an earlier inspection, kept with long fingerprints.
    LocalViewResume start = *rig.s().core().open().localResume;
    auto& positions = start.inspectionPositions.emplace();
    for (int i = 0; i < 8; ++i)
        positions.emplace(rig.asset(i * 3).shotID,
                          IndependentLoupePosition{std::string(700, 'f'), {0.5, 0.5}, true,
                                                   IndependentLoupePosition::kManualSource});
    AppStoreTestAccess::setLocalResume(rig.s().core(), start);

    std::size_t largest = 0;
    for (int step = 0; step < 500; ++step) {
        const platform::Uuid group = *rig.view().selectedGroupID;
        auto previews = rig.view().viewScopedExposurePreview;
        previews[group] = -0.1 - (step % 20) / 10.0;
        rig.s().core().setViewScopedExposurePreview(previews);
        rig.s().decisions().numberedChoice(0);  // a pending keep on every page, never committed
        rig.s().comparison().moveComparisonPage(1);
        ASSERT_EQ(rig.s().core().viewSaveState(), ViewSaveState::saved) << "step " << step;

        const auto value = rig.preferences->value(LocalViewResumeStore::defaultsKey(rig.project().projectID));
        ASSERT_TRUE(value && value->ifData());
        largest = std::max(largest, value->ifData()->size());
        const LocalViewResume stored = *rig.storedView();
        EXPECT_EQ(stored.visibleAssetIDs, rig.view().selectedAssetIDs);
        if (rig.view().viewScopedExposurePreview.count(group)) {
            // The group just left is next to the current one: its exposure is still there.
            ASSERT_TRUE(stored.scopedExposurePreview);
            EXPECT_TRUE(stored.scopedExposurePreview->count(group)) << "step " << step;
        }
        EXPECT_EQ(stored.inspectionPositions->size(), 8u);
    }
    EXPECT_LE(largest, LocalViewResumeStore::kMaxBytes);
    EXPECT_GT(rig.view().viewScopedExposurePreview.size(), 128u);  // memory keeps every one for this session
    EXPECT_GT(rig.view().viewPendingKeepIDs.size(), 12u);

    // The shown page's pending keep is carried, whatever the others.
    rig.s().decisions().numberedChoice(1);
    const LocalViewResume stored = *rig.storedView();
    EXPECT_EQ(stored.pendingKeepIDs, std::vector<platform::Uuid>{rig.view().selectedAssetIDs[1]});
}

}  // namespace
}  // namespace selvarin::testing
