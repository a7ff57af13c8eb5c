/*
 * Turns the store's state into the texts, button states and page lists shown around the
 * comparison, and passes clicks and slider moves back as store operations. The texts are built
 * afresh at each call, and whether the single-shot check is running (`singletonReview`) decides
 * which of them exist at all. The sliders share one pattern: a "Changed" call sets a preview, the
 * matching "Ended" call commits the value then shown, and a "Reset" call previews a default and
 * ends at once. Those previews live in three places: the count in this object, the dock share in
 * `layout_`, and the brightness in the store's live loupe.
 */
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/loupe/DockLoupeLayout.h"
#include "workspace/keys/ShortcutHintText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace selvarin {

namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

}  // namespace

// --- Header and decision row -------------------------------------------------------

std::optional<std::string> WorkspaceControls::modeLine() const {
    if (!seams_.interface.showsShortcutHints()) return std::nullopt;
    const std::string keep = store_.commands.cullingShortcutHint(CullingShortcutAction::pick);
    const std::string reject = store_.commands.cullingShortcutHint(CullingShortcutAction::reject);
    // The order of the tests is the precedence: the single-shot check hides both batch modes, and
    // the explicit batch mode wins over the plain one when both flags are set. The last text
    // serves when none of the three holds.
    if (store_.core.workflowInForce().singletonReview)
        return "1枚ずつ確認：← →で写真を選ぶ／Ctrl+・Shiftクリックで複数選択 → " + keep + " 採用 ／ " + reject +
               " 不採用 → Enterで確定";
    if (store_.core.view().viewExplicitBatchMode) return std::string("採用・不採用を選択 → Enterで保存して次 ／ Escで未確定を取消");
    if (store_.core.view().viewBatchMode) return std::string("複数採用：数字またはCtrl+Shift+クリックで選択 ／ Enter＝確定して次");
    return std::string("クイック採用：数字＝採用して次 ／ Ctrl+クリック＝回転の複数選択");
}

// Absent during the single-shot check too, because modeLine() already names the pick and reject
// keys there.
std::optional<std::string> WorkspaceControls::keyLine() const {
    if (!seams_.interface.showsShortcutHints() || store_.core.workflowInForce().singletonReview) return std::nullopt;
    return store_.commands.cullingShortcutHint(CullingShortcutAction::pick) + " 採用　" +
           store_.commands.cullingShortcutHint(CullingShortcutAction::reject) + " 不採用　0 全不採用　Ctrl+Z Undo";
}

bool WorkspaceControls::rejectUnchosenOn() const {
    const auto& record = store_.core.open().v12Record;
    // No open record counts as on; otherwise the record's effective value decides.
    return !record || record->effectiveRejectUnchosen();
}

// No button without a selected group or during the single-shot check. The unseen count picks the
// wording: with 3 photos not yet shown the title reads "残り3枚を確認", with 0 it offers to finish the
// group. Whether the button can be pressed depends on the unreviewed count alone, not on the
// unseen one.
std::optional<FinishButton> WorkspaceControls::finishButton() {
    const GroupRecord* group = store_.core.selectedGroup();
    if (!group || store_.core.workflowInForce().singletonReview) return std::nullopt;
    const CurrentGroupCounts& counts = store_.comparison.currentGroupCounts();
    const std::int64_t unseen = counts.unseenOverflow;
    FinishButton b;
    b.title = unseen < 1 ? "残りを不採用にして完了" : "残り" + number(unseen) + "枚を確認";
    b.enabled = counts.unreviewed != 0;
    b.help = unseen > 0 ? "未表示の写真が残っています。表示中だけを処理して次の候補ページを開きます。"
                        : "未判定だけを不採用にして、この候補を選別済みにします。Ctrl+Zで戻せます。";
    return b;
}

std::string WorkspaceControls::loupeRefreshTitle() const {
    return store_.core.workflowInForce().destination == LoupeDestination::secondaryDisplay ? "虫眼鏡を再接続"
                                                                                           : "虫眼鏡を再描画";
}

// An empty list means no buttons: A/B mode is off, the single-shot check is running, or nothing is
// selected. Titles follow the order of the selected IDs, the first being A.
std::vector<std::string> WorkspaceControls::abButtonTitles() const {
    std::vector<std::string> titles;
    if (!store_.core.view().viewABMode || store_.core.workflowInForce().singletonReview) return titles;
    for (std::size_t i = 0; i < store_.core.view().selectedAssetIDs.size(); ++i) titles.push_back(i == 0 ? "A" : "B");
    return titles;
}

std::string WorkspaceControls::focusKey() const {
    // Any setting other than `optionP` is shown as Tab.
    return store_.commands.focusShortcut() == FocusModeShortcut::optionP ? "Alt+P" : "Tab";
}

