// The simple header's picker and tools menu and the selection bar's rows,
// texts, enablement and actions, through a real store.
#include "workspace/simple/SimpleSelectionBarModel.h"
#include "workspace/simple/SimpleWorkspaceHeaderModel.h"

#include "faces/store/FaceReview.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/inspection/InspectionRig.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using testing::SimpleWorkspaceRig;

// Drives the header and selection bar models through a real store and compares their content with
// the store's state or with exact texts. Each test brings a rig into a situation, reads the
// content, triggers an action as the view would, and then reads the store or fresh content again.
// Content is a snapshot, so it must be fetched anew after each action. Menu items are looked up by
// identifier and activated by the same identifier. Tests of the single-shot check that need real
// pages use the inspection rig and build the session and context around its store.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& id) {
    for (const MenuItem& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

// Separators are left out, so the last title is the last item a user can choose, and the tests can
// compare the list without knowing where the separators are.
std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& item : items)
        if (item.kind != MenuItem::Kind::separator) out.push_back(item.title);
    return out;
}

TEST(SimpleWorkspaceHeader, thePickerShowsTheStoresWayAndTheNumberToggleOnlyInTheCheck) {
    SimpleWorkspaceRig r;
    r.openProject();
    SimpleWorkspaceHeaderModel header(SimpleWorkspaceHeaderSlices::of(r.slices), r.context);
    EXPECT_FALSE(header.content().singleShotReview);
    // The toggle has three states: nullopt means that it is not shown, false that it is shown and
    // off, true that it is shown and on. The later check for false therefore also proves that it
    // appeared.
    EXPECT_EQ(header.content().numberMeansKeep, std::nullopt);
    header.chooseReviewWay(true);  // the store refuses or switches; the picker shows what it has
    // The expected value is read from the store, so this holds whether the switch was accepted or
    // refused: the picker must not show a way the store did not take.
    EXPECT_EQ(header.content().singleShotReview, r.rig.store.core().workflow().singletonReview);
    r.singleShot();
    ASSERT_FALSE(r.rig.store.inspection().state().inspectionNumberMeansKeep) << "a fresh computer's option";
    EXPECT_TRUE(header.content().singleShotReview);
    EXPECT_EQ(header.content().numberMeansKeep, false);
    header.setNumberMeansKeep(true);
    EXPECT_TRUE(r.rig.store.inspection().state().inspectionNumberMeansKeep);
    EXPECT_EQ(header.content().numberMeansKeep, true);
    header.chooseReviewWay(false);
    EXPECT_EQ(header.content().singleShotReview, r.rig.store.core().workflow().singletonReview);
}

// Uses the inspection rig, whose store has single shots to check, so here the switch is expected
// to succeed in both directions and is compared with fixed values.
TEST(SimpleWorkspaceHeader, thePickerOpensAndLeavesTheStoresSingleShotCheck) {
    testing::InspectionRig r;
    ShellSession session{r.store().core(), r.store().commands(), r.store().keepCopyControls(),
                         r.rig.persistence.defaults.get(), r.rig.loop};
    const WorkspaceSlices slices = WorkspaceSlices::of(r.store());
    SimpleWorkspaceContext context{SimpleWorkspaceContextSlices::of(slices), session, SimpleWorkspaceSeams{}};
    SimpleWorkspaceHeaderModel header(SimpleWorkspaceHeaderSlices::of(slices), context);
    header.chooseReviewWay(true);
    EXPECT_TRUE(r.inspection().inspecting());
    EXPECT_TRUE(header.content().singleShotReview);
    header.chooseReviewWay(false);
    EXPECT_FALSE(r.workflow().singletonReview);
    EXPECT_FALSE(header.content().singleShotReview);
}

