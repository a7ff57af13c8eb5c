// The simple interface's way into the inspection mode over a real store of
// single shots: its page and options are the slice's, its page size is taken
// only by an inspection under way, and its start opens the slice's session.
#include "workspace/inspection/StoreSimpleInspection.h"

#include "store/inspection/InspectionRig.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::InspectionRig;

TEST(StoreSimpleInspection, startsTheSlicesSessionAndReadsItsPage) {
    InspectionRig r;
    StoreSimpleInspection simple(r.inspection());
    EXPECT_FALSE(simple.inspectionBatch());
    EXPECT_FALSE(simple.resizeInspectionBatch(4)) << "without a check the workflow only remembers the size";
    ASSERT_TRUE(simple.startInspection(true, r.singleShots[7]));
    const auto page = simple.inspectionBatch();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->shotIDs, r.currentBatch()->shotIDs);
    EXPECT_NE(std::find(page->shotIDs.begin(), page->shotIDs.end(), r.singleShots[7]), page->shotIDs.end());
    EXPECT_FALSE(page->completed);
    EXPECT_EQ(simple.inspectionNextButtonTitle(), r.inspection().inspectionNextButtonTitle());
    EXPECT_EQ(simple.inspectionEnterRejectIDs().size(), page->shotIDs.size());  // Enter rejects the unreviewed

    ASSERT_TRUE(simple.resizeInspectionBatch(2));
    EXPECT_EQ(r.currentBatch()->shotIDs.size(), 2u);
    EXPECT_EQ(r.workflow().singletonBatchSize, 2);
}

TEST(StoreSimpleInspection, theOptionsAndDecisionsAreTheSlices) {
    InspectionRig r;
    StoreSimpleInspection simple(r.inspection());
    simple.startInspection(true, std::nullopt);
    simple.setInspectionNumberMeansKeep(true);
    EXPECT_TRUE(r.inspection().state().inspectionNumberMeansKeep);
    EXPECT_TRUE(simple.inspectionNumberMeansKeep());
    simple.setInspectionRejectRemainderOnEnter(false);
    EXPECT_FALSE(simple.inspectionRejectRemainderOnEnter());
    EXPECT_TRUE(simple.inspectionEnterRejectIDs().empty());
    simple.setInspectionNumberMeansKeep(false);
    simple.setInspectionRejectRemainderOnEnter(true);

    simple.applyInspectionDecisions({r.singleShots[0]}, {r.singleShots[1]}, "採用");
    EXPECT_EQ(r.stateOf(r.singleShots[0]), ReviewState::keep);
    EXPECT_EQ(r.stateOf(r.singleShots[1]), ReviewState::reject);
    const auto first = r.currentBatch()->id;
    simple.moveInspectionPage(1);
    EXPECT_NE(r.currentBatch()->id, first);
    simple.rejectVisibleInspectionPage();
    const auto second = r.currentBatch();
    for (const Uuid& shot : second->shotIDs) EXPECT_EQ(r.stateOf(shot), ReviewState::reject);
}

}  // namespace
}  // namespace selvarin
