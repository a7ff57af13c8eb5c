/*
 * Drives the inspection of single shots through a whole store: starting, paging, picking,
 * deciding, undoing, saving drafts, placing loupes by face and listing pages in the sidebar. Each
 * test builds its own rig of thirteen single shots and one comparison group, so with the usual
 * page of six the pages hold shots 0 to 5, 6 to 11 and 12. Calls go to the inspection, the
 * decisions or the navigation, and the effects are read from the workflow, the project history and
 * the coordinator. Work that is queued or timed happens only when a test steps the queue or the
 * loop, which makes the moments in between observable.
 */
#include "store/core/InspectionCoordinator.h"
#include "store/inspection/InspectionResume.h"
#include "platform/PreferenceStore.h"
#include "store/inspection/InspectionRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <vector>
#include <utility>
#include <functional>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::InspectionRig;

// Reduces a session to its page lengths, so that a different cut shows up in one comparison.
std::vector<std::size_t> pageSizes(const InspectionSession& session) {
    std::vector<std::size_t> out;
    for (const auto& batch : session.batches) out.push_back(batch.shotIDs.size());
    return out;
}

// Shot 0 is a pair in the rig, so the representative checked below is a real choice between a RAW
// and a JPEG.
TEST(InspectionStart, opensTheFirstPageOfTheSingleShotsAndShowsIt) {
    InspectionRig r;
    r.inspection().startSingleShotSession();
    ASSERT_TRUE(r.inspection().inspecting());
    EXPECT_EQ(pageSizes(r.session()), (std::vector<std::size_t>{6, 6, 1}));
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[0]);
    EXPECT_EQ(r.core().save().activity, InspectionReview::kSingleShotStartedText);
    EXPECT_TRUE(r.store().navigation().state().showingAutoKeptSingletonGroups);
    const auto& shown = r.core().presentation().presentation;
    EXPECT_EQ(shown.batchID, r.session().batches[0].id);
    ASSERT_EQ(shown.slots.size(), 6u);
    EXPECT_EQ(shown.slots[0].shotID, r.singleShots[0]);
    // The rig has written the photo files, so the slot must carry a fingerprint read from its
    // file.
    EXPECT_NE(shown.slots[0].fingerprint, "missing");
    EXPECT_EQ(r.core().reviewCatalog()->representatives.at(r.singleShots[0]).ext, "ARW");  // the RAW of a pair
    EXPECT_TRUE(r.inspection().state().inspectionSelectedShotIDs.empty());
    EXPECT_FALSE(r.core().open().v12Record->focusWorkflow);  // nothing committed by a start
}

// A refusal must leave things as they were: the start returns false and says why, the draft save
// already waiting goes on, and the focus does not move.
TEST(InspectionStart, isRefusedWhileChoicesAreStagedAndLeavesAPendingDraftSave) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // Puts a draft save in waiting, so that there is one the refused start could wrongly cancel.
    r.core().scheduleInspectionDraft();
    AppStoreTestAccess::setViewExplicitBatchMode(r.core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(r.core(), {r.comparisonShots[0]});
    // Shot 7 is on the second page. A start that went through would have moved the focus there
    // from shot 0.
    EXPECT_FALSE(r.inspection().startInspection(true, r.singleShots[7]));
    EXPECT_EQ(r.core().save().activity, InspectionReview::kStagedDecisionsText);
    EXPECT_FALSE(r.core().save().draftSaveWork->isCancelled());
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[0]);
}

// Leaving the inspection keeps its session: the store moves to the comparison group, but the
// workflow still holds the same pages, compared as a whole with the copy taken before.
TEST(InspectionStart, theDuplicateSessionLeavesTheInspectionForTheComparisonGroup) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    const InspectionSession kept = r.session();
    r.store().navigation().startDuplicateSession();
    EXPECT_FALSE(r.inspection().inspecting());
    EXPECT_EQ(r.core().view().selectedGroupID, r.open().groups.back().id);
    EXPECT_EQ(r.core().save().activity, "重複写真選別セッション：候補から採用を選ぶ");
    EXPECT_EQ(*r.workflow().inspectionSession, kept);  // kept for a resume
}

