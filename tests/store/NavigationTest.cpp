/*
 * Drives navigation through one open project and checks which group, page and active photo it ends
 * on, what it saves as the view position, and when it refuses to move. The fixture builds the
 * project and the rig; tests act through the store's navigation and read the outcome from the
 * core's view, its workflow and the navigation state. Expected pages are written as indices into
 * the project's assets, so they depend on the order in which SetUp adds groups. The later parts
 * run tables of cases: each changes one valid starting state and states whether the action is
 * still allowed.
 */
#include "store/ReviewFixtures.h"
#include "platform/PreferenceStore.h"
#include "store/StoreTestRig.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin {
namespace {

using platform::Uuid;

// An open project of five groups: A (five JPEG shots), B (a RAW+JPEG pair
// alone), C (two shots), D (a lone JPEG), E (two shots).
class Navigation : public ::testing::Test {
protected:
    // The groups take asset indices in the order they are added: Beach 0 to 4, 花 5 and 6, 森 7 and
    // 8, 空 9, 街 10 and 11. Adding or reordering a group shifts the indices that nearly all the
    // tests below use.
    void SetUp() override {
        ProjectRecord project = rig.makeProject("shoot", 0);
        testing::addGroup(project, {{"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}}, "Beach");
        testing::addGroup(project, {{"ARW", "JPG"}}, "花");
        testing::addGroup(project, {{"jpg"}, {"jpg"}}, "森");
        testing::addGroup(project, {{"jpg"}}, "空");
        testing::addGroup(project, {{"jpg"}, {"jpg"}}, "街");
        rig.open(project);
        // A policy of 3 makes pages of three, so Beach splits into {0, 1, 2} and {3, 4}. Tests
        // that need the whole group on one page set 0 instead.
        rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = 3; });
    }
    const ProjectRecord& project() const { return *rig.store.core().project(); }
    const GroupRecord& group(std::size_t i) const { return project().groups[i]; }
    // The IDs come back in the order of the indices given, so comparing with a page checks its
    // order as well as its members.
    std::vector<Uuid> assets(std::initializer_list<std::size_t> indices) const {
        std::vector<Uuid> out;
        for (const auto i : indices) out.push_back(project().assets[i].id);
        return out;
    }
    // Commits the reviews through the store instead of swapping the record in. The ASSERT in here
    // returns from this helper only: after a failed commit the calling test is marked failed but
    // runs on.
    void decideAll(ReviewState review, std::initializer_list<std::size_t> indices) {
        ProjectRecord changed = project();
        for (const auto i : indices) changed.assets[i].review = review;
        ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record,
                                                                 std::nullopt, std::nullopt));
    }
    // The single-shot check over B and D, a page each, on D's.
    void inspectInTwoPages() {
        rig.editWorkflow([&](FocusWorkflowRecord& w) {
            w.singletonReview = true;
            InspectionSession session;
            // Asset 5 is enough to name the whole pair, because its RAW and JPEG files share one
            // shot ID.
            session.batches = {InspectionBatch{Uuid::random(), {project().assets[5].shotID}, false, {}},
                               InspectionBatch{Uuid::random(), {project().assets[9].shotID}, false, {}}};
            // The current batch and the selected shot must agree; both point at the second batch,
            // asset 9.
            session.currentBatchID = session.batches[1].id;
            session.selectedShotID = project().assets[9].shotID;
            w.inspectionSession = session;
        });
    }
    // Dereferences the optional, so it may be called only once an inspection session exists. It
    // returns a copy: call it again after each move to see the new state.
    InspectionSession session() const { return *rig.store.core().workflow().inspectionSession; }
    // Both lines are needed. The explicit mode with no pending choice does not count as staged, as
    // a case of the guard table shows.
    void stageDecision() {
        AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
        AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), {project().assets[0].id});
    }

    // Face mode's analysis: a run it is asked for waits on the analysis's queue.
    std::shared_ptr<testing::NoFaceAnalysis> faces = std::make_shared<testing::NoFaceAnalysis>();
    // Must stay declared after faces. Members are initialised in declaration order, and the lambda
    // handed to the rig reads faces through this.
    testing::StoreRig rig{8ULL << 30, [this](AppStore::Environment& e) { testing::NoFaceAnalysis::plugInto(e, faces); }};
};