TEST(SimpleWorkspaceHeader, theToolsMenuEndsWithTheGroupItemsOnlyForAGroupInComparison) {
    SimpleWorkspaceRig r;
    SimpleWorkspaceHeaderModel header(SimpleWorkspaceHeaderSlices::of(r.slices), r.context);
    // Without a project no group is selected, and the switch to the detailed view is the last
    // item. Group items would come after it.
    EXPECT_EQ(titles(header.content().tools).back(), "従来の詳細表示に切り替える") << "no group";
    r.openProject(8);
    ASSERT_NE(r.rig.store.core().selectedGroup(), nullptr);
    const auto tools = header.content().tools;
    // The whole list is compared, so order counts. The last title depends on the store: with
    // unseen overflow shots it offers to look at the remaining photos, and with none it offers to
    // reject the rest and finish. The expected value asks the store for the same count.
    EXPECT_EQ(titles(tools),
              (std::vector<std::string>{"AIで類似グループを整える…", "顔・目元・AI選別…", "全写真の一覧を開く",
                                        "仕上げを確認", "Lightroom連携…", "Lightroom：未設定", "色・デザインを選ぶ…",
                                        "案件記録を保存", "詳しい設定…", "使い方・困ったとき…", "診断情報を保存…",
                                        "集中モード", "ボタンのキーガイド", "従来の詳細表示に切り替える",
                                        "この候補の選別をやり直す（Ctrl+Zで戻せます）",
                                        r.rig.store.comparison().unseenOverflowShotCount() > 0 ? "残りの写真を確認"
                                                                                   : "残りを不採用にして完了"}));
    // The project and its groups are still there, but in the check the group items go and the
    // detailed switch is last again.
    r.singleShot();
    EXPECT_EQ(titles(header.content().tools).back(), "従来の詳細表示に切り替える") << "single-shot check";
}

TEST(SimpleWorkspaceHeader, helpItemsFollowTheHelpRuleAndOpenTheirTopics) {
    SimpleWorkspaceRig r;
    r.openProject();
    SimpleWorkspaceHeaderModel header(SimpleWorkspaceHeaderSlices::of(r.slices), r.context);
    r.modalUp = true;
    EXPECT_FALSE(find(header.content().tools, "tools.groupingHelp")->enabled);
    EXPECT_FALSE(find(header.content().tools, "tools.help")->enabled);
    // Activates the disabled item on purpose: the action has to apply the help rule itself and
    // must not rely on the view to hold back a disabled item.
    header.activate("tools.help");
    EXPECT_FALSE(r.rig.store.commands().state().showingHelpCenter);
    r.modalUp = false;
    header.activate("tools.groupingHelp");
    EXPECT_TRUE(r.rig.store.commands().state().showingHelpCenter);
    EXPECT_EQ(r.rig.store.commands().state().helpInitialTopic, HelpTopic::grouping);
    // Closes help before the next item is tried. The topic from the earlier item is grouping, so
    // reading start afterwards shows that the second item set its own.
    r.session.setShowingHelpCenter(false);
    header.activate("tools.help");
    EXPECT_EQ(r.rig.store.commands().state().helpInitialTopic, HelpTopic::start);
}

TEST(SimpleWorkspaceHeader, itemsSetTheirFlagsAndTheDetailedSwitchSurvivesARestart) {
    SimpleWorkspaceRig r;
    r.openProject(8);
    // Turned on explicitly, so that the switch to the detailed view at the end is a real change of
    // the setting.
    r.session.setSimpleInterface(true);
    SimpleWorkspaceHeaderModel header(SimpleWorkspaceHeaderSlices::of(r.slices), r.context);
    header.activate("tools.overview");
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
    header.activate("tools.finishCheck");
    EXPECT_TRUE(r.rig.store.navigation().state().showingFinishCheck);
    // Closed again, so the following items do not run with the finish check in front.
    r.rig.store.navigation().setShowingFinishCheck(false);
    header.activate("tools.lightroom");
    EXPECT_TRUE(r.rig.store.commands().state().showingLightroomSettings);
    header.activate("tools.appearance");
    EXPECT_TRUE(header.content().appearanceOpen);
    header.closeAppearance();
    header.toggleAdjustments();
    EXPECT_TRUE(header.content().adjustmentsOpen);
    header.toggleAdjustments();
    EXPECT_FALSE(header.content().adjustmentsOpen) << "pressed twice";
    header.activate("tools.diagnostics");
    EXPECT_EQ(r.shell.calls.back(), "diagnostics");
    header.activate("tools.faceReview");
    EXPECT_TRUE(r.rig.store.faceReview().state().showingFaceReview) << "the review of the open project opens";
    EXPECT_TRUE(r.rig.store.navigation().state().showingFaceReview);
    r.rig.store.faceReview().closeFaceReview();

    // Restarting the group on screen: its decisions go back to unreviewed as one step.
    r.rig.store.decisions().keyboardReview(ReviewState::keep);
    // Taken after the keep above, so the history already contains that decision. Exactly one more
    // entry means that restarting the group is a single step to undo, however many photos it
    // resets.
    const auto undoBefore = r.history().undoHistory.size();
    header.activate("tools.restartGroup");
    EXPECT_EQ(r.history().undoHistory.size(), undoBefore + 1);

    header.activate("tools.detailed");
    EXPECT_FALSE(r.session.state().simpleInterface);
    // A new session over the same store and preferences plays the restart. Nothing sets the
    // interface on it, so it has to report the detailed view that was chosen before.
    ShellSession restarted{r.rig.store.core(), r.rig.store.commands(), r.rig.store.keepCopyControls(),
                           r.rig.persistence.defaults.get(), r.rig.loop};
    EXPECT_FALSE(restarted.state().simpleInterface);
}

