/*
 * Runs the decision operations on an open project and checks what each leaves in the photos, the
 * undo history, the view, the status line and the saved recovery record. The parameterised test
 * takes the rows of decisionCases() and holds each to the same contract of one revision and one
 * undo step. The Decisions tests cover what a row cannot express, such as moving between pages and
 * groups, staged choices, a failed save and the end of a session. Where revisions are compared,
 * the starting value is read after the arrangement, so that only the tested calls count.
 */
#include "store/DecisionFixtures.h"
#include "store/inspection/InspectionReview.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::DecisionCase;

// The plain form cannot tell an absent field from a filled one: a missing origin becomes
// legacyUnknown and a missing suppression becomes false.
ReviewChange plainForm(const AssetRecord& a) {
    return ReviewChange{a.id, a.review, a.decisionOrigin.value_or(DecisionOrigin::legacyUnknown),
                        a.singletonSuppressed.value_or(false), std::nullopt};
}
// The exact form copies the optional fields as they are and marks itself with the final true. In
// the zero case photo 3 starts as {keep, singleton, absent}, and its absent suppression must be
// recorded as absent, not as false.
ReviewChange exactForm(const AssetRecord& a) {
    return ReviewChange{a.id, a.review, a.decisionOrigin, a.singletonSuppressed, true};
}

// DecisionFixture is not a googletest class, so the same project serves this parameterised suite
// and the plain one below.
class DecisionOperations : public testing::DecisionFixture, public ::testing::TestWithParam<DecisionCase> {};

// The expected undo halves are built from the project before and after the step, so the table only
// has to name the outcome for each photo.
TEST_P(DecisionOperations, writeTheirDecisionOnWholeShotsAsOneUndoableStep) {
    const DecisionCase& c = GetParam();
    if (c.arrange) c.arrange(*this);
    // A copy, because the step changes the open project that project() gives.
    const ProjectRecord before = project();
    const std::size_t steps = rig.store.core().open().v12Record->undoHistory.size();
    // A redo entry is planted so that the later check for an empty redo history proves that the
    // step cleared it.
    rig.editHistory([](ProjectV12Record& h) { h.redoHistory.push_back(FastUndoEntry{}); });

    c.act(*this);

    // One revision for the whole step, however many photos it writes.
    ASSERT_EQ(project().revision, before.revision + 1);
    std::vector<ReviewChange> expectedBefore, expectedAfter;
    for (std::size_t i = 0; i < before.assets.size(); ++i) {
        const AssetRecord& was = before.assets[i];
        const AssetRecord& now = project().assets[i];
        const auto decided = c.decided.find(static_cast<int>(i));
        if (decided == c.decided.end()) {
            // The whole record is compared, so a change to a field other than the decision would
            // show too.
            EXPECT_EQ(now, was) << "photo " << i << " was not to change";
            continue;
        }
        EXPECT_EQ(now.review, decided->second.review) << "photo " << i;
        EXPECT_EQ(now.decisionOrigin, decided->second.origin) << "photo " << i;
        EXPECT_EQ(now.singletonSuppressed, decided->second.suppressed) << "photo " << i;
        // The changes are collected in project order and later compared as lists, so the undo step
        // must list its photos in that order, not in the order they were picked.
        expectedBefore.push_back(c.exactForm ? exactForm(was) : plainForm(was));
        expectedAfter.push_back(c.exactForm ? exactForm(now) : plainForm(now));
    }

    const ProjectV12Record& h = history();
    ASSERT_EQ(h.undoHistory.size(), steps + 1);
    const FastUndoEntry& entry = h.undoHistory.back();
    EXPECT_EQ(entry.label, c.label);
    EXPECT_EQ(entry.createdAt, rig.clock);
    // A photo the step only confirmed is listed too (restart lists every member).
    EXPECT_EQ(entry.before, expectedBefore);
    EXPECT_EQ(entry.after, expectedAfter);
    EXPECT_TRUE(h.redoHistory.empty());
    EXPECT_EQ(activity(), c.activity);

    // The pending set follows the committed decisions.
    std::set<Uuid> pending;
    // A held photo still counts as pending; only keep and reject take a photo out of the set.
    for (const auto& a : project().assets)
        if (a.review == ReviewState::hold || a.review == ReviewState::unreviewed) pending.insert(a.id);
    const auto* catalog = rig.store.core().reviewCatalog();
    ASSERT_NE(catalog, nullptr);
    // Compared as sets, since the order in which the catalog lists its photos is not part of the
    // rule.
    EXPECT_EQ(std::set<Uuid>(catalog->pendingAssetIDs.begin(), catalog->pendingAssetIDs.end()), pending);

    // What is on disk is what is open.
    const RecoverySnapshot saved = rig.snapshot(project());
    // bytes() clears the revision and update time on both sides, so a difference in these two
    // would not show here.
    EXPECT_EQ(bytes(saved.project), bytes(project()));
    EXPECT_EQ(bytes(saved.v12.undoHistory), bytes(h.undoHistory));
}