// Every start builds its pages anew, unconfirmed: a start over a session with
// confirmed pages says how many the new one no longer counts, whichever start
// it is, and a start over one without says what started.
TEST(InspectionStart, aNewSessionOverConfirmedPagesSaysHowManyItNoLongerCounts) {
    InspectionRig r;
    r.store().navigation().startSingleShotSession();
    // Each round rejects the page shown, marks it as drawn and confirms it. The confirmation moves
    // on to the next page, which is why two rounds confirm two different pages.
    for (int page = 0; page < 2; ++page) {
        r.inspection().rejectVisibleInspectionPage();
        r.drawPage();
        r.inspection().commitInspection(false);
    }
    // Reads the session anew at each call, because `session()` returns a copy that would not
    // follow later starts.
    const auto confirmed = [&r] {
        const InspectionSession session = r.session();
        return std::count_if(session.batches.begin(), session.batches.end(),
                             [](const InspectionBatch& b) { return b.completed; });
    };
    ASSERT_EQ(confirmed(), 2);
    r.store().navigation().startDuplicateSession();
    r.store().navigation().startSingleShotSession();
    ASSERT_TRUE(r.inspection().inspecting());
    // The number is that of the session being replaced; the new one has no confirmed page, as the
    // next line checks.
    EXPECT_EQ(r.core().save().activity, InspectionReview::sessionReplacedText(2));
    EXPECT_EQ(confirmed(), 0);
    // Nothing confirmed in the session replaced now.
    r.store().navigation().startDuplicateSession();
    r.store().navigation().startSingleShotSession();
    EXPECT_EQ(r.core().save().activity, InspectionReview::kSingleShotStartedText);
    // A start of the caller's own tells it too.
    r.inspection().rejectVisibleInspectionPage();
    r.drawPage();
    r.inspection().commitInspection(false);
    ASSERT_TRUE(r.inspection().startInspection(true, std::nullopt));
    // One, and not three: the two pages confirmed at the beginning were in a session replaced long
    // before, and they are not added up.
    EXPECT_EQ(r.core().save().activity, InspectionReview::sessionReplacedText(1));
}

// The two options take different paths. The default for rejects belongs to the project, so it
// raises the revision by one but adds no undo step. The comparison policy changes the local
// workflow and leaves the revision alone.
TEST(InspectionWorkflowUpdate, onlyTheDefaultRejectsOptionIsCommittedAndWithoutAnUndoStep) {
    InspectionRig r;
    const auto revision = r.open().revision;
    const auto steps = r.core().open().v12Record->undoHistory.size();
    EXPECT_TRUE(r.inspection().updateWorkflow([](FocusWorkflowRecord& w) { w.singletonDefaultRejects = false; }));
    EXPECT_EQ(r.open().revision, revision + 1);
    EXPECT_EQ(r.core().open().v12Record->undoHistory.size(), steps);
    ASSERT_TRUE(r.core().open().v12Record->focusWorkflow);
    EXPECT_FALSE(r.core().open().v12Record->focusWorkflow->singletonDefaultRejects);

    EXPECT_TRUE(r.inspection().updateWorkflow([](FocusWorkflowRecord& w) { w.comparisonPolicy = 3; }));
    EXPECT_EQ(r.open().revision, revision + 1);  // this computer's copy only
    EXPECT_EQ(r.workflow().comparisonPolicy, 3);

    // A second-display loupe without its window becomes docked on any update.
    r.rig.editWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::secondaryDisplay; });
    EXPECT_TRUE(r.inspection().updateWorkflow([](FocusWorkflowRecord& w) { w.comparisonPolicy = 4; }));
    EXPECT_EQ(r.workflow().destination, LoupeDestination::docked);
}

// A move past either end is ignored as a whole. The six picked shots show this, since a real page
// change clears the selection.
TEST(InspectionPaging, movesWithinTheSessionWithoutWrappingRound) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().selectAllInspectionShots();
    r.inspection().moveInspectionPage(-1);
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[0].id);
    EXPECT_EQ(r.inspection().state().inspectionSelectedShotIDs.size(), 6u);  // nothing happened

    // Two pages on from page 0 is the last page, whose single shot 12 takes the focus. The
    // presentation has to follow, not just the session.
    r.inspection().moveInspectionPage(2);
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[2].id);
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[12]);
    EXPECT_TRUE(r.inspection().state().inspectionSelectedShotIDs.empty());
    EXPECT_EQ(r.core().presentation().presentation.batchID, r.session().batches[2].id);
    r.inspection().moveInspectionPage(1);
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[2].id);
}

// Shot 8 is on page 8 / 6 = 1, so opening it makes the second page current. A shot of the
// comparison group is on no page, and asking for it changes nothing.
TEST(InspectionPaging, openingAShotOfAnotherPageMakesItsPageCurrent) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().selectInspectionShot(r.singleShots[8]);
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[1].id);
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[8]);
    EXPECT_EQ(r.core().save().activity, InspectionReview::kShotOpenedText);
    r.inspection().selectInspectionShot(r.comparisonShots[0]);  // not a single shot
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[8]);
}

// The pages are cut again around the same list: thirteen shots by two make six pages of two and
// one of one. Shot 7 then lies on page 7 / 2 = 3 together with shot 6, and that page must become
// the current one.
TEST(InspectionPaging, aPageSizeChangeKeepsTheSelectedShotOnTheCurrentPage) {
    InspectionRig r;
    r.inspection().startInspection(true, r.singleShots[7]);
    r.inspection().resizeInspectionBatch(2);
    EXPECT_EQ(pageSizes(r.session()), (std::vector<std::size_t>{2, 2, 2, 2, 2, 2, 1}));
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[7]);
    EXPECT_EQ(r.inspection().inspectionBatch()->shotIDs, (std::vector<Uuid>{r.singleShots[6], r.singleShots[7]}));
    // The session cut again must also satisfy the rules for a resume, or it could not be opened
    // after a restart.
    EXPECT_TRUE(InspectionResume::validated(r.session(), r.open()));
    EXPECT_EQ(r.workflow().singletonBatchSize, 2);

    const InspectionSession before = r.session();
    r.inspection().resizeInspectionBatch(3);  // not a page size
    EXPECT_EQ(r.session(), before);
}