std::string WorkspaceControls::focusHelp() const {
    return focusKey() + "：集中モード";
}

// The same operation runs whichever title finishButton() gave; neither the title nor the unseen
// count is passed on.
void WorkspaceControls::finish() { store_.decisions.finishCurrentGroupAsReviewed(); }

// --- The single-shot check's header items ---------------------------------------------

std::optional<SingleShotDecisions> WorkspaceControls::singleShotDecisions() {
    if (!store_.core.workflowInForce().singletonReview) return std::nullopt;
    const bool hints = seams_.interface.showsShortcutHints();
    // Counts the photos a decision would act on, which is asked separately from the number
    // selected shown in `selection`. keepInspectionTargets() and rejectInspectionTargets() use the
    // same query, so the number on the buttons matches what they change while the state stays the
    // same.
    const std::string targets = number(static_cast<std::int64_t>(store_.inspection.inspectionDecisionTargets().size()));
    // The space belongs to the hint, so with hints off the label starts directly with the action.
    const auto keys = [&](CullingShortcutAction action) {
        return hints ? store_.commands.cullingShortcutHint(action) + " " : std::string();
    };
    SingleShotDecisions d;
    d.keep = keys(CullingShortcutAction::pick) + "採用 " + targets + "枚";
    d.reject = keys(CullingShortcutAction::reject) + "不採用 " + targets + "枚";
    d.selection = "選択 " + number(static_cast<std::int64_t>(store_.inspection.state().inspectionSelectedShotIDs.size())) + "枚";
    ShotReviewCounts counts;
    // The catalog may be null; the progress line is then built from the default-constructed
    // counts.
    if (const ProjectReviewCatalog* catalog = store_.core.reviewCatalog()) counts = catalog->singleCounts;
    d.progress = "全 " + number(counts.total) + " ショット · 採用 " + number(counts.kept) + " · 不採用 " + number(counts.rejected) +
                 " · 残り " + number(counts.pending);
    return d;
}

std::optional<SingleShotPages> WorkspaceControls::singleShotPages() const {
    if (!store_.core.workflowInForce().singletonReview) return std::nullopt;
    return SingleShotPages{store_.inspection.inspectionNextButtonTitle()};
}

// The first list is kept and the second rejected, so the two decisions differ only in which
// argument holds the targets, plus the label. The targets are read at the moment of the click, not
// remembered from the last redraw.
void WorkspaceControls::keepInspectionTargets() {
    store_.inspection.applyInspectionDecisions(store_.inspection.inspectionDecisionTargets(), {}, "採用");
}

void WorkspaceControls::rejectInspectionTargets() {
    store_.inspection.applyInspectionDecisions({}, store_.inspection.inspectionDecisionTargets(), "不採用");
}

void WorkspaceControls::endInspection() { store_.inspection.endInspection(); }

void WorkspaceControls::previousInspectionPage() { store_.inspection.moveInspectionPage(-1); }

// --- Page buttons ---------------------------------------------------------------------

std::optional<PageNavigation> WorkspaceControls::pageNavigation() {
    // No page status means no page row at all.
    const std::optional<ComparisonPageStatus> status = store_.comparison.currentGroupCounts().pageStatus;
    if (!status) return std::nullopt;
    PageNavigation nav;
    nav.text = "総" + number(status->all) + "枚・全" + number(status->total) + "ページ・現在" +
               number(status->current) + "/" + number(status->total);
    // The status counts pages from 1, while the queue works with indices from 0: hence the -1 here
    // and the +1 for each button's number.
    const auto indices = WorkflowQueue::pageButtonIndices(status->current - 1, status->total);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        PageButton b;
        b.number = indices[k] + 1;
        // Marks where pages were left out between two neighbouring buttons. For indices 0, 4, 5
        // the button for page 5 gets the gap (0 + 1 < 4) and the one for page 6 does not (4 + 1 =
        // 5). The `k >= 1` test must come first, as the first button has no predecessor.
        b.gapBefore = k >= 1 && indices[k - 1] + 1 < indices[k];
        b.current = b.number == status->current;
        b.accessibility = "候補ページ " + number(b.number) + " / " + number(status->total);
        nav.buttons.push_back(b);
    }
    return nav;
}

void WorkspaceControls::showPage(std::int64_t n) { store_.comparison.showComparisonPageNumber(n); }

// --- Dock share -------------------------------------------------------------------------

double WorkspaceControls::dockShare() const {
    // A running preview wins over the layout in force; a layout without a fraction of its own
    // shows as one half.
    if (layout_.dockFractionPreview()) return *layout_.dockFractionPreview();
    return DockLoupeLayout::inForce(store_.core).fraction.value_or(0.5);
}