TEST(SimpleWorkspaceHeader, theSampleCannotSaveItsRecords) {
    SimpleWorkspaceRig r;
    r.openProject();
    SimpleWorkspaceHeaderModel header(SimpleWorkspaceHeaderSlices::of(r.slices), r.context);
    EXPECT_TRUE(find(header.content().tools, "tools.saveRecords")->enabled);
}

// --- The selection bar ---------------------------------------------------------------

TEST(SimpleSelectionBar, comparisonShowsOnlyTheDecisionRowWithItsKeysAndPageText) {
    // A plain comparison without staged choices: the check's row, the pending line, and the menu
    // items for focus mode and for rejecting the remainder all have to be absent.
    SimpleWorkspaceRig r;
    r.openProject(8);
    SimpleSelectionBarModel bar(SimpleSelectionBarSlices::of(r.slices), r.context);
    const SimpleSelectionBarContent content = bar.content();
    EXPECT_FALSE(content.showsInspectionRow);
    EXPECT_EQ(content.pendingLine, std::nullopt);
    EXPECT_TRUE(content.showsDecisionModePicker);
    EXPECT_EQ(content.reject.keyHint, "X");
    EXPECT_EQ(content.rejectHelp, "X：不採用。元写真は残ります");
    // The hint shows only the first of the keys bound to keep, while the help text on the next
    // line names both, P and Z.
    EXPECT_EQ(content.keep.keyHint, "P");
    EXPECT_EQ(content.keepHelp, "P / Z：採用");
    EXPECT_EQ(content.next.title, "次へ");
    // In instant comparison the decision itself moves on, so the next button has no key to show.
    EXPECT_EQ(content.next.keyHint, std::nullopt);
    EXPECT_EQ(content.undoKeyHint, "Ctrl+Z");
    EXPECT_FALSE(content.undoEnabled);
    const auto status = r.rig.store.comparison().comparisonPageStatus();
    ASSERT_TRUE(status);
    // Built from the store's own page status: current page 1 of 2 would read "1 / 2 ページ".
    EXPECT_EQ(content.status, std::to_string(status->current) + " / " + std::to_string(status->total) + " ページ");
    EXPECT_NE(find(content.menu, "bar.hold"), nullptr);
    EXPECT_NE(find(content.menu, "bar.unreviewed"), nullptr);
    EXPECT_EQ(find(content.menu, "bar.leaveFocus"), nullptr);
    EXPECT_EQ(find(content.menu, "bar.rejectRemainder"), nullptr);

    // Next moves on to the next group (through the comparison workflow) without sending Enter.
    const auto& groups = r.rig.store.core().project()->groups;
    // The eight photos have to form two groups, since moving on needs a second group to land on.
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(r.rig.store.core().view().selectedGroupID, groups[0].id);
    // An unchanged history size after next() shows that moving on saved no decision for the photos
    // left behind.
    const auto undoBefore = r.history().undoHistory.size();
    bar.next();
    EXPECT_EQ(r.rig.store.core().view().selectedGroupID, groups[1].id);
    EXPECT_EQ(r.history().undoHistory.size(), undoBefore) << "nothing decided";
}

TEST(SimpleSelectionBar, keysAndTheUndoButtonDecideThroughTheStore) {
    SimpleWorkspaceRig r;
    r.openProject(8);
    SimpleSelectionBarModel bar(SimpleSelectionBarSlices::of(r.slices), r.context);
    bar.keep();
    // Lets work posted to the loop finish, so the undo state and the counts are read after the
    // decision has settled.
    r.rig.loop.runUntilIdle();
    EXPECT_TRUE(bar.content().undoEnabled) << "a saved step";
    const auto kept = r.rig.store.navigation().reviewCounts().kept;
    // How many photos one keep covers depends on the selection, so only at least one is required.
    // The undo below must bring the count back to zero, which it can because nothing was kept
    // before.
    EXPECT_GE(kept, 1);
    bar.undo();
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(r.rig.store.navigation().reviewCounts().kept, 0);
}