// Moves the shot's files into the comparison group (the last group), committed without an undo step.
void joinShotToComparisonGroup(InspectionRig& r, const Uuid& moved) {
    ProjectRecord regrouped = r.open();
    // The files leave their old group before they are added to the last one. In the reverse order
    // this pass would take them out of the comparison group again. The old group stays behind,
    // empty.
    for (auto& group : regrouped.groups) std::erase_if(group.assetIDs, [&](const Uuid& id) {
        return std::any_of(regrouped.assets.begin(), regrouped.assets.end(),
                           [&](const AssetRecord& a) { return a.id == id && a.shotID == moved; });
    });
    for (const auto& asset : regrouped.assets)
        if (asset.shotID == moved) regrouped.groups.back().assetIDs.push_back(asset.id);
    // A fatal gtest assertion may stand only in a function that returns void, and it leaves this
    // helper, not the test that called it.
    ASSERT_TRUE(r.core().commitProjectDomainMutation(regrouped, r.core().open().v12Record, std::nullopt, std::nullopt));
}

// Thirteen shots less the one that moved leave twelve, cut into two full pages. The lost shot was
// on the current page, so the focus falls back to shot 0 and the picks are cleared.
TEST(InspectionPaging, aShotThatJoinedAGroupIsDroppedAndTheOpenPagesCutAgain) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().moveInspectionPage(1);
    r.inspection().selectAllInspectionShots();
    // Asked before the regrouping, to show that true means a repair and not merely a session that
    // was looked at.
    EXPECT_FALSE(r.inspection().normalizeInspectionSession());  // every open shot stands alone still
    // The second page's first shot joins the comparison group.
    joinShotToComparisonGroup(r, r.singleShots[6]);

    EXPECT_TRUE(r.inspection().normalizeInspectionSession());
    EXPECT_EQ(pageSizes(r.session()), (std::vector<std::size_t>{6, 6}));
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[0]);
    EXPECT_TRUE(r.inspection().state().inspectionSelectedShotIDs.empty());
    EXPECT_EQ(r.core().save().activity, InspectionReview::kNormalizedText);
    EXPECT_FALSE(r.inspection().normalizeInspectionSession());  // nothing left to repair
}

// A confirmed page is not cut again; once undo opens it again, a shot of it
// that joined a group meanwhile is dropped, though the shots open before were
// already found alone in the same catalog.
TEST(InspectionPaging, aPageOpenedAgainByUndoLosesAShotThatJoinedAGroupMeanwhile) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    const auto first = r.inspection().inspectionBatch();
    // Keeps the whole page in one decision, with the set of rejects left empty.
    r.inspection().applyInspectionDecisions(std::set<Uuid>(first->shotIDs.begin(), first->shotIDs.end()), {}, "採用");
    // Marks the kept shots as seen at original size, so that none is left to check when the page
    // is confirmed.
    r.drawPage();
    r.inspection().commitInspection(false);
    ASSERT_TRUE(r.session().batches[0].completed);
    const Uuid moved = r.singleShots[1];
    joinShotToComparisonGroup(r, moved);
    // The moved shot is on the confirmed page, so there is nothing to repair yet, and the session
    // keeps thirteen shots although one of them no longer stands alone.
    EXPECT_FALSE(r.inspection().normalizeInspectionSession());  // only the open pages are looked at
    EXPECT_EQ(pageSizes(r.session()), (std::vector<std::size_t>{6, 6, 1}));

    r.store().decisions().undoReview();
    ASSERT_FALSE(r.session().batches[0].completed);
    // The catalog has not changed its groups since the last call, but the set of open shots has. A
    // result remembered for the catalog alone would let the moved shot through.
    r.inspection().normalizeInspectionSession();
    for (const auto& batch : r.session().batches)
        EXPECT_EQ(std::count(batch.shotIDs.begin(), batch.shotIDs.end(), moved), 0);
    // With the first page open again, twelve shots are left to cut.
    EXPECT_EQ(pageSizes(r.session()), (std::vector<std::size_t>{6, 6}));
}