// The lines before the select put a value into each piece of state that a change of page has to
// clear: the reference photo, the finished flag and the live loupe point. Without them the later
// checks would pass on untouched defaults.
TEST_F(Navigation, selectingAGroupShowsItsFirstPageWithoutExcludedPhotos) {
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project().projectRootPath));
    rig.editExtension([&](ProjectExtensionRecord& e) { e.excludedComparisonAssetIDs = {project().assets[1].id}; });
    rig.store.core().setViewReferenceAssetID(project().assets[4].id);
    rig.store.navigation().setComparisonFinished(true);
    rig.store.core().setViewFaceMode(true);
    rig.store.loupe().liveLoupe().setPoint(NormalizedPoint{0.25, 0.75});
    // The request ID is kept to prove that a new face run began; the queue count below proves that
    // it was only one.
    const Uuid faceRunBefore = rig.store.faceMode().run().faceRequest;
    rig.store.navigation().select(group(0).id);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
    // The excluded photo 1 leaves no gap: the page fills up to three with 0, 2 and 3.
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, assets({0, 2, 3}));
    EXPECT_EQ(rig.store.navigation().state().sidebarSelectedGroupIDs, std::set<Uuid>{group(0).id});
    EXPECT_FALSE(rig.store.navigation().state().comparisonFinished);
    EXPECT_FALSE(rig.store.core().view().viewReferenceAssetID);
    EXPECT_FALSE(rig.store.loupe().liveLoupe().point()) << "the live loupe point is cleared";
    EXPECT_NE(rig.store.faceMode().run().faceRequest, faceRunBefore) << "face mode looks for the page's faces";
    EXPECT_EQ(faces->queue->pending(), 1u) << "once";
    EXPECT_EQ(rig.store.core().open().localResume->groupID, group(0).id);
    EXPECT_EQ(rig.store.images().state().imagePrefetchPreviousPage->index, 0);  // the page was presented and prefetched

    // With policy 0 and no exclusions, selecting the same group again has to rebuild its page, now
    // with all five photos, and not return early.
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = 0; });
    rig.editExtension([](ProjectExtensionRecord& e) { e.excludedComparisonAssetIDs.clear(); });
    rig.store.navigation().select(group(0).id);  // the current group again: back to its first page
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs.size(), 5u);
}

// The choice mode ends on leaving only when an instant-return group was recorded along with it.
// That record is cleared at the same time.
TEST_F(Navigation, leavingAGroupEndsTheChoiceModeSwitchedOnForItAlone) {
    rig.store.navigation().select(group(2).id);
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    AppStoreTestAccess::setViewInstantReturnGroupID(rig.store.core(), group(2).id);
    rig.store.navigation().select(group(2).id);  // staying: the mode stays
    EXPECT_TRUE(rig.store.core().view().viewExplicitBatchMode);
    rig.store.navigation().select(group(4).id);
    EXPECT_FALSE(rig.store.core().view().viewExplicitBatchMode);
    EXPECT_FALSE(rig.store.core().view().viewInstantReturnGroupID);

    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);  // switched on by hand: no group to return from
    rig.store.navigation().select(group(0).id);
    EXPECT_TRUE(rig.store.core().view().viewExplicitBatchMode);
}

TEST_F(Navigation, selectingNothingOrAnUnknownGroupChangesNothing) {
    // Starts from a real selection, so that a select which wrongly cleared the view would be
    // noticed.
    rig.store.navigation().select(group(2).id);
    const ScreenViewState before = rig.store.core().view();
    rig.store.navigation().select(std::nullopt);
    rig.store.navigation().select(Uuid::random());
    EXPECT_EQ(rig.store.core().view(), before);
}

TEST_F(Navigation, stagedChoicesKeepTheGroupWithTheirText) {
    // The group is selected before anything is staged, because staged choices refuse the move to
    // another group.
    rig.store.navigation().select(group(0).id);
    stageDecision();
    const ScreenViewState before = rig.store.core().view();
    rig.store.navigation().select(group(2).id);
    EXPECT_EQ(rig.store.core().view(), before);
    EXPECT_EQ(rig.store.core().save().activity, ActionGuards::kStagedDecisionsText);
    rig.store.navigation().selectSidebarGroups({group(2).id});
    // The refused sidebar choice leaves the highlight on the group still shown, so the sidebar and
    // the page do not drift apart.
    EXPECT_EQ(rig.store.navigation().state().sidebarSelectedGroupIDs, std::set<Uuid>{group(0).id});
    // Emptied so that any text found after the next select must come from that select.
    rig.store.core().setActivity("");
    rig.store.navigation().select(group(0).id);  // the current group is never refused
    EXPECT_TRUE(rig.store.core().save().activity.empty());
}