// "自動" appears only when there is neither a preview nor a stored fraction; without this test the
// 0.5 fallback of dockShare() would read as a chosen share. The right-hand number is the share
// itself and the left-hand one the rest: 0.25 gives "75:25".
std::string WorkspaceControls::dockShareLabel() const {
    if (!layout_.dockFractionPreview() && !DockLoupeLayout::inForce(store_.core).fraction) return "自動";
    const double x = dockShare();
    return number(static_cast<std::int64_t>((1 - x) * 100)) + ":" + number(static_cast<std::int64_t>(x * 100));
}

void WorkspaceControls::dockShareChanged(double value) {
    // A value that yields no preview is dropped, and the previous preview stays in force.
    if (const auto preview = DockLoupeLayout::fractionPreview(value)) layout_.setDockFractionPreview(preview);
}

// Commits whatever dockShare() shows, so the preview has to be set before this call for a new
// share to be taken.
void WorkspaceControls::dockShareEnded() { layout_.commitDockFraction(dockShare(), std::nullopt); }

// Goes through the preview so that a reset is committed by the same path as a drag. It hands over
// 0.5 as a definite value.
void WorkspaceControls::dockShareReset() {
    layout_.setDockFractionPreview(0.5);
    dockShareEnded();
}

// --- Comparison count -------------------------------------------------------------------

std::int64_t WorkspaceControls::comparisonCountValue() const {
    // A preview is rounded to the nearest whole count. Without one, a policy of 0 means no fixed
    // number, and the paging's maximum is shown instead.
    if (countPreview_) return static_cast<std::int64_t>(std::floor(*countPreview_ + 0.5));
    const std::int64_t policy = store_.core.workflowInForce().comparisonPolicy;
    return policy != 0 ? policy : store_.paging.comparisonMaximum();
}

std::string WorkspaceControls::comparisonCountLabel() const { return "表示 " + number(comparisonCountValue()) + "枚"; }

std::string WorkspaceControls::comparisonCountHelp() const {
    return store_.comparison.supportsExtendedComparison()
               ? "メイン画面に表示する比較枚数（1〜12枚）。ドラッグを離すと切り替わります。"
               : "表示する比較枚数（1〜8枚）。9〜12枚は虫眼鏡を別ディスプレイへ出すと選べます。";
}

void WorkspaceControls::comparisonCountChanged(double value) {
    // NaN and infinities are ignored, leaving any earlier preview. Rounding here makes the slider
    // step in whole photos: 3.4 becomes 3 and 3.5 becomes 4.
    if (std::isfinite(value)) countPreview_ = std::floor(value + 0.5);
}

void WorkspaceControls::comparisonCountEnded() {
    // The count must be read before the preview is cleared, or the stored value would be written
    // back in place of the dragged one. Clearing before the write lets the label follow the store
    // again, whatever the store makes of the request.
    const std::int64_t count = comparisonCountValue();
    countPreview_.reset();
    store_.viewEdits.setComparisonCount(count);
}

void WorkspaceControls::comparisonCountReset() {
    countPreview_ = static_cast<double>(store_.paging.comparisonMaximum());
    comparisonCountEnded();
}

// --- Photo brightness ---------------------------------------------------------------------

std::string WorkspaceControls::exposureText(double value) {
    char text[32];
    // The sign is always printed: 0.5 gives "+0.5 EV" and 0 gives "+0.0 EV".
    std::snprintf(text, sizeof text, "%+.1f EV", value);
    return text;
}

std::string WorkspaceControls::brightnessText() const {
    // The live value exists while a brightness is being previewed; otherwise the displayed one is
    // shown.
    return exposureText(store_.loupe.liveLoupe().exposure().value_or(store_.display.displayedExposure()));
}

void WorkspaceControls::brightnessChanged(double value) {
    if (!std::isfinite(value)) return;
    // The finite test above has to come first, since clamping would let NaN through. Values past
    // the ends stop there: 4.2 becomes 3.0.
    const double v = std::clamp(value, -3.0, 3.0);
    // Avoids discarding drawn photos when the slider reports the same value again. With no live
    // exposure the comparison is false, so the first change always goes on.
    if (store_.loupe.liveLoupe().exposure() == v) return;
    store_.core.inspectionCoordinator().clearDrawn();  // photos drawn at original size are drawn again
    store_.loupe.liveLoupe().setExposure(v);
}

void WorkspaceControls::brightnessEnded() {
    store_.display.commitExposure(store_.loupe.liveLoupe().exposure().value_or(store_.display.displayedExposure()));
}

// If the live value is already 0 the first call does nothing, but the second still commits 0.
void WorkspaceControls::brightnessReset() {
    brightnessChanged(0);
    brightnessEnded();
}