// The selection operations on a page of eight shots.
struct SelectionStep {
    enum class Kind { only, range, rangeAdding, toggle, all } kind;
    // A position in `singleShots`. It has no meaning for `all`, which takes the whole page.
    int shot;
};
struct SelectionCase {
    std::string name;
    std::vector<SelectionStep> steps;
    std::set<int> selected;
    // `anchor` is the shot from which the next range would run, and `loupe` the shot the loupe is
    // on. Neither needs to be among the selected ones.
    int anchor;
    int loupe;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class InspectionSelection : public ::testing::TestWithParam<SelectionCase> {};

// The page size is set before there is a session, so it must be remembered for the start that
// follows. Shots 0 to 7 are then on the first page.
TEST_P(InspectionSelection, picksShotsOfThePage) {
    InspectionRig r;
    r.inspection().resizeInspectionBatch(8);
    r.inspection().startInspection(true, std::nullopt);
    const auto& s = r.singleShots;
    using K = SelectionStep::Kind;
    for (const auto& step : GetParam().steps) {
        switch (step.kind) {
            case K::only: r.inspection().selectOnlyInspectionShot(s[step.shot]); break;
            case K::range: r.inspection().selectInspectionRange(s[step.shot], false); break;
            case K::rangeAdding: r.inspection().selectInspectionRange(s[step.shot], true); break;
            case K::toggle: r.inspection().toggleInspectionSelection(s[step.shot]); break;
            case K::all: r.inspection().selectAllInspectionShots(); break;
        }
    }
    std::set<Uuid> expected;
    for (const int i : GetParam().selected) expected.insert(s[i]);
    EXPECT_EQ(r.inspection().state().inspectionSelectedShotIDs, expected);
    EXPECT_EQ(r.inspection().state().inspectionSelectionAnchorShotID, s[GetParam().anchor]);
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, s[GetParam().loupe]);
}

using Pick = SelectionStep::Kind;
// In "rangesAdded", 0 to 3 are picked from anchor 0, the toggle adds 5 and makes it the anchor,
// and the added range 5 to 7 joins them, so 4 stays out. In "toggleOffMovesTheLoupe", shot 1
// leaves the selection yet becomes both anchor and loupe. A range without an anchor picks its one
// shot. Shots 9 and 10 are on the second page of eight, so asking for them changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Operations, InspectionSelection,
    ::testing::Values(
        SelectionCase{"only", {{Pick::only, 2}}, {2}, 2, 2},
        SelectionCase{"rangeFromTheAnchor", {{Pick::only, 0}, {Pick::range, 3}}, {0, 1, 2, 3}, 0, 3},
        SelectionCase{"rangesAdded", {{Pick::only, 0}, {Pick::range, 3}, {Pick::toggle, 5}, {Pick::rangeAdding, 7}},
                      {0, 1, 2, 3, 5, 6, 7}, 5, 7},
        SelectionCase{"toggleOffMovesTheLoupe", {{Pick::only, 1}, {Pick::toggle, 4}, {Pick::toggle, 1}}, {4}, 1, 1},
        SelectionCase{"rangeWithoutAnchor", {{Pick::range, 2}}, {2}, 2, 2},
        SelectionCase{"allKeepsTheLoupe", {{Pick::only, 3}, {Pick::all, 0}}, {0, 1, 2, 3, 4, 5, 6, 7}, 0, 3},
        SelectionCase{"offThePageChangesNothing", {{Pick::only, 1}, {Pick::only, 9}, {Pick::toggle, 10}}, {1}, 1, 1}),
    [](const auto& info) { return info.param.name; });

// The focus stops at the ends of the page: one back from shot 0 stays there, and ten forward stops
// at shot 5 and does not enter the next page. The targets are the picked shots together with the
// focused one, here 1, 2 and 5.
TEST(InspectionSelection, theFocusMovesWithinThePageAndTheTargetsFollowTheSelection) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    EXPECT_EQ(r.inspection().inspectionDecisionTargets(), std::set<Uuid>{r.singleShots[0]});
    r.inspection().moveInspectionFocus(-1);
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[0]);
    r.inspection().moveInspectionFocus(10);
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[5]);
    EXPECT_EQ(r.inspection().inspectionDecisionTargets(), std::set<Uuid>{r.singleShots[5]});
    r.inspection().toggleInspectionSelection(r.singleShots[1]);
    r.inspection().toggleInspectionSelection(r.singleShots[2]);
    EXPECT_EQ(r.inspection().inspectionDecisionTargets(),
              (std::set<Uuid>{r.singleShots[1], r.singleShots[2], r.singleShots[5]}));
}

// The number key on a shot in each state, with the option both ways.
struct ToggleCase {
    std::string name;
    std::optional<ReviewState> before;
    bool numberMeansKeep;
    bool clear;
    ReviewState after;
};
void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class InspectionRejectToggle : public ::testing::TestWithParam<ToggleCase> {};

// The state before is set by hand ahead of the start. The toggle takes a position on the current
// page, and on the first page position 2 is shot 2. The shot decided also takes the focus.
TEST_P(InspectionRejectToggle, decidesTheShotAtThePosition) {
    const ToggleCase& c = GetParam();
    InspectionRig r;
    if (c.before) r.decide(r.singleShots[2], *c.before);
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().setInspectionNumberMeansKeep(c.numberMeansKeep);
    r.inspection().toggleReject(2, c.clear);
    EXPECT_EQ(r.stateOf(r.singleShots[2]), c.after);
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[2]);
}

