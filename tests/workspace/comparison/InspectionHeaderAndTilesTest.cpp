// The comparison workspace's single-shot header items, its end-of-session
// panel and its photo tiles over the store's own inspection slice: what the
// header and the tiles show is the slice's session, and what they do lands in it.
#include "store/inspection/InspectionRig.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvarin {
namespace {

using platform::Uuid;

// The layout, the controls and the grid all read the one store inside the rig, so a change made
// through any of them shows in the others. Members are initialised in the order they are declared:
// the rig and the fakes have to stay above the models built from them, and the layout above the
// controls that take it.
class InspectionWorkspace : public ::testing::Test {
public:
    testing::InspectionRig r;
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{r.store().core(), r.store().navigation(), r.store().viewEdits(), r.store().display(),
                                r.store().images(), fakes, r.rig.loop};
    WorkspaceControls controls{WorkspaceControlsSlices::of(WorkspaceSlices::of(r.store())), layout, fakes.seams()};
    PhotoGridModel grid{r.store().core(),    r.store().navigation(), r.store().staged(), r.store().decisions(),
                        r.store().display(), r.store().commands(),  r.inspection(),          fakes.seams()};

    // Builds the whole page of tiles anew on each call and hands back a copy of one. A tile
    // fetched before a change therefore keeps its old values, and a test has to call again to see
    // the new ones. A shot without a tile on the current page gives nullopt.
    std::optional<PhotoTile> tileOf(const Uuid& shot) {
        const std::vector<PhotoTile> tiles = grid.tiles();
        const auto it = std::find_if(tiles.begin(), tiles.end(),
                                     [&](const PhotoTile& t) { return t.slot.shotID == shot; });
        return it == tiles.end() ? std::nullopt : std::optional(*it);
    }
};

TEST_F(InspectionWorkspace, TheHeaderCountsTheSlicesTargetsAndDecidesExactlyThem) {
    EXPECT_FALSE(controls.singleShotDecisions().has_value()) << "no header items outside the check";
    EXPECT_FALSE(controls.singleShotPages().has_value());
    r.inspection().startInspection(true, std::nullopt);
    ASSERT_TRUE(r.inspection().inspecting());

    auto decisions = controls.singleShotDecisions();
    ASSERT_TRUE(decisions.has_value());
    // With no shot picked the count is 1, not 0, so the keep button still has a target.
    EXPECT_EQ(decisions->keep, "P / Z 採用 1枚") << "the page's first shot without a selection";
    EXPECT_EQ(decisions->selection, "選択 " + std::to_string(r.inspection().state().inspectionSelectedShotIDs.size()) +
                                        "枚");
    EXPECT_EQ(controls.singleShotPages()->next, "全不採用にして次へ");
    // The totals are read from the catalog rather than written out, so this check survives a
    // change in the rig's number of shots. The zeros are fixed because nothing has been decided
    // yet.
    const ShotReviewCounts singles = r.store().core().reviewCatalog()->singleCounts;
    EXPECT_EQ(decisions->progress, "全 " + std::to_string(singles.total) + " ショット · 採用 0 · 不採用 0 · 残り " +
                                       std::to_string(singles.pending))
        << "the progress counts the single shots and says so";

    // The first call replaces the selection and the second adds to it, which makes exactly two
    // targets: shots 1 and 2.
    r.inspection().selectOnlyInspectionShot(r.singleShots[1]);
    r.inspection().toggleInspectionSelection(r.singleShots[2]);
    decisions = controls.singleShotDecisions();
    EXPECT_EQ(decisions->keep, "P / Z 採用 2枚");
    EXPECT_EQ(decisions->reject, "X 不採用 2枚");
    EXPECT_EQ(decisions->selection, "選択 2枚");
    fakes.keyHints = false;
    EXPECT_EQ(controls.singleShotDecisions()->keep, "採用 2枚") << "no keys while the hints are off";

    // The targets are read at the click.
    controls.keepInspectionTargets();
    EXPECT_EQ(r.stateOf(r.singleShots[1]), ReviewState::keep);
    EXPECT_EQ(r.stateOf(r.singleShots[2]), ReviewState::keep);
    // Shot 0 was the target while nothing was picked. It stays unreviewed because a real selection
    // replaces that fallback instead of adding to it.
    EXPECT_EQ(r.stateOf(r.singleShots[0]), ReviewState::unreviewed);
    // The selection moves to shot 3 between the two clicks, so a reject that still used the
    // earlier targets would overturn the verdict on shot 1.
    r.inspection().selectOnlyInspectionShot(r.singleShots[3]);
    controls.rejectInspectionTargets();
    EXPECT_EQ(r.stateOf(r.singleShots[3]), ReviewState::reject);
    EXPECT_EQ(r.stateOf(r.singleShots[1]), ReviewState::keep) << "only the targets of the second click";
    EXPECT_EQ(controls.singleShotPages()->next, r.inspection().inspectionNextButtonTitle());
}

TEST_F(InspectionWorkspace, ThePageButtonsMoveAndEndTheSlicesSession) {
    r.inspection().startInspection(true, std::nullopt);
    // Starting from the third batch leaves room to step back: the previous button must land on
    // index 1, which a jump to the first page would not do.
    r.inspection().moveInspectionPage(2);
    ASSERT_EQ(r.session().currentBatchID, r.session().batches[2].id);
    controls.previousInspectionPage();
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[1].id);
    controls.endInspection();
    EXPECT_FALSE(r.inspection().inspecting());
}