// Being a single-shot group is decided by distinct shots and not by files: 花 holds two files but
// counts as 1.
TEST_F(Navigation, countsAndSingleShotGroups) {
    EXPECT_TRUE(rig.store.navigation().isSingletonGroup(group(1)));
    EXPECT_EQ(rig.store.navigation().reviewCounts(&group(1)).total, 1);
    EXPECT_FALSE(rig.store.navigation().isSingletonGroup(group(2)));
    ProjectRecord other = project();
    // Only the copy is changed. Group 1 then has two shots when judged against that copy, while
    // the open project still sees one.
    other.assets[6].shotID = Uuid::random();  // the pair split in a record not yet open
    EXPECT_FALSE(rig.store.navigation().isSingletonGroup(group(1), &other));
    EXPECT_TRUE(rig.store.navigation().isSingletonGroup(group(3), &other));
    // Copied before the project is removed, since group() refers into the project and would
    // dereference an empty optional afterwards.
    const GroupRecord lone = group(3);
    AppStoreTestAccess::setProject(rig.store, std::nullopt);
    EXPECT_EQ(rig.store.navigation().reviewCounts(), ShotReviewCounts{});
    EXPECT_TRUE(rig.store.navigation().isSingletonGroup(lone, &other));
    // With neither an open project nor a record passed in, the shots cannot be looked up and the
    // answer is false.
    EXPECT_FALSE(rig.store.navigation().isSingletonGroup(lone));
}

// The list leaves out single-shot groups by default, then applies the pending filter or the
// search. The selected group passes both even when it does not match.
TEST_F(Navigation, theSidebarFiltersByPendingAndBySearchButKeepsTheHighlightedGroup) {
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& g : rig.store.navigation().filteredGroups()) out.push_back(g.title);
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Beach", "森", "街"}));
    decideAll(ReviewState::keep, {7, 8});  // 森 decided
    rig.store.navigation().setOnlyPendingGroups(true);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Beach", "街"}));
    rig.store.navigation().select(group(2).id);
    // 森 has nothing pending, yet returns to the list once it is selected.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Beach", "森", "街"}));
    rig.store.navigation().setOnlyPendingGroups(false);
    rig.store.navigation().setGroupSearch("beach");
    // The lower-case search finds Beach regardless of case; 森 is here only because it is selected.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Beach", "森"}));
    rig.store.navigation().setGroupSearch("img_1010");  // a photo's name, in another letter case
    EXPECT_EQ(titles(), (std::vector<std::string>{"森", "街"}));
    rig.store.navigation().setShowingAutoKeptSingletonGroups(true);
    rig.store.navigation().setGroupSearch({});
    // The single-shot view swaps the list for the other kind of group. The selected 森 is not kept
    // here, as it holds two shots.
    EXPECT_EQ(titles(), (std::vector<std::string>{"花", "空"}));
}

TEST_F(Navigation, theHighlightFollowsTheInspectionBatchDuringInspection) {
    rig.store.navigation().select(group(0).id);
    EXPECT_EQ(rig.store.navigation().sidebarCurrentGroupID(), group(0).id);
    // This edits only the workflow, and still the highlight moves from group 0 to group 3: during
    // an inspection it is derived from the current batch and not from the selected group.
    inspectInTwoPages();  // on D's page
    EXPECT_EQ(rig.store.navigation().sidebarCurrentGroupID(), group(3).id);
    // The derived highlight does not write itself into the stored sidebar selection; this call
    // copies it over.
    rig.store.navigation().alignSidebarSelectionToCurrentGroup();
    EXPECT_EQ(rig.store.navigation().state().sidebarSelectedGroupIDs, std::set<Uuid>{group(3).id});
}