// The option matters for shots not yet decided, unreviewed or held: it makes their first press a
// keep or a reject. A decided shot changes to the opposite, and a keep becomes a reject with the
// option either way. `clear` turns a reject into a keep.
INSTANTIATE_TEST_SUITE_P(
    States, InspectionRejectToggle,
    ::testing::Values(ToggleCase{"keptIsRejected", ReviewState::keep, false, false, ReviewState::reject},
                      ToggleCase{"rejectedIsKept", ReviewState::reject, false, false, ReviewState::keep},
                      ToggleCase{"keptIsRejectedEitherWay", ReviewState::keep, true, false, ReviewState::reject},
                      ToggleCase{"unreviewedIsRejected", std::nullopt, false, false, ReviewState::reject},
                      ToggleCase{"unreviewedIsKept", std::nullopt, true, false, ReviewState::keep},
                      ToggleCase{"heldIsRejected", ReviewState::hold, false, false, ReviewState::reject},
                      ToggleCase{"heldIsKept", ReviewState::hold, true, false, ReviewState::keep},
                      ToggleCase{"clearKeeps", ReviewState::reject, false, true, ReviewState::keep}),
    [](const auto& info) { return info.param.name; });

// The option goes to the preferences and not to the project.
TEST(InspectionRejectToggle, theOptionIsStoredAndAPositionOffThePageDoesNothing) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().setInspectionNumberMeansKeep(false);
    EXPECT_EQ(r.rig.persistence.defaults->boolValue(InspectionReviewState::kNumberMeansKeepKey),
              std::optional<bool>(false));
    EXPECT_EQ(r.core().save().activity, "未判定の数字1回目：不採用。判定済みは採用／不採用を切り替えます");
    // Positions on a page of six run from 0 to 5, so 6 and -1 are the nearest ones outside. An
    // unchanged revision shows that nothing was committed.
    const auto revision = r.open().revision;
    r.inspection().toggleReject(6, false);
    r.inspection().toggleReject(-1, false);
    EXPECT_EQ(r.open().revision, revision);
}

// A decision covers each file of the shot, updates the rejects noted for the page and adds a
// single undo step, however many shots it takes in. It does not confirm the page.
TEST(InspectionDecisions, aSaveDecidesEveryFileOfTheShotAsOneUndoableStep) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().applyInspectionDecisions({r.singleShots[0]}, {r.singleShots[1]}, "採用");
    for (const auto& file : r.filesOf(r.singleShots[0])) {
        EXPECT_EQ(file.review, ReviewState::keep);
        EXPECT_EQ(file.decisionOrigin, DecisionOrigin::manual);
        EXPECT_EQ(file.singletonSuppressed, std::optional<bool>(true));
    }
    EXPECT_EQ(r.filesOf(r.singleShots[0]).size(), 2u);  // the RAW and the JPEG
    EXPECT_EQ(r.core().save().activity, "単独 2枚・採用を保存しました。Enterで次へ／Ctrl+Zで取り消し");
    // This refers into the history held by the store, so it is read only until the next decision,
    // which may replace that history.
    const auto& entry = r.core().open().v12Record->undoHistory.back();
    EXPECT_EQ(entry.label, "単独 2枚・採用");
    // Counted in files, not shots: shot 0 is a RAW and a JPEG and shot 1 a RAW alone, so 2 + 1 =
    // 3.
    EXPECT_EQ(entry.before.size(), 3u);
    EXPECT_TRUE(entry.before[0].exactDecisionMetadata.value_or(false));
    EXPECT_EQ(r.inspection().inspectionBatch()->draftReject, std::set<Uuid>{r.singleShots[1]});
    EXPECT_FALSE(r.inspection().inspectionBatch()->completed);

    // The history length is the measure for the three calls that follow. None of them may leave a
    // step, or an undo would seem to do nothing.
    const auto steps = r.core().open().v12Record->undoHistory.size();
    r.inspection().setInspectionReview({r.singleShots[0]}, ReviewState::keep);  // already kept by hand
    r.inspection().applyInspectionDecisions({r.singleShots[2]}, {r.singleShots[2]}, "採用");  // both sets
    r.inspection().setInspectionReview({r.singleShots[9]}, ReviewState::keep);  // not on the page
    EXPECT_EQ(r.core().open().v12Record->undoHistory.size(), steps);

    // Keeping a rejected shot also takes it off the page's rejects, and the undo must restore
    // both: the state of the files and the noted reject.
    r.inspection().setInspectionReview({r.singleShots[1]}, ReviewState::keep);
    EXPECT_TRUE(r.inspection().inspectionBatch()->draftReject.empty());
    r.store().decisions().undoReview();
    EXPECT_EQ(r.stateOf(r.singleShots[1]), ReviewState::reject);
    EXPECT_EQ(r.inspection().inspectionBatch()->draftReject, std::set<Uuid>{r.singleShots[1]});
}

