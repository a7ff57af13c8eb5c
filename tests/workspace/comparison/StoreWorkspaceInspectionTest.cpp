// The workspace's and the shell's inspection seams over the store's
// inspection slice: what the screens ask lands in the slice's session.
#include "store/inspection/InspectionRig.h"
#include "workspace/shell/StoreShellSeams.h"
#include "workspace/comparison/StoreWorkspaceSeams.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Uuid;

// Both seams wrap the same slice, so what is done through workspace must show in what shell
// reports.
TEST(StoreWorkspaceInspection, theScreensDecideAndConfirmThroughTheSlice) {
    testing::InspectionRig r;
    StoreWorkspaceInspection workspace(r.inspection());
    StoreSessionChoice shell(r.store().navigation(), r.inspection());
    EXPECT_TRUE(shell.hasInspection());
    EXPECT_EQ(shell.inspectionPendingShots().size(), 13u);
    EXPECT_EQ(*shell.inspectionSummary(), "単独写真 13 ／ 確認して採用 0 ／ 未確認 13 ／ チェックで不採用 0");

    workspace.startInspection(true);
    ASSERT_TRUE(r.inspection().inspecting());
    EXPECT_EQ(workspace.inspectionDecisionTargets(), std::vector<Uuid>{r.singleShots[0]});
    EXPECT_EQ(workspace.inspectionNextButtonTitle(), "全不採用にして次へ");
    workspace.applyInspectionDecisions({r.singleShots[0]}, {}, "採用");
    EXPECT_EQ(r.stateOf(r.singleShots[0]), ReviewState::keep);
    // One shot is kept, which leaves five undecided of the six on the page; the title changes from
    // rejecting all to rejecting the rest.
    EXPECT_EQ(workspace.inspectionNextButtonTitle(), "残り5枚を不採用にして次へ");

    r.drawPage();
    r.inspection().commitInspection(false);
    // The commit rejects those five, so 13 - 1 - 5 = 7 shots stay pending.
    EXPECT_EQ(workspace.inspectionPendingShotCount(), 7);
    EXPECT_EQ(*shell.inspectionSummary(), "単独写真 13 ／ 確認して採用 1 ／ 未確認 7 ／ チェックで不採用 5");
    EXPECT_FALSE(workspace.needsRecheck(r.singleShots[0]));
    // The confirmation holds for the file as it was, so replacing it asks for another look.
    r.replaceFile(r.singleShots[0]);
    EXPECT_TRUE(workspace.needsRecheck(r.singleShots[0]));

    workspace.moveInspectionPage(1);
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[2].id);
    workspace.endInspection();
    EXPECT_FALSE(r.inspection().inspecting());
    // Starting with a shot id selects that shot instead of the first one.
    EXPECT_TRUE(shell.startInspection(false, r.singleShots[9]));
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[9]);
    EXPECT_FALSE(shell.hasDraftUndo());
}

}  // namespace
}  // namespace selvarin