TEST_F(Navigation, nextPendingGroupWrapsRoundAndTriesTheCurrentPageLast) {
    // Every comparison page is decided but the first page of Beach and the last of 街.
    decideAll(ReviewState::keep, {3, 4, 7, 8});
    rig.store.navigation().select(group(4).id);
    // Reads group and photos together, so a right group on a wrong page still fails. A group must
    // be selected, since the optional is dereferenced.
    const auto shown = [&] {
        return WorkflowQueue::Page{*rig.store.core().view().selectedGroupID, rig.store.core().view().selectedAssetIDs};
    };
    // 街 comes last, so the search goes round to the start and finds the undecided first page of
    // Beach. The next call skips Beach's decided page {3, 4} and all of 森, and lands on 街 again.
    rig.store.navigation().nextPendingGroup();
    EXPECT_EQ(shown(), (WorkflowQueue::Page{group(0).id, assets({0, 1, 2})}));
    rig.store.navigation().nextPendingGroup();
    EXPECT_EQ(shown(), (WorkflowQueue::Page{group(4).id, assets({10, 11})}));
    // A rejected photo is as decided as a kept one, which leaves Beach's first page as the last
    // pending one.
    decideAll(ReviewState::reject, {10, 11});
    // Switched on so that the check below can see nextPendingGroup leave the single-shot view,
    // even though the page found is the current one.
    rig.store.navigation().setShowingAutoKeptSingletonGroups(true);
    rig.store.navigation().nextPendingGroup();  // only the current page is left
    EXPECT_EQ(shown(), (WorkflowQueue::Page{group(0).id, assets({0, 1, 2})}));
    EXPECT_FALSE(rig.store.navigation().state().showingAutoKeptSingletonGroups);
    decideAll(ReviewState::keep, {0, 1, 2});
    // Kept to show that the call which finds nothing pending writes only the status text and no
    // new view position.
    const std::optional<LocalViewResume> saved = rig.store.core().open().localResume;
    rig.store.navigation().nextPendingGroup();
    EXPECT_EQ(rig.store.core().save().activity, "すべての通常候補の判定が完了しました");
    EXPECT_EQ(shown(), (WorkflowQueue::Page{group(0).id, assets({0, 1, 2})}));  // no page is shown
    EXPECT_EQ(rig.store.core().open().localResume, saved);
}

TEST_F(Navigation, nextPendingGroupWithoutComparisonGroupsSaysWhatIsLeft) {
    ProjectRecord singles = project();
    // Keeps only 花 and 空, both single-shot groups; these are the 2 that the message counts.
    singles.groups = {singles.groups[1], singles.groups[3]};
    AppStoreTestAccess::setProject(rig.store, singles);
    rig.store.navigation().nextPendingGroup();
    EXPECT_EQ(rig.store.core().save().activity, "通常の比較候補は完了です。単独ショットはブレ・ピンぼけ確認に 2 件あります");
    // With no groups at all there is nothing to check either, so a different message is expected.
    singles.groups.clear();
    AppStoreTestAccess::setProject(rig.store, singles);
    rig.store.navigation().nextPendingGroup();
    EXPECT_EQ(rig.store.core().save().activity, "選別する候補がありません");
}

TEST_F(Navigation, movingInTheSingleShotViewStopsAtBothEnds) {
    rig.store.navigation().showAutomaticSingletonGroups();
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(1).id);
    // Already on the first single-shot group: moving back stays there and does not wrap round to
    // 空.
    rig.store.navigation().moveGroup(-1);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(1).id);
    // Steps over 森, group 2, because in this view only single-shot groups count as neighbours.
    rig.store.navigation().moveGroup(+1);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(3).id);
    // The page is emptied to make the move past the end visible. The group stays the same, but its
    // page {9} is put back.
    rig.store.core().setSelectedAssetIDs({});
    rig.store.navigation().moveGroup(+1);  // the last one again, its page reset
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(3).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, assets({9}));
    rig.store.navigation().showDecisionGroups();  // leaves for the first comparison group with pending shots
    EXPECT_FALSE(rig.store.navigation().state().showingAutoKeptSingletonGroups);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
}

// No group is selected by the test itself: the first move starts from the page that opening the
// project showed, Beach's {0, 1, 2}.
TEST_F(Navigation, movingOutsideTheSingleShotViewStepsPagesOrBatches) {
    rig.store.navigation().moveGroup(+1);  // the first group's second page
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, assets({3, 4}));
    inspectInTwoPages();
    // The same call now steps through the inspection's batches, from the second to the first. The
    // comparison page behind it stays at {3, 4}.
    rig.store.navigation().moveGroup(-1);
    EXPECT_EQ(session().currentBatchID, session().batches[0].id) << "the inspection's page before";
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, assets({3, 4}));
}