// The zero key decides the whole page shown, whatever has the focus. Keeping only the selection
// then decides the same six shots again in one step: 1 and 4 are kept and the other four rejected.
TEST(InspectionDecisions, theZeroKeyRejectsTheShownPageAndKeepOnlyRejectsTheRest) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.store().commands().workflowCommand("0");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.stateOf(r.singleShots[i]), ReviewState::reject);
    EXPECT_EQ(r.core().open().v12Record->undoHistory.back().label, "単独 6枚・不採用");
    r.inspection().toggleInspectionSelection(r.singleShots[1]);
    r.inspection().toggleInspectionSelection(r.singleShots[4]);
    r.inspection().keepOnlyInspectionSelection();
    EXPECT_EQ(r.core().open().v12Record->undoHistory.back().label, "単独 6枚・選択だけ採用");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.stateOf(r.singleShots[i]), i == 1 || i == 4 ? ReviewState::keep : ReviewState::reject);
}

// Each schedule replaces the one before, so the last one alone saves. A changed token shows the
// replacement.
TEST(InspectionDrafts, threeSchedulesMakeOneSaveByTheLast) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // The loupe moves in the coordinator alone. Its position reaches the workflow with the draft
    // save, which is what the test waits for.
    r.core().inspectionCoordinator().move({0.2, 0.3}, r.singleShots[1], "fp");
    r.core().scheduleInspectionDraft();
    const auto first = r.core().save().draftSaveToken;
    r.rig.loop.advance(std::chrono::milliseconds(200));
    r.core().scheduleInspectionDraft();
    r.core().scheduleInspectionDraft();
    EXPECT_NE(r.core().save().draftSaveToken, first);
    EXPECT_EQ(r.core().viewSaveState(), ViewSaveState::pending);
    // Counted from the last schedule, 400 ms are enough for the save. The position is then in the
    // workflow and the token is cleared.
    r.rig.loop.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(r.workflow().positions.at(r.singleShots[1]).center, (NormalizedPoint{0.2, 0.3}));
    EXPECT_EQ(r.core().viewSaveState(), ViewSaveState::saved);
    EXPECT_FALSE(r.core().save().draftSaveToken);
}

// A draft save belongs to the revision it was scheduled under. Once a commit has raised the
// revision, the save must write nothing when its time comes.
TEST(InspectionDrafts, aDecisionCommittedMeanwhileVoidsTheDraftSave) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.core().inspectionCoordinator().move({0.2, 0.3}, r.singleShots[1], "fp");
    r.core().scheduleInspectionDraft();
    r.decide(r.comparisonShots[0], ReviewState::keep);  // raises the revision
    // Read before the clock moves, because the expected end depends on it: a save still pending
    // has to become idle, and another state has to stay as it is.
    const ViewSaveState left = r.core().viewSaveState();
    r.rig.loop.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(r.workflow().positions.count(r.singleShots[1]));
    EXPECT_EQ(r.core().viewSaveState(), left == ViewSaveState::pending ? ViewSaveState::idle : left);
}

// False from a draft undo or redo means that there was no step to take, and `undoReview` then
// turns to the project history. A hold gets there because it does not touch the page's rejects.
TEST(InspectionDrafts, withoutADraftStepTheUndoGoesToTheProjectHistory) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    EXPECT_FALSE(r.inspection().undoInspectionDraft());
    EXPECT_FALSE(r.inspection().redoInspectionDraft());
    // A hold leaves the page's rejects as they were: no draft step.
    r.inspection().reviewInspectionPhoto(r.singleShots[0], ReviewState::hold);
    EXPECT_TRUE(r.inspection().state().draftUndo.empty());
    r.store().decisions().undoReview();
    EXPECT_EQ(r.stateOf(r.singleShots[0]), ReviewState::unreviewed);
}

// Returns a copy, since the batch it is read from is a temporary that ends with the call.
std::set<platform::Uuid> pageRejects(InspectionRig& r) { return r.currentBatch()->draftReject; }

// Two rejects make two draft steps. An undo takes back the last one, both in the page's rejects
// and in the state of the shot, and a redo gives them again in the order they were made.
TEST(InspectionDrafts, eachChangeOfThePageRejectsIsTakenBackByUndoAndGivenAgainByRedo) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    const auto& shots = r.singleShots;
    r.inspection().toggleReject(0, false);
    r.inspection().toggleReject(2, false);
    ASSERT_EQ(pageRejects(r), (std::set<platform::Uuid>{shots[0], shots[2]}));
    EXPECT_EQ(r.inspection().state().draftUndo.size(), 2u);

    r.store().decisions().undoReview();
    EXPECT_EQ(pageRejects(r), std::set<platform::Uuid>{shots[0]}) << "the last reject is taken back";
    // Asks only that the shot is no longer a reject, not which state it has returned to.
    EXPECT_NE(r.stateOf(shots[2]), ReviewState::reject);
    EXPECT_EQ(r.stateOf(shots[0]), ReviewState::reject);
    r.store().decisions().undoReview();
    EXPECT_TRUE(pageRejects(r).empty());
    EXPECT_FALSE(r.inspection().undoInspectionDraft()) << "both draft steps were taken back";

    r.store().decisions().redoReview();
    EXPECT_EQ(pageRejects(r), std::set<platform::Uuid>{shots[0]});
    EXPECT_EQ(r.stateOf(shots[0]), ReviewState::reject);
    r.store().decisions().redoReview();
    EXPECT_EQ(pageRejects(r), (std::set<platform::Uuid>{shots[0], shots[2]}));
    EXPECT_FALSE(r.inspection().redoInspectionDraft());

    // A new change after an undo forgets what was undone.
    r.store().decisions().undoReview();
    // Shot 2 was just undone. The new reject of shot 3 takes its place and empties the redo list,
    // so the next undo takes back shot 3 and leaves shot 0.
    r.inspection().toggleReject(3, false);
    EXPECT_TRUE(r.inspection().state().draftRedo.empty());
    EXPECT_EQ(pageRejects(r), (std::set<platform::Uuid>{shots[0], shots[3]}));
    r.store().decisions().undoReview();
    EXPECT_EQ(pageRejects(r), std::set<platform::Uuid>{shots[0]});
}