INSTANTIATE_TEST_SUITE_P(Each, DecisionOperations, ::testing::ValuesIn(testing::decisionCases()), testing::caseName);

class Decisions : public testing::DecisionFixture, public ::testing::Test {};

// The step names the same group and page before and after, so undoing it has no view to move. The
// pending keeps, settings and groups are absent from it because the decision does not touch them.
TEST_F(Decisions, aDecisionKeepsTheGroupThePageAndTheMultiSelection) {
    const auto page = rig.store.core().view().selectedAssetIDs;
    rig.store.display().setDisplayRotationSelection(ids({2, 3}));
    rig.store.decisions().keyboardReview(ReviewState::keep);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, page);
    EXPECT_EQ(rig.store.display().state().displayRotationSelection, ids({2, 3}));
    const FastUndoEntry& entry = history().undoHistory.back();
    EXPECT_EQ(entry.beforeGroupID, group(0).id);
    EXPECT_EQ(entry.afterGroupID, group(0).id);
    EXPECT_EQ(entry.beforeVisibleAssetIDs, page);
    EXPECT_EQ(entry.afterVisibleAssetIDs, page);
    EXPECT_FALSE(entry.beforePendingKeepIDs);
    EXPECT_FALSE(entry.beforeSettings);
    EXPECT_FALSE(entry.beforeGroups);
}

// Only the first hold raises the revision. It finds nothing staged and is saved at once, while the
// keeps go to the draft without touching the photos.
TEST_F(Decisions, explicitModeStagesShownKeepsAndRejectsAndCommitsHoldAtOnce) {
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    const auto revision = project().revision;
    rig.store.decisions().setReview(ReviewState::hold, ids({4}));
    EXPECT_EQ(project().revision, revision + 1);
    EXPECT_EQ(asset(4).review, ReviewState::hold);

    rig.store.decisions().setReview(ReviewState::keep, ids({2, 3, 5}));  // 5 is not on the page
    EXPECT_EQ(project().revision, revision + 1);
    EXPECT_EQ(rig.store.staged().explicitDraft().keeps, ids({2, 3}));
    EXPECT_TRUE(rig.store.staged().explicitDraft().rejects.empty());
    EXPECT_EQ(asset(2).review, ReviewState::unreviewed);

    // With the staged choices in front of it, a hold waits for them.
    rig.store.decisions().setReview(ReviewState::hold, ids({3}));
    EXPECT_EQ(project().revision, revision + 1);
    EXPECT_EQ(asset(3).review, ReviewState::unreviewed);
}

// The restart begins from group 二, so that the move to the restarted group 一 can be seen. Of the
// pending keeps 2 and 5 only photo 2 belongs to group 一, so 5 stays, in the view as well as in the
// saved history.
TEST_F(Decisions, restartClearsThePendingKeepsOfItsGroupsAndShowsTheFirstRestartedGroup) {
    // Everything is unreviewed, but a batch pending keep of group 一 and the
    // reject-all mark are work to take back.
    rig.store.navigation().select(group(1).id);
    AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), ids({2, 5}));
    AppStoreTestAccess::setViewPendingRejectAll(rig.store.core(), true);
    rig.store.decisions().restartSelection({group(0).id});

    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, list({1, 2, 3, 4}));
    EXPECT_EQ(rig.store.core().view().viewPendingKeepIDs, ids({5}));
    EXPECT_FALSE(rig.store.core().view().viewPendingRejectAll);
    EXPECT_EQ(rig.store.navigation().state().sidebarSelectedGroupIDs, (std::set<Uuid>{group(0).id}));
    EXPECT_EQ(history().pendingKeepIDs, list({5}));
    EXPECT_EQ(history().pendingRejectAll, false);
    const FastUndoEntry& entry = history().undoHistory.back();
    // The step lists the pending keeps in the order of their set, which need not be the photo
    // order, so the expected list is made from a set as well.
    const std::set<Uuid> both = ids({2, 5});
    EXPECT_EQ(entry.beforePendingKeepIDs, (std::vector<Uuid>(both.begin(), both.end())));
    EXPECT_EQ(entry.afterPendingKeepIDs, list({5}));
    EXPECT_EQ(entry.beforePendingRejectAll, true);
    EXPECT_EQ(entry.afterPendingRejectAll, false);
    EXPECT_EQ(entry.beforeGroupID, group(1).id);
    EXPECT_EQ(entry.afterGroupID, group(0).id);
    EXPECT_EQ(entry.afterVisibleAssetIDs, list({1, 2, 3, 4}));
}