TEST_F(Navigation, sidebarSelectionOfOneGroupSelectsItAndOfSeveralOnlyMarksThem) {
    // The unknown ID is dropped before the IDs are counted. One real group remains, so this is
    // treated as a selection of that group.
    rig.store.navigation().selectSidebarGroups({group(2).id, Uuid::random()});
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(2).id);
    // Two known groups are only marked in the sidebar; the view stays on 森, which is not even
    // among them.
    rig.store.navigation().selectSidebarGroups({group(0).id, group(4).id});
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(2).id);
    EXPECT_EQ(rig.store.navigation().state().sidebarSelectedGroupIDs, (std::set<Uuid>{group(0).id, group(4).id}));
    inspectInTwoPages();
    // The helper starts on the batch of 空. Stepping back first makes sure that choosing 空 below
    // really has to change the batch.
    rig.store.navigation().moveGroup(-1);  // on B's page
    rig.store.navigation().selectSidebarGroups({group(3).id});
    // The comparison view behind the inspection does not follow the sidebar choice.
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(2).id);
    EXPECT_EQ(session().currentBatchID, session().batches[1].id) << "the inspection shows the group's shot";
    EXPECT_EQ(session().selectedShotID, project().assets[9].shotID);
}

TEST_F(Navigation, theOverviewOrderIsWrittenToTheDefaultsAtOnce) {
    rig.store.navigation().setOverviewSortOrder(OverviewSortOrder::group);
    EXPECT_EQ(rig.store.navigation().state().overviewSortOrder, OverviewSortOrder::group);
    // The stored value is the order's own raw text, so changing that text would make values
    // already saved unreadable.
    const auto stored = rig.persistence.defaults->value("Selvarin.overviewSortOrder");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->ifString());
    EXPECT_EQ(*stored->ifString(), "候補グループ順");
    EXPECT_EQ(overviewSortOrderFromRawText("ファイル名順"), OverviewSortOrder::filename);
    // The raw text must match as a whole; a beginning such as ファイル名 yields no order.
    EXPECT_FALSE(overviewSortOrderFromRawText("ファイル名"));
}

// --- Opening a photo of the overview board ----------------------------------

OverviewBoardEntry entryFor(const ProjectRecord& project, std::size_t asset, std::size_t group, bool single = false) {
    // The IDs and the path are taken from the record, so the entry agrees with it until a test
    // changes a field. The caller passes single itself; it is not worked out from the group.
    OverviewBoardEntry entry;
    entry.assetID = project.assets[asset].id;
    entry.shotID = project.assets[asset].shotID;
    entry.groupID = project.groups[group].id;
    entry.currentRelativePath = project.assets[asset].currentRelativePath;
    entry.isSinglePhoto = single;
    return entry;
}

// The photo joins the group's first page instead of opening the page {3, 4} that already holds it.
// That page is at its limit of three, so photo 2 gives way: {0, 1, 2} becomes {0, 1, 4}.
TEST_F(Navigation, anOverviewPhotoOffTheFullPageReplacesItsLastPhotoAndBecomesActive) {
    rig.store.navigation().setShowingOverviewBoard(true);
    rig.store.navigation().openOverviewEntry(entryFor(project(), 4, 0));  // the fifth shot of A; pages hold three
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, assets({0, 1, 4}));
    ASSERT_TRUE(rig.store.core().open().localResume);  // the page as changed is this computer's view position
    EXPECT_EQ(rig.store.core().open().localResume->visibleAssetIDs, assets({0, 1, 4}));
    EXPECT_EQ(rig.store.core().view().viewActiveAssetID, project().assets[4].id);
    EXPECT_FALSE(rig.store.navigation().state().showingOverviewBoard);
}

TEST_F(Navigation, anOverviewPhotoIsAppendedToAPageWithRoomAndAPhotoOnThePageOnlyBecomesActive) {
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = 0; });
    // The exclusion leaves the page as {0, 1, 3, 4}. Opening the excluded photo still shows it, at
    // the end and out of project order, because policy 0 sets no limit that would push another
    // photo out.
    rig.editExtension([&](ProjectExtensionRecord& e) { e.excludedComparisonAssetIDs = {project().assets[2].id}; });
    rig.store.navigation().openOverviewEntry(entryFor(project(), 2, 0));
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, assets({0, 1, 3, 4, 2}));
    EXPECT_EQ(rig.store.core().view().viewActiveAssetID, project().assets[2].id);

    rig.store.navigation().openOverviewEntry(entryFor(project(), 7, 2));  // the first shot of C, on its first page
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(2).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, assets({7, 8}));  // the page as it was
    EXPECT_EQ(rig.store.core().view().viewActiveAssetID, project().assets[7].id);
}

