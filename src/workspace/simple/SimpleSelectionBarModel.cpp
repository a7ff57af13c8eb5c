/*
 * Turns the store's state into one snapshot of the decision bar, and turns presses on the bar back
 * into store calls. content() keeps no cache, and undo() and activate() call it again, so a press
 * is judged by the state at that moment and not by the snapshot last drawn. The menu ids join the
 * two halves: content() issues them and activate() branches on the same strings, so both must
 * change together. Whether the single-shot check is in force, asked of the context, selects the
 * menu items, the status text and what next() and "bar.previous" do.
 */
#include "workspace/simple/SimpleSelectionBarModel.h"

#include "store/core/WorkflowQueue.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/shell/ShellSession.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

namespace selvarin {
namespace {

std::string count(std::size_t n) { return std::to_string(n); }

}  // namespace

SimpleSelectionBarContent SimpleSelectionBarModel::content() const {
    const SimpleSelectionBarSlices& store = store_;
    const InspectionReview& inspection = store_.inspection;
    const bool single = context_.singleShotReview();
    const bool hints = context_.showsShortcutHints();
    const bool explicitMode = store.core.view().viewExplicitBatchMode;
    SimpleSelectionBarContent content;

    if (single) {
        // In the single-shot check the row stays hidden both when no batch is open and when the
        // open one is completed.
        const auto batch = inspection.inspectionBatch();
        content.showsInspectionRow = batch && !batch->completed;
    }
    const bool staged = store.core.hasExplicitDecisions();
    const auto completionRejects = store.staged.explicitCompletionRejectIDs();
    // The row also appears with nothing staged, as long as completing would reject some photos.
    // With 2 pending keeps, 1 pending reject and 3 completion rejects it reads 採用2枚・不採用1枚, then
    // 残りの未確認3枚は不採用.
    if (staged || !completionRejects.empty()) {
        content.pendingLine = "未確定：採用" + count(store.core.view().viewPendingKeepIDs.size()) + "枚・不採用" +
                              count(store.core.view().viewPendingRejectIDs.size()) + "枚\u3000Enterで保存・残りの未確認" +
                              count(completionRejects.size()) + "枚は不採用";
        // Follows the test in cancelPending(), so the button is disabled when the row shows only
        // completion rejects.
        content.cancelPendingEnabled = staged;
    }

    content.undoKeyHint = shortcutKeyHint(std::string(SimpleSelectionBarContent::kUndoKey), hints);
    const auto& history = store.core.open().v12Record;
    // One source is enough: the record's undo history, the inspection's draft undo, staged
    // decisions or their draft undo. The record may be absent, so it is tested before its history
    // is read. undo() relies on this flag.
    content.undoEnabled = (history && !history->undoHistory.empty()) || !inspection.state().draftUndo.empty() || staged ||
                          !store.staged.state().explicitDraftUndo.empty();

    // The "操作" menu.
    auto& menu = content.menu;
    MenuItem hintsToggle = MenuItem::action("bar.keyGuide", ShortcutGuide::kToggleTitle);
    hintsToggle.kind = MenuItem::Kind::toggle;
    hintsToggle.checked = hints;
    menu.push_back(hintsToggle);
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::action("bar.previous", "前の候補へ"));
    menu.push_back(MenuItem::action("bar.nextPending", "次の未完了へ"));
    // Read once so that the page items and the status line below agree. An empty value means
    // neither is produced.
    const std::optional<ComparisonPageStatus> pageStatus = store.comparison.currentGroupCounts().pageStatus;
    if (single) {
        menu.push_back(MenuItem::separator());
        MenuItem remainder = MenuItem::action("bar.rejectRemainder", "Enterで残りの未判定を不採用");
        remainder.kind = MenuItem::Kind::toggle;
        // activate() sends the opposite of this value, so it must hold the store's current
        // setting.
        remainder.checked = inspection.state().inspectionRejectRemainderOnEnter;
        remainder.help = "採用が1枚以上あるとき、表示中の未判定だけを不採用にして進みます。"
                         "既存の採否・別ページは変更せず、保留があれば停止します。OFFなら1枚ずつ判定します";
        menu.push_back(remainder);
        menu.push_back(MenuItem::action("bar.keepOnlySelection", "選択した写真だけ採用（表示中の残りを不採用）"));
    } else {
        menu.push_back(MenuItem::separator());
        menu.push_back(MenuItem::action("bar.hold", "保留にする"));
        menu.push_back(MenuItem::action("bar.unreviewed", "未確認に戻す"));
        if (pageStatus) {
            menu.push_back(MenuItem::separator());
            // The status counts pages from 1, while pageButtonIndices() takes and returns indices
            // from 0. On page 3 of 5 it is given 2, and a returned index 2 becomes the id
            // "bar.page3" and the title "3 / 5 ページを表示".
            for (std::int64_t index : WorkflowQueue::pageButtonIndices(pageStatus->current - 1, pageStatus->total))
                menu.push_back(MenuItem::action("bar.page" + std::to_string(index + 1),
                                    std::to_string(index + 1) + " / " + std::to_string(pageStatus->total) +
                                        " ページを表示"));
        }
    }
    // The item exists only while focus mode is on, which lets activate() use a plain toggle to
    // leave it.
    if (store_.commands.state().focusMode) {
        menu.push_back(MenuItem::separator());
        menu.push_back(MenuItem::action("bar.leaveFocus", "集中モードを解除"));
    }