// The batch state may be cleared only once the save has succeeded. With the writer throwing, both
// the pending keep and the decision on photo 2 must survive; otherwise a failed save would lose
// the user's work.
TEST_F(Decisions, restartSetsComparisonFinishedBackAndAFailedCommitKeepsTheBatchState) {
    arrange({{2, {ReviewState::keep, DecisionOrigin::manual, true}}});
    AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), ids({3}));
    rig.recoveryWriter = [](const ProjectRecord&, const auto&, const auto&) { throw StorageFailure::readOnly(); };
    rig.store.decisions().restartSelection({group(0).id});
    EXPECT_EQ(rig.store.core().view().viewPendingKeepIDs, ids({3}));
    EXPECT_EQ(asset(2).review, ReviewState::keep);

    rig.recoveryWriter = nullptr;
    // Set by hand so that the restart has something to set back.
    rig.store.navigation().setComparisonFinished(true);
    rig.store.decisions().restartSelection({group(0).id});
    EXPECT_FALSE(rig.store.navigation().state().comparisonFinished);
    EXPECT_TRUE(rig.store.core().view().viewPendingKeepIDs.empty());
}

// Single-shot groups are not part of the comparison order, so 三 is the last group here even though
// 単 is still unreviewed.
TEST_F(Decisions, finishingAGroupShowsTheNextGroupAndTheLastOneRoutesOnWithoutText) {
    rig.store.decisions().finishCurrentGroupAsReviewed();
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(1).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, list({5, 6}));
    EXPECT_FALSE(rig.store.navigation().state().comparisonFinished);

    rig.store.decisions().finishCurrentGroupAsReviewed();
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(2).id);
    // If the route left the status line alone, this text would remain.
    rig.store.core().setActivity("前の表示");
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    rig.store.decisions().finishCurrentGroupAsReviewed();
    EXPECT_TRUE(rig.store.navigation().state().comparisonFinished);
    // On to what is left: the single shot, in its session, which says so; the
    // route adds no text of its own.
    EXPECT_TRUE(rig.store.core().workflow().singletonReview);
    EXPECT_EQ(activity(), InspectionReview::kSingleShotStartedText);
    ASSERT_TRUE(rig.store.inspection().endInspection());
    // The undo step ends on group 三 and its own page: the move on to the single shot is not part
    // of it.
    EXPECT_EQ(history().undoHistory.back().afterGroupID, group(2).id);
    EXPECT_EQ(history().undoHistory.back().afterVisibleAssetIDs, list({7, 8}));
}

// Finishing rejects unreviewed shots only. There are none here, so nothing is saved, and the held
// shots do not keep the user in the group.
TEST_F(Decisions, finishingAGroupOfHeldShotsRejectsNothingAndMovesOn) {
    arrange({{0, {ReviewState::hold, DecisionOrigin::manual, true}},
             {1, {ReviewState::hold, DecisionOrigin::manual, true}},
             {2, {ReviewState::keep, DecisionOrigin::manual, true}},
             {3, {ReviewState::hold, DecisionOrigin::manual, true}},
             {4, {ReviewState::reject, DecisionOrigin::manual, true}}});
    const auto revision = project().revision;
    rig.store.decisions().finishCurrentGroupAsReviewed();
    EXPECT_EQ(project().revision, revision);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(1).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, list({5, 6}));
    EXPECT_EQ(activity(), "この候補は選別済みです。次の未完了候補へ進みました");
}