// Draft steps are undone ahead of the project history. If the step for shot 0 outlived the later
// keep of shot 1, the next undo would take back the older change first, so the keep has to clear
// the draft steps.
TEST(InspectionDrafts, aDecisionThatLeavesTheRejectsForgetsTheDraftStepsSoUndoTakesItBack) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().toggleReject(0, false);
    ASSERT_FALSE(r.inspection().state().draftUndo.empty());
    r.inspection().reviewInspectionPhoto(r.singleShots[1], ReviewState::keep);
    EXPECT_TRUE(r.inspection().state().draftUndo.empty());
    r.store().decisions().undoReview();
    EXPECT_EQ(r.stateOf(r.singleShots[1]), ReviewState::unreviewed) << "the keep, the last change, is taken back";
    EXPECT_EQ(r.stateOf(r.singleShots[0]), ReviewState::reject);
}

// Six looks are queued for the six shots of the page, one for the representative of each, so the
// JPEGs of pairs are left out. The answers reach the coordinator when the loop runs.
TEST(InspectionFaces, eachFileIsLookedAtOnceAndItsFirstFacePlacesTheLoupe) {
    InspectionRig r;
    DetectedFace eyes;
    eyes.bounds = {0.1, 0.1, 0.2, 0.2};
    // The point between the two eyes: 0.25 is halfway from 0.2 to 0.3. The loupe of shot 0 is
    // expected here and not at the centre of the face, which is 0.2, 0.2.
    eyes.eyes = NormalizedPoint{0.25, 0.3};
    eyes.imageLeftEye = NormalizedPoint{0.2, 0.3};
    eyes.imageRightEye = NormalizedPoint{0.3, 0.3};
    DetectedFace face;
    // Without eyes the centre of the bounds counts: 0.5 + 0.2 / 2 = 0.6 across and 0.4 + 0.4 / 2 =
    // 0.6 down, as expected for shot 1.
    face.bounds = {0.5, 0.4, 0.2, 0.4};
    r.faces->faces["IMG_1000.ARW"] = {eyes, face};
    r.faces->faces["IMG_1001.ARW"] = {face};
    r.faces->failing.insert("IMG_1002.ARW");
    r.inspection().startInspection(true, std::nullopt);
    EXPECT_EQ(r.faceQueue->pending(), 6u);
    r.core().presentationChanged(true);
    EXPECT_EQ(r.faceQueue->pending(), 6u);  // the same files are not looked at again

    // The user moves shot 3's loupe before its faces arrive.
    const std::string fingerprint = r.core().presentation().presentation.slots[3].fingerprint;
    r.core().inspectionCoordinator().move({0.7, 0.7}, r.singleShots[3], fingerprint);
    // Runs the detections alone; the positions change when the loop delivers the answers on the
    // next line.
    while (r.faceQueue->runNext()) {}
    r.rig.loop.runUntilIdle();
    const auto& positions = r.core().inspectionCoordinator().positions;
    EXPECT_EQ(positions.at(r.singleShots[0]).center, (NormalizedPoint{0.25, 0.3}));
    EXPECT_EQ(positions.at(r.singleShots[0]).locationSource, IndependentLoupePosition::kAutomaticSource);
    EXPECT_DOUBLE_EQ(positions.at(r.singleShots[1]).center.x, 0.6);
    EXPECT_DOUBLE_EQ(positions.at(r.singleShots[1]).center.y, 0.6);
    EXPECT_EQ(positions.at(r.singleShots[1]).locationSource, IndependentLoupePosition::kFaceCenterSource);
    // The detector threw for this photo, which must end in a loupe at the centre of the picture
    // and not stop the other shots.
    EXPECT_EQ(positions.at(r.singleShots[2]).locationSource, IndependentLoupePosition::kCenterSource);
    // The move by hand came while the look was still queued, and the late answer must not
    // overwrite it.
    EXPECT_EQ(positions.at(r.singleShots[3]).locationSource, IndependentLoupePosition::kManualSource);
    // Both faces are kept, although only the first one placed the loupe.
    EXPECT_EQ(r.core().inspectionCoordinator().faces.at(r.singleShots[0]).size(), 2u);
}

