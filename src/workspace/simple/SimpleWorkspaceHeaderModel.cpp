/*
 * Builds the header's state and tools menu from the store and the context, and carries out the
 * item chosen from it. content() is computed anew on each call, and activate() calls it first, so
 * an item that has vanished or become disabled since the menu was drawn does nothing. Items are
 * matched by id string, so a new one needs both an entry in content() and a branch in activate().
 * The two pop-over flags are the only state the model owns; the rest is read from the store and
 * the session.
 */
#include "workspace/simple/SimpleWorkspaceHeaderModel.h"

#include "store/links/FaceReviewControls.h"
#include "store/links/KeepCopyControls.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/keys/ShortcutHintText.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

namespace selvarin {

SimpleHeaderContent SimpleWorkspaceHeaderModel::content() const {
    const SimpleWorkspaceHeaderSlices& store = store_;
    SimpleHeaderContent content;
    content.singleShotReview = context_.singleShotReview();
    // Left unset in comparison, which tells the view to show no toggle; false would mean a toggle
    // that is off.
    if (content.singleShotReview) content.numberMeansKeep = store_.inspection.state().inspectionNumberMeansKeep;
    content.adjustmentsOpen = adjustments_;
    content.appearanceOpen = appearance_;

    // Asked once for the two items that lead to openHelp(). That method checks the same rule
    // again, so a disabled item and a refused call agree.
    const bool help = context_.canOpenHelpCenter();
    auto& tools = content.tools;
    tools.push_back(MenuItem::action("tools.groupingHelp", "AIで類似グループを整える…", help));
    tools.push_back(MenuItem::action("tools.faceReview", "顔・目元・AI選別…"));
    tools.push_back(MenuItem::separator());
    // Uses the rule that openReviewOverview() applies before it opens the board.
    tools.push_back(MenuItem::action("tools.overview", "全写真の一覧を開く", context_.canShowReviewOverview()));
    tools.push_back(MenuItem::action("tools.finishCheck", "仕上げを確認"));
    tools.push_back(MenuItem::separator());
    tools.push_back(MenuItem::action("tools.lightroom", "Lightroom連携…"));
    // A line of text, not a command: it is disabled, so activate() drops its id. With the idle
    // link the title reads "Lightroom：未設定".
    MenuItem lightroom;
    lightroom.kind = MenuItem::Kind::inactiveText;
    lightroom.id = "tools.lightroomStatus";
    lightroom.title = "Lightroom：" + context_.lightroom().lightroomSyncAssessment().title;
    lightroom.enabled = false;
    tools.push_back(lightroom);
    tools.push_back(MenuItem::separator());
    tools.push_back(MenuItem::action("tools.appearance", "色・デザインを選ぶ…"));
    // Disabled for the bundled sample, and activate() then refuses the id as well.
    tools.push_back(MenuItem::action("tools.saveRecords", "案件記録を保存", !store.core.isBundledSample()));
    tools.push_back(MenuItem::action("tools.settings", "詳しい設定…"));
    tools.push_back(MenuItem::action("tools.help", "使い方・困ったとき…", help));
    tools.push_back(MenuItem::action("tools.diagnostics", "診断情報を保存…"));
    tools.push_back(MenuItem::action("tools.focus", "集中モード"));
    MenuItem hints = MenuItem::action("tools.keyGuide", ShortcutGuide::kToggleTitle);
    hints.kind = MenuItem::Kind::toggle;
    hints.checked = context_.showsShortcutHints();
    tools.push_back(hints);
    tools.push_back(MenuItem::separator());
    tools.push_back(MenuItem::action("tools.detailed", "従来の詳細表示に切り替える"));
    // Both items act on the selected group, so they need one and are left out of the single-shot
    // check.
    if (store.core.selectedGroup() && !content.singleShotReview) {
        tools.push_back(MenuItem::separator());
        tools.push_back(MenuItem::action("tools.restartGroup", "この候補の選別をやり直す（Ctrl+Zで戻せます）"));
        // Only the title depends on the unseen photos: with 3 of them it offers to check the rest,
        // with 0 to reject the rest and finish. The id is the same, and activate() makes the same
        // store call for both.
        tools.push_back(MenuItem::action("tools.finishGroup",
                             store.comparison.currentGroupCounts().unseenOverflow > 0 ? "残りの写真を確認" : "残りを不採用にして完了"));
    }
    return content;
}

void SimpleWorkspaceHeaderModel::chooseReviewWay(bool singleShot) {
    if (singleShot) {
        store_.navigation.startSingleShotSession();
    } else {
        store_.navigation.startDuplicateSession();
    }
}

void SimpleWorkspaceHeaderModel::setNumberMeansKeep(bool on) { store_.inspection.setInspectionNumberMeansKeep(on); }

void SimpleWorkspaceHeaderModel::activate(const std::string& id) {
    const SimpleHeaderContent now = content();
    const MenuItem* chosen = nullptr;
    // `chosen` points into `now.tools`, so the snapshot must stay alive while it is used.
    for (const MenuItem& entry : now.tools)
        if (entry.id == id) chosen = &entry;
    if (!chosen || !chosen->enabled || chosen->kind == MenuItem::Kind::separator) return;

    const SimpleWorkspaceHeaderSlices& store = store_;
    ShellSession& session = context_.session();
    if (id == "tools.groupingHelp") {
        context_.openHelp(HelpTopic::grouping);
    } else if (id == "tools.faceReview") {
        store.faceReview.openFaceReview();
    } else if (id == "tools.overview") {
        // Every photo, whatever the board was filtered by before.
        context_.openReviewOverview(BrowseReview::all);
    } else if (id == "tools.finishCheck") {
        store.navigation.setShowingFinishCheck(true);
    } else if (id == "tools.lightroom") {
        session.setShowingLightroomSettings(true);
    } else if (id == "tools.appearance") {
        // The one place that opens the colour pop-over; closeAppearance() is its counterpart.
        appearance_ = true;
    } else if (id == "tools.saveRecords") {
        store.fileOperations.createPortableRecords();
    } else if (id == "tools.settings") {
        session.setShowingSettings(true);
    } else if (id == "tools.help") {
        context_.openHelp(HelpTopic::start);
    } else if (id == "tools.diagnostics") {
        context_.help().exportSupportDiagnostics();
    } else if (id == "tools.focus") {
        session.toggleFocusMode();
    } else if (id == "tools.keyGuide") {
        // Inverts the session's own value, the one the context reads for the item's check mark.
        session.setShowsShortcutHints(!session.state().showsShortcutHints);
    } else if (id == "tools.detailed") {
        session.setSimpleInterface(false);
    } else if (id == "tools.restartGroup") {
        // The group is fetched again and tested for null, because the snapshot records only that
        // the item was present, not which group it was for. The call takes a list, here with one
        // id.
        if (const GroupRecord* group = store.core.selectedGroup()) store.decisions.restartSelection({group->id});
    } else if (id == "tools.finishGroup") {
        store.decisions.finishCurrentGroupAsReviewed();
    }
}

}  // namespace selvarin