// Photos 0 to 2 fill the first page of two shots and are all decided, so the call saves nothing
// and turns to the page {3, 4} of the same group.
TEST_F(Decisions, finishingADecidedPageShowsTheGroupsNextIncompletePage) {
    pageSize(2);
    arrange({{0, {ReviewState::keep, DecisionOrigin::manual, true}},
             {1, {ReviewState::keep, DecisionOrigin::manual, true}},
             {2, {ReviewState::reject, DecisionOrigin::manual, true}}});
    const auto revision = project().revision;
    rig.store.decisions().finishCurrentGroupAsReviewed();
    EXPECT_EQ(project().revision, revision);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, list({3, 4}));
    EXPECT_EQ(activity(), "このページは判定済みです。残りの写真を表示しました");
}

TEST_F(Decisions, theNextPageQueriesFollowTheirOrder) {
    pageSize(2);
    // A held photo on the page just finished makes it the answer when nothing else is left.
    arrange({{2, {ReviewState::hold, DecisionOrigin::manual, true}},
             {3, {ReviewState::keep, DecisionOrigin::manual, true}},
             {4, {ReviewState::keep, DecisionOrigin::manual, true}},
             {1, {ReviewState::keep, DecisionOrigin::manual, true}}});
    // Photos 3 and 4 are kept, so the group has no other incomplete page and the answer is the
    // given page itself, for its held photo 2.
    EXPECT_EQ(rig.store.comparison().nextIncompleteComparisonPage(project(), list({1, 2})),
              (WorkflowQueue::Page{group(0).id, list({1, 2})}));
    EXPECT_EQ(rig.store.comparison().unseenOverflowShotCount(), 0);
    // The next group wraps round, skips the group given and single-shot groups.
    arrange({{5, {ReviewState::keep, DecisionOrigin::manual, true}},
             {6, {ReviewState::keep, DecisionOrigin::manual, true}}});
    // Photos 5 and 6 are decided, and the search from group 二 goes forward to 三.
    EXPECT_EQ(rig.store.comparison().nextActionableComparison(project(), group(1).id),
              (WorkflowQueue::Page{group(2).id, list({7, 8})}));
    arrange({{7, {ReviewState::keep, DecisionOrigin::manual, true}},
             {8, {ReviewState::keep, DecisionOrigin::manual, true}}});
    // With 三 decided too, the search passes over 単, whose photo 9 is still unreviewed, and wraps
    // round to 一, where photo 2 is held.
    EXPECT_EQ(rig.store.comparison().nextActionableComparison(project(), group(1).id),
              (WorkflowQueue::Page{group(0).id, list({1, 2})}));
    // Asked from the single-shot group, the query finds nothing, although photo 2 is still held.
    EXPECT_EQ(rig.store.comparison().nextActionableComparison(project(), group(3).id), std::nullopt);
}

TEST_F(Decisions, aNumberKeyOnTheLastPageEndsTheSessionAndTheNextKeyDoesNothing) {
    // Groups 二 and 三 are decided first, which makes the page of group 一 the last one. The
    // unreviewed single shot does not prevent the end of the session.
    for (int g : {1, 2}) {
        rig.store.navigation().select(group(g).id);
        rig.store.decisions().numberedChoice(0);
    }
    rig.store.navigation().select(group(0).id);
    rig.store.decisions().numberedChoice(0);
    EXPECT_TRUE(rig.store.navigation().state().comparisonFinished);
    EXPECT_EQ(activity(), "写真1を採用してセッション完了。Ctrl+Zで判定とページを戻せます");
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, list({1, 2, 3, 4}));
    const auto revision = project().revision;
    // The page is still on show after the end, so without the finished mark these keys would
    // decide it a second time.
    rig.store.decisions().numberedChoice(1);
    rig.store.decisions().numberedChoice(-1);
    EXPECT_EQ(project().revision, revision);
}