TEST(InspectionFaces, resultsOfAnEarlierOpenAreDropped) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // With nothing queued the positions would be empty in any case and the test would prove
    // nothing.
    ASSERT_GT(r.faceQueue->pending(), 0u);
    const platform::Uuid before = r.core().openRequest().scanRequest;
    // Changes the request under which answers are accepted while the looks are already queued.
    // They still run, but their results belong to the earlier request and must leave no position
    // behind.
    r.core().renewOpenToken();
    ASSERT_NE(r.core().openRequest().scanRequest, before);
    while (r.faceQueue->runNext()) {}
    r.rig.loop.runUntilIdle();
    EXPECT_TRUE(r.core().inspectionCoordinator().positions.empty());
}

TEST(InspectionCoordinatorReadiness, aBurstOfDrawnMarksRaisesTheCounterOnce) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // Lets the work of the start finish first, so that its own changes are not counted in
    // `before`.
    r.rig.loop.runUntilIdle();
    InspectionCoordinator& coordinator = r.core().inspectionCoordinator();
    const auto before = coordinator.readinessVersion();
    r.draw(r.singleShots[0]);
    r.draw(r.singleShots[1]);
    r.draw(r.singleShots[2]);
    r.draw(r.singleShots[2]);
    // The marks are noted at once, but the counter waits for the loop: four calls for three shots
    // raise it by one. A mark made before does not raise it again, and a new one does.
    EXPECT_EQ(coordinator.readinessVersion(), before);
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(coordinator.readinessVersion(), before + 1);
    r.draw(r.singleShots[2]);  // already marked
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(coordinator.readinessVersion(), before + 1);
    r.draw(r.singleShots[3]);
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(coordinator.readinessVersion(), before + 2);
}

// The last page holds shot 12 alone, so that shot gets the loupe. No page is confirmed yet, so the
// next pending one after the last is page 0.
TEST(InspectionSidebar, selectingABatchShowsItAndTheNextPendingWrapsRound) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    const InspectionSession session = r.session();
    r.inspection().selectInspectionSidebarBatch(session.batches[2].id);
    EXPECT_EQ(r.session().currentBatchID, session.batches[2].id);
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, r.singleShots[12]);
    EXPECT_EQ(r.core().save().activity, InspectionReview::kBatchShownText);
    const InspectionSidebarCatalog& catalog = r.inspection().inspectionSidebarCatalog();
    // Comparing addresses shows that the second call returned the kept catalog and did not build
    // an equal one.
    EXPECT_EQ(&catalog, &r.inspection().inspectionSidebarCatalog());  // cached
    EXPECT_EQ(catalog.currentID, session.batches[2].id);
    r.inspection().nextPendingInspectionSidebarBatch();
    EXPECT_EQ(r.session().currentBatchID, session.batches[0].id);

    // Choices staged in the comparison view block the sidebar as they block a start, so the
    // session must stay on page 0.
    AppStoreTestAccess::setViewExplicitBatchMode(r.core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(r.core(), {r.comparisonShots[0]});
    r.inspection().selectInspectionSidebarBatch(session.batches[1].id);
    EXPECT_EQ(r.session().currentBatchID, session.batches[0].id);
}

// The catalog kept across calls says what one built afresh says after each
// step: page moves (only the current page changes), a decision, a confirmation.
TEST(InspectionSidebar, theKeptCatalogMatchesOneBuiltAfreshAfterEachStep) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // Builds a catalog straight from the present project, session and review catalog, past the one
    // the inspection keeps. It is the reference for each comparison below.
    const auto afresh = [&r] {
        return InspectionSidebarCatalog(&*r.core().project(), r.core().workflowInForce().inspectionSession,
                                        r.core().reviewCatalog(), InspectionSidebarCatalog::Names::listed);
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        bool moves;  // to another page
    };
    const std::vector<Step> steps = {
        {"the next page", [&r] { r.inspection().moveInspectionPage(1); }, true},
        {"the page after", [&r] { r.inspection().moveInspectionPage(1); }, true},
        {"a decision", [&r] { r.inspection().toggleReject(0, false); }, false},
        {"back a page", [&r] { r.inspection().moveInspectionPage(-1); }, true},
        {"the page confirmed", [&r] { r.inspection().commitInspection(false); }, false},
    };
    // This first call also fills the kept catalog. Without it the first step would build one anew
    // and its update would go untested.
    ASSERT_EQ(r.inspection().inspectionSidebarCatalog(InspectionSidebarCatalog::Names::listed), afresh());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = r.session().currentBatchID;
        step.run();
        // Work still waiting in the loop is done before the comparison, so both catalogs are read
        // from the same settled state.
        r.rig.loop.runUntilIdle();
        EXPECT_EQ(r.inspection().inspectionSidebarCatalog(InspectionSidebarCatalog::Names::listed), afresh());
        // A move that went nowhere would leave the catalogs equal without testing anything.
        if (step.moves) EXPECT_NE(r.session().currentBatchID, before) << "the step moved to another page";
    }
}

}  // namespace
}  // namespace selvarin