    content.showsDecisionModePicker = !single;
    if (single) {
        content.status = "選択中 " + count(inspection.inspectionDecisionTargets().size()) + "枚";
        // The second line is a key guide, so it stays unset when hints are off. With 4 photos that
        // Enter would reject it says Enterで未判定4枚を不採用; with none it falls back to the general keys.
        if (hints) {
            const auto enterRejects = inspection.inspectionEnterRejectIDs();
            content.statusDetail = enterRejects.empty() ? std::string("← → 写真を選ぶ · Enter 次へ")
                                                        : "Enterで未判定" + count(enterRejects.size()) + "枚を不採用";
        }
    } else if (pageStatus) {
        content.status = std::to_string(pageStatus->current) + " / " + std::to_string(pageStatus->total) + " ページ";
    }

    // Key labels and help texts come from the configured shortcuts, so a changed key shows here
    // without an edit. The shortcuts and the command token say "pick" where the review state says
    // "keep".
    const CullingShortcutConfiguration& keys = store.commands.cullingShortcuts();
    content.reject = GuidedControlLabel(reviewStateWord(ReviewState::reject), "xmark", firstKeyInCapitals(keys.reject), hints);
    content.rejectHelp = store.commands.cullingShortcutHint(CullingShortcutAction::reject) + "：" + std::string(reviewStateWord(ReviewState::reject)) + "。元写真は残ります";
    content.keep = GuidedControlLabel(reviewStateWord(ReviewState::keep), "checkmark", firstKeyInCapitals(keys.pick), hints);
    content.keepHelp = store.commands.cullingShortcutHint(CullingShortcutAction::pick) + "：" + std::string(reviewStateWord(ReviewState::keep));
    // The title follows the branches of next(): plain comparison only moves on, while explicit
    // batch mode confirms first and the single-shot check words its own title.
    const std::string nextTitle =
        single ? inspection.inspectionNextButtonTitle() : (explicitMode ? "確定して次へ" : "次へ");
    content.next = GuidedControlLabel(nextTitle, "chevron.right", nextDecisionKeyHint(store.core), hints);
    return content;
}

// Hands over all shots of the open batch in the first list and leaves the second empty. Without a
// batch nothing happens.
void SimpleSelectionBarModel::keepAllVisible() {
    const auto batch = store_.inspection.inspectionBatch();
    if (!batch) return;
    store_.inspection.applyInspectionDecisions({batch->shotIDs.begin(), batch->shotIDs.end()}, {},
                                              reviewStateWord(ReviewState::keep));
}

void SimpleSelectionBarModel::rejectAllVisible() { store_.inspection.rejectVisibleInspectionPage(); }
void SimpleSelectionBarModel::cancelPending() {
    if (store_.core.hasExplicitDecisions()) store_.staged.cancelExplicitDecisions();
}
// Builds the whole content to reuse its undo test, so the button and the action cannot follow
// different rules.
void SimpleSelectionBarModel::undo() {
    if (content().undoEnabled) store_.decisions.undoReview();
}
void SimpleSelectionBarModel::reject() { store_.commands.workflowCommand("reject"); }
void SimpleSelectionBarModel::keep() { store_.commands.workflowCommand("pick"); }

// Plain comparison has nothing to commit here and moves one group forward. The single-shot check
// and explicit batch mode send "enter" instead, so their decisions go through the command router.
void SimpleSelectionBarModel::next() {
    if (!context_.singleShotReview() && !store_.core.view().viewExplicitBatchMode) {
        store_.navigation.moveGroup(1);
    } else {
        store_.commands.workflowCommand("enter");
    }
}

void SimpleSelectionBarModel::activate(const std::string& id) {
    const SimpleSelectionBarContent now = content();
    const MenuItem* chosen = nullptr;
    // `chosen` points into `now.menu`, so `now` has to live until the end of the method.
    for (const MenuItem& entry : now.menu)
        if (entry.id == id) chosen = &entry;
    // An id missing from the current menu is ignored, for example "bar.hold" during the
    // single-shot check.
    if (!chosen || !chosen->enabled || chosen->kind == MenuItem::Kind::separator) return;
    const SimpleSelectionBarSlices& store = store_;
    const bool single = context_.singleShotReview();
    if (id == "bar.keyGuide") {
        context_.session().setShowsShortcutHints(!context_.session().state().showsShortcutHints);
    } else if (id == "bar.previous") {
        if (single) {
            store_.inspection.moveInspectionPage(-1);
        } else {
            store.navigation.moveGroup(-1);
        }
    } else if (id == "bar.nextPending") {
        store.navigation.nextPendingGroup();
    } else if (id == "bar.rejectRemainder") {
        store_.inspection.setInspectionRejectRemainderOnEnter(!chosen->checked);
    } else if (id == "bar.keepOnlySelection") {
        store_.inspection.keepOnlyInspectionSelection();
    } else if (id == "bar.hold") {
        store.commands.workflowCommand("hold");
    } else if (id == "bar.unreviewed") {
        store.commands.workflowCommand("unreviewed");
    } else if (id == "bar.leaveFocus") {
        context_.session().toggleFocusMode();
    } else if (id.rfind("bar.page", 0) == 0) {
        // "bar.page" is 8 characters long, so "bar.page3" yields 3, the page number counted from
        // 1. The menu lookup above lets through only ids that content() built, so the rest of the
        // string is a number.
        store.comparison.showComparisonPageNumber(std::stoll(id.substr(8)));
    }
}

}  // namespace selvarin