TEST_F(Navigation, aSinglePhotoOverviewEntryOpensItsShotInTheSingleShotSession) {
    rig.store.navigation().select(group(0).id);
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    rig.store.navigation().setShowingOverviewBoard(true);
    // The last argument is what sends this entry to the inspection instead of a comparison page.
    rig.store.navigation().openOverviewEntry(entryFor(project(), 9, 3, true));
    ASSERT_TRUE(rig.store.core().workflow().singletonReview) << "the single-shot session started";
    EXPECT_EQ(session().selectedShotID, project().assets[9].shotID) << "on the entry's shot";
    // The entry belongs to group 3, but the comparison view keeps the group it had.
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0).id);
    EXPECT_FALSE(rig.store.navigation().state().showingOverviewBoard);
}

struct StaleEntryCase {
    // Becomes part of the test's name, so within one table it must be unique and made of
    // characters GoogleTest accepts there.
    std::string name;
    friend void PrintTo(const StaleEntryCase& c, std::ostream* os) { *os << c.name; }
    // Spoils one field of an entry that is otherwise valid. The record is passed in for cases that
    // need an ID which exists but belongs elsewhere.
    std::function<void(OverviewBoardEntry&, const ProjectRecord&)> damage;
};

// Navigation already derives from ::testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class StaleOverviewEntry : public Navigation, public ::testing::WithParamInterface<StaleEntryCase> {};

TEST_P(StaleOverviewEntry, changesNothingAndLeavesTheBoardOpen) {
    // Starts on 森 while the entry points into Beach, so an entry opened by mistake would change
    // both the group and the page.
    rig.store.navigation().select(group(2).id);
    rig.store.navigation().setShowingOverviewBoard(true);
    const ScreenViewState before = rig.store.core().view();
    const std::optional<LocalViewResume> saved = rig.store.core().open().localResume;
    OverviewBoardEntry entry = entryFor(project(), 4, 0);
    GetParam().damage(entry, project());
    rig.store.navigation().openOverviewEntry(entry);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, before.selectedGroupID);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, before.selectedAssetIDs);
    EXPECT_TRUE(rig.store.navigation().state().showingOverviewBoard);
    EXPECT_EQ(rig.store.core().open().localResume, saved);
}

// Each case breaks one link between the entry and the project: the path, the photo, the shot, the
// group, or the photo's place in its group. The last matters because group 2 does exist; it just
// does not contain photo 4, so looking up each ID alone would not catch it.
INSTANTIATE_TEST_SUITE_P(
    Navigation, StaleOverviewEntry,
    ::testing::Values(
        StaleEntryCase{"photoMoved", [](OverviewBoardEntry& e, const ProjectRecord&) { e.currentRelativePath += ".moved"; }},
        StaleEntryCase{"photoGone", [](OverviewBoardEntry& e, const ProjectRecord&) { e.assetID = Uuid::random(); }},
        StaleEntryCase{"otherShot", [](OverviewBoardEntry& e, const ProjectRecord& p) { e.shotID = p.assets[0].shotID; }},
        StaleEntryCase{"groupGone", [](OverviewBoardEntry& e, const ProjectRecord&) { e.groupID = Uuid::random(); }},
        StaleEntryCase{"photoLeftTheGroup",
                       [](OverviewBoardEntry& e, const ProjectRecord& p) { e.groupID = p.groups[2].id; }}),
    [](const auto& info) { return info.param.name; });

struct OverviewRefusalCase {
    std::string name;
    friend void PrintTo(const OverviewRefusalCase& c, std::ostream* os) { *os << c.name; }
    // The rig is handed over as an argument because it is a protected member of the fixture, out
    // of reach of the lambdas in the table.
    std::function<void(Navigation&, testing::StoreRig&)> arrange;
};

class OverviewNavigationRefused : public Navigation, public ::testing::WithParamInterface<OverviewRefusalCase> {
public:
    // Makes the protected stageDecision callable from the table.
    void stage() { stageDecision(); }
};