// The first press rejects shots 1 and 2 and turns the page, so the second must act on 3 and 4, the
// page then shown, and not on the one it started from.
TEST_F(Decisions, zeroTwiceRejectsThePageShownByTheFirstPress) {
    pageSize(2);
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project().projectRootPath));  // the photos can be prefetched
    rig.hooks.calls.clear();
    rig.store.decisions().numberedChoice(-1);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, list({3, 4}));
    EXPECT_TRUE(rig.store.images().state().imagePrefetchPreviousPage);  // the shown page was prefetched
    // The step records the page it moved to, so the decision and the page turn form one step.
    EXPECT_EQ(history().undoHistory.back().afterVisibleAssetIDs, list({3, 4}));
    rig.store.decisions().numberedChoice(-1);
    EXPECT_EQ(asset(4).review, ReviewState::reject);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(1).id);
}

// Unlike finishing a decided group, which saves nothing, rejecting a decided page still raises the
// revision and adds a step, one that leaves the photos as they were.
TEST_F(Decisions, zeroOnAnAlreadyRejectedPageCommitsAStepWithEqualHalves) {
    arrange({{0, {ReviewState::reject, DecisionOrigin::manual, true}},
             {1, {ReviewState::reject, DecisionOrigin::manual, true}},
             {2, {ReviewState::reject, DecisionOrigin::manual, true}},
             {3, {ReviewState::reject, DecisionOrigin::manual, true}},
             {4, {ReviewState::reject, DecisionOrigin::manual, true}}});
    const auto revision = project().revision;
    rig.store.decisions().fastRejectAll();
    EXPECT_EQ(project().revision, revision + 1);
    EXPECT_EQ(history().undoHistory.back().before, history().undoHistory.back().after);
    EXPECT_EQ(history().pendingRejectAll, false);
}

// The explicit mode is switched on while batch mode is still set, and the last key goes to the
// explicit draft: explicit staging takes precedence. None of the presses reaches the undo history.
TEST_F(Decisions, theNumberKeysGoToBatchModeOrExplicitStagingWhenThoseAreOn) {
    AppStoreTestAccess::setViewBatchMode(rig.store.core(), true);
    rig.store.decisions().numberedChoice(1);  // the page's second photo becomes a pending keep
    EXPECT_EQ(rig.store.core().view().viewPendingKeepIDs, ids({2}));
    rig.store.decisions().numberedChoice(-1);  // the page's rejection is reserved
    EXPECT_TRUE(rig.store.core().view().viewPendingKeepIDs.empty());
    EXPECT_TRUE(rig.store.core().view().viewPendingRejectAll);
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    rig.store.decisions().numberedChoice(-1);  // every shown photo is staged as a reject
    // The draft names the shown photos only, so the pair appears by its RAW, photo 1, without
    // photo 0.
    EXPECT_EQ(rig.store.staged().explicitDraft().rejects, ids({1, 2, 3, 4}));
    EXPECT_TRUE(rig.store.staged().explicitDraft().keeps.empty());
    EXPECT_TRUE(history().undoHistory.empty());
}

// A new request ID is the sign that a run was asked for. It is read again after the first key,
// because that key has already changed it.
TEST_F(Decisions, faceModeStartsDetectionAfterANumberKeyButNotAfterZero) {
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project().projectRootPath));
    rig.store.core().setViewFaceMode(true);
    Uuid run = rig.store.faceMode().run().faceRequest;
    rig.store.decisions().numberedChoice(0);
    EXPECT_NE(rig.store.faceMode().run().faceRequest, run) << "a face run is asked for";
    run = rig.store.faceMode().run().faceRequest;
    rig.store.decisions().numberedChoice(-1);
    EXPECT_EQ(rig.store.faceMode().run().faceRequest, run) << "no face run after zero";
}

// The sample replaces the fixture's project. The context has to point at the sample's folder in
// the resources before the store recognises it, which the assertion confirms before the decision
// is made.
TEST_F(Decisions, aDecisionOnTheBundledSampleIsCommitted) {
    ProjectRecord sample = rig.makeProject("resources/SampleData", 0);
    testing::addGroup(sample, {{"jpg"}, {"jpg"}});
    rig.open(sample);
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(rig.resources / "SampleData"));
    ASSERT_TRUE(rig.store.core().isBundledSample());
    rig.store.decisions().setReview(ReviewState::keep, {rig.store.core().project()->assets[0].id});
    EXPECT_EQ(rig.store.core().project()->assets[0].review, ReviewState::keep);
}

}  // namespace
}  // namespace selvarin