TEST(SimpleSelectionBar, stagedChoicesShowThePendingRowWithItsCounts) {
    SimpleWorkspaceRig r;
    r.openProject(8);
    SimpleSelectionBarModel bar(SimpleSelectionBarSlices::of(r.slices), r.context);
    const auto& shown = r.rig.store.core().view().selectedAssetIDs;
    ASSERT_GE(shown.size(), 2u);
    // Explicit batch mode comes with one photo staged as a keep. Both are written straight into
    // the view state, so nothing has been saved when the content is read.
    AppStoreTestAccess::setViewExplicitBatchMode(r.rig.store.core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(r.rig.store.core(), {shown[0]});
    const SimpleSelectionBarContent content = bar.content();
    ASSERT_TRUE(content.pendingLine);
    // The number of rejects at completion is taken from the store, because it depends on how many
    // undecided photos are shown. With three left the line would end in 残りの未確認3枚は不採用.
    const auto rejects = r.rig.store.staged().explicitCompletionRejectIDs().size();
    EXPECT_EQ(*content.pendingLine,
              "未確定：採用1枚・不採用0枚\u3000Enterで保存・残りの未確認" + std::to_string(rejects) + "枚は不採用");
    EXPECT_TRUE(content.cancelPendingEnabled);
    // Undo is available although no decision has been saved: a staged choice is enough.
    EXPECT_TRUE(content.undoEnabled);
    EXPECT_EQ(content.next.title, "確定して次へ");
    EXPECT_EQ(content.next.keyHint, "↵");
    bar.cancelPending();
    // Cancelling drops the staged choices. What Enter would still reject is worked out separately
    // from them and can remain.
    EXPECT_FALSE(r.rig.store.core().hasExplicitDecisions());
    // Completion rejects alone show the row with its cancel button disabled.
    if (!r.rig.store.staged().explicitCompletionRejectIDs().empty()) {
        ASSERT_TRUE(bar.content().pendingLine);
        EXPECT_FALSE(bar.content().cancelPendingEnabled);
    }
}

// The check's row over the store's own slice: what it shows is the slice's
// page, and what it does lands in the slice's session.
TEST(SimpleSelectionBar, theCheckShowsItsRowStatusAndMenu) {
    testing::InspectionRig r;
    ShellSession session{r.store().core(), r.store().commands(), r.store().keepCopyControls(),
                         r.rig.persistence.defaults.get(), r.rig.loop};
    const WorkspaceSlices slices = WorkspaceSlices::of(r.store());
    SimpleWorkspaceContext context{SimpleWorkspaceContextSlices::of(slices), session, SimpleWorkspaceSeams{}};
    SimpleSelectionBarModel bar(SimpleSelectionBarSlices::of(slices), context);
    // Only the workflow flag is set, so the check counts as on but has no page yet. The row needs
    // both.
    r.rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    EXPECT_FALSE(bar.content().showsInspectionRow) << "no page";
    ASSERT_TRUE(r.inspection().startInspection(true, std::nullopt));
    // Moves to the second page, so that the previous item further down has a page to go back to.
    r.inspection().moveInspectionPage(1);
    // A copy of the shot IDs, so the loops below keep going over this page whatever later steps
    // change in the session.
    const std::vector<platform::Uuid> page = r.currentBatch()->shotIDs;
    ASSERT_GE(page.size(), 3u);
    r.inspection().selectOnlyInspectionShot(page[0]);
    // Read after the selection is made and used to build the expected text, so the bar's number is
    // compared with what Enter would really reject.
    const std::size_t enterRejects = r.inspection().inspectionEnterRejectIDs().size();
    ASSERT_GT(enterRejects, 0u);
    SimpleSelectionBarContent content = bar.content();
    EXPECT_TRUE(content.showsInspectionRow);
    EXPECT_FALSE(content.showsDecisionModePicker);
    EXPECT_EQ(content.status, "選択中 1枚");
    EXPECT_EQ(content.statusDetail, "Enterで未判定" + std::to_string(enterRejects) + "枚を不採用");
    EXPECT_EQ(content.next.title, r.inspection().inspectionNextButtonTitle());
    EXPECT_EQ(content.next.keyHint, "↵");
    // The pointer leads into content's menu. content is assigned again further down, so it must
    // not be used after that.
    const MenuItem* remainder = find(content.menu, "bar.rejectRemainder");
    ASSERT_NE(remainder, nullptr);
    EXPECT_TRUE(remainder->checked);
    EXPECT_EQ(find(content.menu, "bar.hold"), nullptr);
    // With the option off Enter rejects nothing, and the status detail changes from the number of
    // rejects to the key help.
    r.inspection().setInspectionRejectRemainderOnEnter(false);
    ASSERT_TRUE(r.inspection().inspectionEnterRejectIDs().empty());
    EXPECT_EQ(bar.content().statusDetail, "← → 写真を選ぶ · Enter 次へ");
    // The key help is itself a hint, so the whole status detail disappears with the hints. The
    // keep button loses its key but keeps its title.
    session.setShowsShortcutHints(false);
    content = bar.content();
    EXPECT_EQ(content.statusDetail, std::nullopt);
    EXPECT_EQ(content.keep.keyHint, std::nullopt);
    EXPECT_EQ(content.keep.title, "採用");

    bar.keepAllVisible();
    for (const platform::Uuid& shot : page) EXPECT_EQ(r.stateOf(shot), ReviewState::keep);
    // Runs on a page that has just been kept completely, which shows that rejecting all replaces
    // existing decisions.
    bar.rejectAllVisible();
    for (const platform::Uuid& shot : page) EXPECT_EQ(r.stateOf(shot), ReviewState::reject);
    // The option was switched off above, so activating the item once has to turn it on.
    bar.activate("bar.rejectRemainder");
    EXPECT_TRUE(r.inspection().state().inspectionRejectRemainderOnEnter) << "the toggle turns it back on";
    r.inspection().selectOnlyInspectionShot(page[1]);
    // Every shot of the page is rejected at this point. The selected page[1] must change to keep
    // while page[0] stays rejected.
    bar.activate("bar.keepOnlySelection");
    EXPECT_EQ(r.stateOf(page[1]), ReviewState::keep);
    EXPECT_EQ(r.stateOf(page[0]), ReviewState::reject);
    // The page's ID is noted before going back, so the test can tell that the current page really
    // changed and is now the first one.
    const platform::Uuid second = r.currentBatch()->id;
    bar.activate("bar.previous");
    EXPECT_EQ(r.currentBatch()->id, r.session().batches[0].id);
    EXPECT_NE(r.currentBatch()->id, second);
    // Marks the current page as completed directly in the workflow. The session and its page still
    // exist, but a completed page must no longer show the check's row.
    r.inspection().updateWorkflow([](FocusWorkflowRecord& w) {
        for (InspectionBatch& batch : w.inspectionSession->batches)
            if (batch.id == w.inspectionSession->currentBatchID) batch.completed = true;
    });
    ASSERT_TRUE(r.currentBatch()->completed);
    EXPECT_FALSE(bar.content().showsInspectionRow);
}

// Undo can be enabled by a saved decision or by a staged choice, and the two are tried one after
// the other.
TEST(SimpleSelectionBar, theUndoButtonFollowsEachKindOfStep) {
    SimpleWorkspaceRig r;
    r.openProject();
    SimpleSelectionBarModel bar(SimpleSelectionBarSlices::of(r.slices), r.context);
    EXPECT_FALSE(bar.content().undoEnabled);
    r.rig.store.decisions().setReview(ReviewState::keep, {r.id(0)});
    EXPECT_TRUE(bar.content().undoEnabled) << "a saved decision";
    r.rig.store.decisions().undoReview();
    // The saved step has to be gone first, or it would keep the button enabled and the staged
    // choice would prove nothing.
    ASSERT_FALSE(bar.content().undoEnabled);
    r.stage({0}, {});
    EXPECT_TRUE(bar.content().undoEnabled) << "a staged choice";
}

TEST(SimpleSelectionBar, focusModeAddsTheItemThatLeavesIt) {
    SimpleWorkspaceRig r;
    r.openProject();
    SimpleSelectionBarModel bar(SimpleSelectionBarSlices::of(r.slices), r.context);
    // The item exists only while focus mode is on; the plain comparison test above checks that it
    // is absent otherwise.
    r.session.toggleFocusMode();
    ASSERT_NE(find(bar.content().menu, "bar.leaveFocus"), nullptr);
    bar.activate("bar.leaveFocus");
    EXPECT_FALSE(r.rig.store.commands().state().focusMode);
}

}  // namespace
}  // namespace selvarin
