// The review screen header's values over a real store of single shots: the
// comparison's items outside the inspection mode, the inspection page's
// decision items and page buttons inside it, with the previous button
// enabled only past the first page and the next button only on a page not
// yet confirmed.
#include "workspace/comparison/WorkspaceHeaderModel.h"

#include "store/inspection/InspectionRig.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

class WorkspaceHeaderFixture : public ::testing::Test {
protected:
    testing::InspectionRig r;
    testing::FakeWorkspaceSeams fakes;
    WorkspaceSeams seams = fakes.seams();
    WorkspaceLayoutModel layout{r.core(), r.store().navigation(), r.store().viewEdits(), r.store().display(),
                                r.store().images(), fakes,
                                r.rig.loop};
    WorkspaceSlices slices = WorkspaceSlices::of(r.store());
    WorkspaceControls controls{WorkspaceControlsSlices::of(slices), layout, seams};
    WorkspaceHeaderModel model{r.core(), r.store().paging(), r.store().commands(), r.store().display(), r.store().inspection(),
                               controls, seams};
};

TEST_F(WorkspaceHeaderFixture, theComparisonItemsStandOutsideTheInspection) {
    const WorkspaceHeaderContent c = model.content();
    EXPECT_FALSE(c.inspectionDecisions);
    EXPECT_FALSE(c.inspectionPages);
    EXPECT_TRUE(c.comparisonCount);
    EXPECT_TRUE(c.pageStrip);
    EXPECT_EQ(c.infoTitle, "情報：非表示");
}

TEST_F(WorkspaceHeaderFixture, theInspectionPageHasItsOwnItemsAndPageButtons) {
    r.inspection().startInspection(true, std::nullopt);
    WorkspaceHeaderContent c = model.content();
    ASSERT_TRUE(c.inspectionDecisions);
    ASSERT_TRUE(c.inspectionPages);
    EXPECT_EQ(c.inspectionPages->next, "全不採用にして次へ");  // the inspection's own title
    EXPECT_FALSE(c.comparisonCount);
    EXPECT_FALSE(c.pageStrip);
    EXPECT_FALSE(c.dockShare);
    EXPECT_FALSE(c.restart);
    EXPECT_FALSE(c.rejectUnchosen);
    EXPECT_FALSE(c.inspectionPreviousEnabled) << "the first page has none before it";
    EXPECT_TRUE(c.inspectionNextEnabled);

    r.inspection().moveInspectionPage(1);
    c = model.content();
    EXPECT_TRUE(c.inspectionPreviousEnabled);

    // Back on a confirmed page, Enter has nothing to do: the next button waits.
    r.inspection().moveInspectionPage(-1);
    const auto page = r.currentBatch();
    r.inspection().applyInspectionDecisions({}, std::set<platform::Uuid>(page->shotIDs.begin(), page->shotIDs.end()),
                                            "不採用");
    r.drawPage();
    r.inspection().commitInspection(false);
    ASSERT_NE(r.currentBatch()->id, page->id);
    r.inspection().selectInspectionSidebarBatch(page->id);
    ASSERT_TRUE(r.currentBatch()->completed);
    c = model.content();
    EXPECT_FALSE(c.inspectionNextEnabled);
    EXPECT_FALSE(c.inspectionPreviousEnabled);  // the first page again
}

}  // namespace
}  // namespace selvarin