TEST_P(OverviewNavigationRefused, whileNavigationIsNotAllowed) {
    rig.store.navigation().select(group(2).id);
    rig.store.navigation().setShowingOverviewBoard(true);
    const OverviewBoardEntry entry = entryFor(project(), 4, 0);
    // Copied before arrange runs: one case removes the project, and group(0) could not be read
    // after that.
    const platform::Uuid target = group(0).id;
    // Shows that navigation was allowed just before, so the refusal below is due to the arranged
    // condition alone.
    EXPECT_TRUE(rig.store.navigation().canNavigateFromReviewOverview());
    GetParam().arrange(*this, rig);
    EXPECT_FALSE(rig.store.navigation().canNavigateFromReviewOverview());
    rig.store.navigation().openOverviewEntry(entry);
    // Compared with the target and not with the earlier selection, so the check holds whatever
    // arrange itself did to the view.
    EXPECT_NE(rig.store.core().view().selectedGroupID, target);
    EXPECT_TRUE(rig.store.navigation().state().showingOverviewBoard);
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, OverviewNavigationRefused,
    ::testing::Values(
        OverviewRefusalCase{"stagedDecisions", [](Navigation& n, testing::StoreRig&) {
                                // The cast holds because this table is run only by
                                // OverviewNavigationRefused, so the object really is of that type.
                                static_cast<OverviewNavigationRefused&>(n).stage();
                            }},
        OverviewRefusalCase{"fileOperation", [](Navigation&,
                                                testing::StoreRig& rig) { rig.store.core().setStorageBusy(true); }},
        OverviewRefusalCase{"inspectionOpen",
                            [](Navigation&, testing::StoreRig& rig) {
                                // The flag alone, without an inspection session, is enough to
                                // refuse.
                                rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
                            }},
        OverviewRefusalCase{"faceReviewBusy", [](Navigation&, testing::StoreRig& rig) { rig.hooks.faceReviewBusy = true; }},
        OverviewRefusalCase{"noProject",
                            [](Navigation&, testing::StoreRig& rig) { AppStoreTestAccess::setProject(rig.store, std::nullopt); }}),
    [](const auto& info) { return info.param.name; });

// --- Guards -------------------------------------------------------------------

struct GuardCase {
    std::string name;
    friend void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
    // The set of guards one action asks for. The same condition can stop one action and let
    // another through, so a case always names its set.
    ActionGuards guards;
    std::function<void(Navigation&, testing::StoreRig&)> arrange;
    // Empty when the action should pass.
    std::optional<ActionGuard> fired;
    std::string text;  // what the status line reads afterwards
};

class ActionGuardTable : public Navigation, public ::testing::WithParamInterface<GuardCase> {};

// Asking which guard fires and asking whether the action passes must agree for each case. Of the
// guards tried here, only the one for staged choices replaces the status text; the others stop the
// action silently.
TEST_P(ActionGuardTable, firesTheFirstGuardThatAppliesAndLeavesOnlyTheStagedText) {
    const GuardCase& c = GetParam();
    rig.store.navigation().select(group(0).id);
    // A known text, so that a silent refusal can be told apart from one that writes.
    rig.store.core().setActivity("前の表示");
    c.arrange(*this, rig);
    // Taken after arrange, which may change the view itself; only the two guard calls are under
    // test.
    const ScreenViewState before = rig.store.core().view();
    EXPECT_EQ(rig.store.navigation().firingActionGuard(c.guards), c.fired);
    EXPECT_EQ(rig.store.navigation().passesActionGuards(c.guards), !c.fired.has_value());
    EXPECT_EQ(rig.store.core().save().activity, c.text);
    EXPECT_EQ(rig.store.core().view(), before);
}

// Stages a rejection where the fixture's stageDecision stages a keep, so either kind is shown to
// block. The unnamed parameter is there to match the signature of arrange.
void stage(Navigation&, testing::StoreRig& rig) {
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    AppStoreTestAccess::setViewPendingRejectIDs(rig.store.core(), {rig.store.core().project()->assets[0].id});
}
// The guard that fires is the same as with stage alone; the unconfirmed save, noted for the open
// project, only changes the text shown.
void stageUnconfirmed(Navigation& test, testing::StoreRig& rig) {
    stage(test, rig);
    rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                         rig.store.core().project()->projectID);
}