// Not the mirror of previousInspectionPage(): forward runs the workflow's "enter" command instead
// of a plain page move.
void WorkspaceControls::nextInspectionPage() { store_.commands.workflowCommand("enter"); }

// --- End of session -------------------------------------------------------------------------

EndOfSessionPanel WorkspaceControls::endOfSession() {
    EndOfSessionPanel panel;
    panel.counts = "未判定・保留 " + number(store_.navigation.reviewCounts().pending) + " ／ 単独の未確認 " +
                   number(store_.inspection.inspectionPendingShotCount());
    // endOfSessionAction() asks the same question again, so the button's text and its effect agree
    // as long as the state has not changed in between.
    const CompletionNextAction next = store_.comparison.completionNextAction();
    switch (next.kind) {
        case CompletionNextAction::Kind::pendingComparison:
            panel.button = "未完了の重複候補へ（" + number(next.count) + "枚）";
            break;
        case CompletionNextAction::Kind::pendingSingleShots:
            panel.button = "単独チェックを始める（" + number(next.count) + "枚）";
            break;
        case CompletionNextAction::Kind::complete: panel.button = "一覧で選別結果を確認"; break;
    }
    return panel;
}

void WorkspaceControls::endOfSessionAction() {
    // Decided afresh at the click, so the action follows the state at that moment rather than the
    // text last drawn.
    switch (store_.comparison.completionNextAction().kind) {
        case CompletionNextAction::Kind::pendingComparison:
            // The finished flag is cleared and the inspection ended before the move, so the search
            // for the next pending group runs with both already done.
            store_.navigation.setComparisonFinished(false);
            store_.inspection.endInspection();
            store_.navigation.nextPendingGroup();
            return;
        case CompletionNextAction::Kind::pendingSingleShots:
            store_.inspection.startInspection(true, std::nullopt);
            return;
        case CompletionNextAction::Kind::complete: showOverviewBoard(store_.overview, false); return;
    }
}

// --- Keyboard guide -----------------------------------------------------------------------------

std::vector<GuideRow> WorkspaceControls::keyboardGuide() const {
    const auto hint = [this](CullingShortcutAction a) { return store_.commands.cullingShortcutHint(a); };
    // The number keys mean different things by mode, tested in the same order as in modeLine():
    // the single-shot check first, then the explicit batch mode.
    std::string numbers = store_.core.workflowInForce().singletonReview ? "番号の写真の不採用予約を切替"
                          : store_.core.view().viewExplicitBatchMode ? "番号の写真の採用予約を切替"
                                                                 : "番号の写真を即採用して次へ";
    const bool single = store_.core.workflowInForce().singletonReview;
    // The rows appear in the order they are added. The decision keys and the focus key are asked
    // from the commands, so they follow the user's settings; the keys written out below are fixed
    // text and must be changed by hand if the bindings change.
    std::vector<GuideRow> rows{
        {hint(CullingShortcutAction::pick), "採用（Pick）"},
        {hint(CullingShortcutAction::reject), "不採用"},
        {hint(CullingShortcutAction::hold), "保留"},
        {hint(CullingShortcutAction::unreviewed), "未判定"},
        {focusKey(), "集中モード（設定で変更できます）"},
    };
    if (single) {
        // The inspection page's own keys: they reach the page through the same router.
        rows.insert(rows.end(), {{"← / →", "このバッチの前／次の写真"},
                                 {"Ctrl+← / Ctrl+→", "前／次のバッチ（採否は変えません）"},
                                 {"Ctrl+／Shiftクリック", "複数選択／範囲選択"}});
    } else {
        rows.push_back({"← / →", "顔確認ON：前／次の人。OFF：前／次の候補"});
    }
    rows.push_back({"Space", "選んだ倍率を順に切替"});
    rows.push_back({"Shift+Space", single ? "この写真の虫眼鏡位置を固定・解除" : "同期位置を固定・解除"});
    rows.push_back({"F", "Fit表示"});
    rows.push_back({"Ctrl+Z / Ctrl+Shift+Z", "取り消す / やり直す"});
    rows.push_back({"1〜8", numbers});
    if (single) {
        rows.push_back({"0", "表示中のバッチをすべて不採用"});
        rows.push_back({"Enter", "このバッチを確認して次へ"});
    } else {
        rows.push_back({"Ctrl+Shift+B", "採用操作を切り替え"});
        rows.push_back({"Enter", "複数採用をまとめて確定し、次の表示へ"});
    }
    return rows;
}

GuideHintToggle WorkspaceControls::guideHintToggle() const {
    // Shows the same preference that modeLine(), keyLine() and singleShotDecisions() read, so
    // switching it changes those texts at their next call.
    return {ShortcutGuide::kToggleTitle, seams_.interface.showsShortcutHints(), kGuideHintKey};
}

}  // namespace selvarin