TEST_F(InspectionWorkspace, TheEndOfSessionPanelCountsTheUncheckedSinglesAndStartsTheirCheck) {
    // Before any decision the text already ends its count with 13 unchecked singles. Just this
    // part is searched for, since the pending number in front of it depends on the rig.
    EXPECT_NE(controls.endOfSession().counts.find(" ／ 単独の未確認 13"), std::string::npos)
        << controls.endOfSession().counts;
    // Deciding the comparison shots must leave the 13 singles untouched, and the button then
    // offers their check.
    for (const Uuid& shot : r.comparisonShots) r.decide(shot, ReviewState::keep);
    const EndOfSessionPanel panel = controls.endOfSession();
    EXPECT_EQ(panel.counts, "未判定・保留 " + std::to_string(r.store().navigation().reviewCounts().pending) +
                                " ／ 単独の未確認 13");
    EXPECT_EQ(panel.button, "単独チェックを始める（13枚）");
    // The same 13 has to come back as the session's pending shots, so the panel's number and the
    // session it starts agree.
    controls.endOfSessionAction();
    ASSERT_TRUE(r.inspection().inspecting());
    EXPECT_EQ(r.inspection().inspectionPendingShots().size(), 13u);
}

TEST_F(InspectionWorkspace, TilesMarkTheSlicesSelectionAndNoteAStaleVerdictOnceItsPhotoWasLookedAt) {
    r.inspection().startInspection(true, std::nullopt);
    // The order of the next steps matters. The verdict is committed while the first file is in
    // place, and the file is replaced afterwards, so the stored verdict belongs to a photo that
    // has since changed.
    r.inspection().applyInspectionDecisions({r.singleShots[0]}, {}, "採用");
    r.drawPage();
    r.inspection().commitInspection(false);
    r.replaceFile(r.singleShots[0]);
    r.inspection().endInspection();
    // The second session opens at the changed shot so that its tile is on the page. Picking shot 1
    // next keeps the selection mark apart from the recheck note.
    ASSERT_TRUE(r.inspection().startInspection(true, r.singleShots[0]));
    r.inspection().selectOnlyInspectionShot(r.singleShots[1]);

    // The tiles read the photos as last seen: the changed file is not looked at on the main thread.
    const auto unseen = tileOf(r.singleShots[0]);
    ASSERT_TRUE(unseen);
    EXPECT_FALSE(unseen->recheckNote) << "the tile looked at the file itself";
    // Building the tiles only queued the look at the files. The note can appear once the queued
    // checks have run and the tiles are built again.
    ASSERT_GE(r.fileChecks->pending(), 1u) << "the tiles have the recorded photos looked at";
    r.checkFiles();

    const auto stale = tileOf(r.singleShots[0]);
    const auto picked = tileOf(r.singleShots[1]);
    // Both tiles are dereferenced below, so the test has to stop here if either is absent.
    ASSERT_TRUE(stale && picked);
    EXPECT_TRUE(stale->inspectionControls);
    EXPECT_TRUE(stale->recheckNote) << "its photo changed after the check";
    EXPECT_FALSE(stale->marked);
    EXPECT_TRUE(picked->marked);
    EXPECT_FALSE(picked->recheckNote);
}

}  // namespace
}  // namespace selvarin