// Several conditions appear twice with different sets to pin down which action checks what. An
// open inspection stops restartSelection but not setReview, and a finished comparison stops
// fastChoice but not setReview.
INSTANTIATE_TEST_SUITE_P(
    EveryGuard, ActionGuardTable,
    ::testing::Values(
        GuardCase{"stagedChoicesWithAConfirmedSave", ActionGuards::setReview(), stage, ActionGuard::stagedDecisions,
                  ActionGuards::kStagedDecisionsText},
        GuardCase{"stagedChoicesWithAnUnconfirmedSave", ActionGuards::stagedOnly(), stageUnconfirmed,
                  ActionGuard::stagedDecisions, ActionGuards::kStagedDecisionsUnconfirmedText},
        GuardCase{"explicitModeWithNothingStagedPasses", ActionGuards::fastChoice(),
                  [](Navigation&, testing::StoreRig& rig) { AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true); },
                  std::nullopt, "前の表示"},
        GuardCase{"anUnconfirmedSaveAloneIsLeftToTheCommitPath", ActionGuards::finishCurrentGroup(),
                  [](Navigation&, testing::StoreRig& rig) {
                      // Nothing is staged here, so no guard fires and the text stays, although a
                      // save is unconfirmed.
                      rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                                    rig.store.core().project()->projectID);
                  },
                  std::nullopt, "前の表示"},
        GuardCase{"inspectionOpen", ActionGuards::restartSelection(),
                  [](Navigation&, testing::StoreRig& rig) { rig.editWorkflow([&](FocusWorkflowRecord& w) { w.singletonReview = true; }); },
                  ActionGuard::inspectionOpen, "前の表示"},
        GuardCase{"inspectionOpenIsNotADecisionGuard", ActionGuards::setReview(),
                  [](Navigation&, testing::StoreRig& rig) { rig.editWorkflow([&](FocusWorkflowRecord& w) { w.singletonReview = true; }); },
                  std::nullopt, "前の表示"},
        GuardCase{"comparisonFinishedStopsFastChoice", ActionGuards::fastChoice(),
                  [](Navigation&, testing::StoreRig& rig) { rig.store.navigation().setComparisonFinished(true); },
                  ActionGuard::comparisonFinished, "前の表示"},
        GuardCase{"comparisonFinishedLetsADecisionThrough", ActionGuards::setReview(),
                  [](Navigation&, testing::StoreRig& rig) { rig.store.navigation().setComparisonFinished(true); },
                  std::nullopt, "前の表示"},
        GuardCase{"fileOperationRunning", ActionGuards::setReview(),
                  [](Navigation&, testing::StoreRig& rig) { rig.store.core().setStorageBusy(true); },
                  ActionGuard::fileOperation, "前の表示"},
        GuardCase{"finishCheckShowing", ActionGuards::fastChoice(),
                  [](Navigation&, testing::StoreRig& rig) { rig.store.navigation().setShowingFinishCheck(true); },
                  ActionGuard::finishCheck, "前の表示"},
        GuardCase{"noCurrentGroup", ActionGuards::finishCurrentGroup(),
                  [](Navigation&, testing::StoreRig& rig) { rig.store.core().setSelectedGroupID(Uuid::random()); },
                  ActionGuard::noCurrentGroup, "前の表示"},
        GuardCase{"noCurrentGroupIsNotARestartGuard", ActionGuards::restartSelection(),
                  [](Navigation&, testing::StoreRig& rig) { rig.store.core().setSelectedGroupID(std::nullopt); },
                  std::nullopt, "前の表示"},
        GuardCase{"theStagedGuardComesBeforeTheBusyOnes", ActionGuards::finishCurrentGroup(),
                  [](Navigation& test, testing::StoreRig& rig) {
                      // The busy flag is set first and the choice staged second, yet the staged
                      // guard is reported: precedence comes from the guards' own order, not from
                      // which condition arose first.
                      rig.store.core().setStorageBusy(true);
                      stage(test, rig);
                  },
                  ActionGuard::stagedDecisions, ActionGuards::kStagedDecisionsText},
        GuardCase{"theSampleShootIsNotRefused", ActionGuards::fastChoice(),
                  [](Navigation&, testing::StoreRig& rig) {
                      AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(rig.resources / "SampleData"));
                      // Confirms that the arranged folder really counts as the sample; otherwise
                      // the case would pass without testing anything. A failure here returns from
                      // the lambda only, and the test goes on.
                      ASSERT_TRUE(rig.store.core().isBundledSample());
                  },
                  std::nullopt,
                  "前の表示"}),
    [](const auto& info) { return info.param.name; });

// Without a project no current group can be found either, so the result shows that the missing
// project is reported first.
TEST_F(Navigation, noProjectFiresBeforeNoCurrentGroup) {
    AppStoreTestAccess::setProject(rig.store, std::nullopt);
    EXPECT_EQ(rig.store.navigation().firingActionGuard(ActionGuards::fastChoice()), ActionGuard::noProject);
}

}  // namespace
}  // namespace selvarin
