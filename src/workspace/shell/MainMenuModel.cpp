/*
 * Builds the whole menu tree from the store's present state on each call and carries out a chosen
 * item. menus() decides titles, shortcuts and enabled flags; activate() looks the item up in a
 * freshly built tree, so the flags are judged again at the moment of the choice. Items with a
 * token go to the command seam, the others are matched by id and call a store slice, the session
 * or the help seam directly. An id is therefore the link between the two methods and has to be
 * spelled the same in both.
 */
#include "workspace/shell/MainMenuModel.h"
#include "store/decisions/StagedDecisions.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include "model/DecisionLook.h"
#include "store/links/StoreLinks.h"
#include "store/links/FaceReviewControls.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "store/transfer/RecordTransfer.h"
#include "workspace/keys/CullingShortcutHint.h"
#include "workspace/shell/ShellSession.h"

namespace selvarin {
namespace {

// Sets no token, which makes activate() handle the item by its id.
MenuItem action(std::string id, std::string title, std::string shortcut, bool enabled = true) {
    MenuItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.shortcut = std::move(shortcut);
    item.enabled = enabled;
    return item;
}

// The token is the word sent to the command seam; activate() then never looks at the id, so a
// token item needs no branch there.
MenuItem command(std::string id, std::string title, std::string shortcut, std::string token, bool enabled = true) {
    MenuItem item = action(std::move(id), std::move(title), std::move(shortcut), enabled);
    item.token = std::move(token);
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::separator;
    return item;
}

}  // namespace

// After this seams_.help is never null and is called without a check. Its being &idleHelp_ also
// tells menus() that no help feature is plugged in. seams_.commands gets no such replacement and
// may stay null.
MainMenuModel::MainMenuModel(const MainMenuSlices& store, ShellSession& session, Seams seams)
    : store_(store), session_(session), seams_(seams) {
    if (!seams_.help) seams_.help = &idleHelp_;
}

// Help stays shut during a file operation, while a project is opening, and while a settings panel
// or a modal is up. The general help item and the grouping help item share this condition.
bool MainMenuModel::canOpenHelpCenter(const MenuWindowState& window) const {
    const WorkspaceCommandState& workspace = store_.commands.state();
    return !store_.core.isFileOperationRunning() && !store_.core.openRequest().isOpeningProject &&
           !workspace.showingSettings &&
           !workspace.showingLightroomSettings && !window.modalUp;
}

bool MainMenuModel::canShowReviewOverview(const MenuWindowState& window) const {
    return reviewOverviewAllowed(store_.overview, window.modalUp);
}

// The board follows the same rule as the overview, so a change to that rule moves both.
bool MainMenuModel::canOpenOverviewBoard(const MenuWindowState& window) const {
    return canShowReviewOverview(window);
}

std::vector<Menu> MainMenuModel::menus(const MenuWindowState& window) const {
    const bool fileOperation = store_.core.isFileOperationRunning();
    const bool opening = store_.core.openRequest().isOpeningProject;
    const bool hasProject = store_.core.project().has_value();
    const auto& history = store_.core.open().v12Record;
    const auto& drafts = store_.staged.state();
    // Undo looks at the saved history, the inspection drafts, the staged
    // decisions and their drafts, in that order; staged decisions never make redo possible.
    const bool canUndo = (history && !history->undoHistory.empty()) || !store_.inspection.state().draftUndo.empty() ||
                         store_.core.hasExplicitDecisions() || !drafts.explicitDraftUndo.empty();
    const bool canRedo = (history && !history->redoHistory.empty()) || !store_.inspection.state().draftRedo.empty() ||
                         !drafts.explicitDraftRedo.empty();
    const FocusWorkflowRecord& workflow = store_.core.workflowInForce();
    // Return confirms the shown photos only in batch mode or when the workflow reviews single
    // photos, and not while the finish check has the review area's place.
    const bool canEnter = (store_.core.view().viewBatchMode
                           || workflow.singletonReview) && !store_.navigation.state().showingFinishCheck;
    const bool canHelp = canOpenHelpCenter(window);
    // Read from the stored defaults on each build, so changed keys show up in the titles the next
    // time the menus are made.
    const CullingShortcutConfiguration keys =
        storedCullingShortcuts(store_.core.environment().persistence.defaults.get());
    // Puts the configured key into the title, because these items leave the shortcut field empty.
    // With a hint of P, the title is the decision's word followed by （P）.
    auto decisionTitle = [&](const char* word, CullingShortcutAction action) {
        return std::string(word) + "（" + cullingShortcutHint(keys, action) + "）";
    };

    std::vector<Menu> menus;
    // The application's own menu: quitting goes through the window's close,
    // and so through the quit check.
    menus.push_back(Menu{"file", "ファイル", {action("file.quit", "Selvarinを終了", "Ctrl+Q")}});
    menus.push_back(Menu{"edit", "編集",
                         {command("edit.undo", "判定を取り消す", "Ctrl+Z", "z", !fileOperation && canUndo),
                          command("edit.redo", "判定をやり直す", "Ctrl+Shift+Z", "redo", !fileOperation && canRedo)}});

    // Both backup items need transfers to be possible now; importing a backup also needs that no
    // project is open. The two imports of older records are always offered.
    const bool canTransfer = store_.transfer.canTransferSavedRecords();
    MenuItem note;
    note.kind = MenuItem::Kind::inactiveText;
    note.id = "migration.note";
    note.title = "原写真は含みません。同時に旧版を編集しないでください。";
    // The note is text only; being disabled, it is also refused by activate().
    note.enabled = false;
    menus.push_back(Menu{"migration", "記録の移行・救出",
                         {action("migration.export", "Selvarinの保存記録を書き出す…", "", canTransfer),
                          action("migration.import", "検証付き状態バックアップを取り込む…", "", !hasProject && canTransfer),
                          action("migration.legacyProjects", "旧Projectsフォルダから取り込む…", ""),
                          action("migration.legacyRecents", "旧RecentProjects.jsonを取り込む…", ""), note}});

    Menu decisions{"decision", "判定", {}};
    decisions.items.push_back(command("decision.mode", "採用操作を切り替える", "Ctrl+Shift+B", "decision-mode"));
    decisions.items.push_back(command("decision.enter", "表示分を確定して次へ", "Return", "enter", canEnter));
    decisions.items.push_back(command("decision.pick", decisionTitle(reviewStateWord(ReviewState::keep), CullingShortcutAction::pick), "", "pick"));
    decisions.items.push_back(command("decision.reject", decisionTitle(reviewStateWord(ReviewState::reject), CullingShortcutAction::reject), "", "reject"));
    decisions.items.push_back(command("decision.hold", decisionTitle(reviewStateWord(ReviewState::hold), CullingShortcutAction::hold), "", "hold"));
    decisions.items.push_back(
        command("decision.unreviewed", decisionTitle(reviewStateWord(ReviewState::unreviewed), CullingShortcutAction::unreviewed), "", "unreviewed"));
    decisions.items.push_back(separator());
    // The digit serves as id suffix, shortcut and token at once. Number 7 gives the id
    // decision.choice7, the title 選択 7, and 7 as shortcut and token; 1 to 6 get the longer title.
    for (int number = 1; number <= 8; ++number) {
        const std::string digit = std::to_string(number);
        decisions.items.push_back(command("decision.choice" + digit, (number <= 6 ? "高速選択 " : "選択 ") + digit, digit, digit));
    }
    decisions.items.push_back(command("decision.rejectShown", "表示中を不採用", "0", "0"));
    decisions.items.push_back(command("decision.previousPage", "前ページ", "Ctrl+Left", "previous"));
    decisions.items.push_back(command("decision.nextPage", "次ページ", "Ctrl+Right", "next"));
    decisions.items.push_back(command("decision.previousCandidate", "前の候補", "Left", "left"));
    decisions.items.push_back(command("decision.nextCandidate", "次の候補", "Right", "right"));
    menus.push_back(std::move(decisions));

    Menu view{"view", "表示", {}};
    view.items.push_back(action("view.overview", "採否一覧を開く／比較に戻る", "Ctrl+Shift+A", canOpenOverviewBoard(window)));
    view.items.push_back(separator());
    MenuItem hints = action("view.keyGuide", "ボタンのキーガイド", "Ctrl+Shift+K");
    // A toggle shows its state as a check mark, read from the same session flag that activate()
    // flips.
    hints.kind = MenuItem::Kind::toggle;
    hints.checked = session_.state().showsShortcutHints;
    view.items.push_back(hints);
    view.items.push_back(separator());
    view.items.push_back(action("view.groupingHelp", "AIで類似グループを整える…", "", canHelp));
    view.items.push_back(action("view.faceReview", "全員の顔・AI選別…", "", hasProject));
    view.items.push_back(command("view.leaveFocus", "集中モードを終了", "Escape", "escape"));
    view.items.push_back(action("view.focus", "集中モード", ""));
    view.items.push_back(command("view.fit", "Fit", "F", "fit"));
    view.items.push_back(action("view.zoom100", "100%", ""));
    view.items.push_back(action("view.zoom200", "200%", ""));
    view.items.push_back(command("view.loupe", "虫眼鏡 ON/OFF", "L", "l"));
    view.items.push_back(command("view.photoInfo", "写真情報を切り替え", "I", "i"));
    view.items.push_back(separator());
    view.items.push_back(action("view.infoTopLeft", "写真情報：左上", "Ctrl+Alt+1"));
    view.items.push_back(action("view.infoTopRight", "写真情報：右上", "Ctrl+Alt+2"));
    view.items.push_back(action("view.infoBottomRight", "写真情報：右下", "Ctrl+Alt+3"));
    view.items.push_back(action("view.infoBottomLeft", "写真情報：左下", "Ctrl+Alt+4"));
    // These two name their keys in the title and leave the shortcut field empty, as the decision
    // items do.
    view.items.push_back(command("view.magnification", "倍率を順に切替（Space）", "", "space"));
    view.items.push_back(command("view.loupeLock", "位置固定/解除（Shift+Space）", "", "loupe-lock"));
    menus.push_back(std::move(view));

    // Until the help feature plugs itself in there is nothing to save the diagnostics with.
    MenuItem diagnostics = action("help.diagnostics", "診断情報を保存…", "", seams_.help != &idleHelp_);
    // The help text is set only when the item is disabled, to say why.
    if (!diagnostics.enabled) diagnostics.help = kDiagnosticsUnavailable;
    // A build without a contact address says so in place of opening nothing.
    const bool hasContact = seams_.help->supportContactURL().has_value();
    // Disabled for either of two reasons, but only the lack of an address gets an explaining text;
    // a running file operation or opening passes by itself. contactAddress() applies the same
    // three conditions.
    MenuItem contact = action("help.contact", "Selvarinに問い合わせる…", "", !fileOperation && !opening && hasContact);
    if (!hasContact) contact.help = ShellHelpSeam::kNoSupportContact;
    menus.push_back(Menu{"help", "ヘルプ",
                         {action("help.open", "使い方・困ったとき…", "Ctrl+?", canHelp),
                          contact, separator(),
                          diagnostics}});
    return menus;
}

// Builds all menus and returns a copy, since the tree it searched is gone when the call ends. An
// unknown id gives an empty result.
std::optional<MenuItem> MainMenuModel::find(const std::string& id, const MenuWindowState& window) const {
    for (const Menu& menu : menus(window))
        for (const MenuItem& item : menu.items)
            if (item.id == id) return item;
    return std::nullopt;
}

// Carries out the item with this id as the state allows now, whatever an earlier drawn menu
// showed: an unknown or disabled item does nothing. The ids file.quit and help.contact have no
// branch below, so they have no effect here; for the contact item, contactAddress() supplies what
// to open.
void MainMenuModel::activate(const std::string& id, const MenuWindowState& window) {
    const std::optional<MenuItem> item = find(id, window);
    // Separators are made without an id, so an empty id could find one; the kind is checked for
    // that case.
    if (!item || !item->enabled || item->kind == MenuItem::Kind::separator) return;
    // The token decides before any id is compared. Without a command seam the choice is dropped,
    // and the return keeps it from falling through to the ids.
    if (item->token) {
        if (seams_.commands) seams_.commands->workflowMenuCommand(*item->token);
        return;
    }
    auto setZoom = [this](ZoomLevel zoom, double magnification) {
        store_.display.updateSettings([zoom, magnification](ProjectSettings& settings) {
            // The magnification follows the zoom only when the zoom changes.
            if (settings.zoom != zoom) settings.magnification = magnification;
            // Has to come after the comparison above, which still needs the old zoom. At 200% with
            // the magnification moved to 2.4, choosing 200% again keeps 2.4, while choosing 100%
            // sets 1.0.
            settings.zoom = zoom;
        });
    };
    // The corner is captured by value, so the change handed to updateSettings does not refer to
    // this call's locals.
    auto setCorner = [this](PhotoInfoOverlayCorner corner) {
        store_.display.updateSettings([corner](ProjectSettings& settings) { settings.photoInfoOverlayCorner = corner; });
    };
    if (id == "help.open" || id == "view.groupingHelp") {
        // The topic is set before the help center is shown, so it opens on the right page: the
        // start page for the general item, grouping for the AI grouping item.
        session_.setHelpInitialTopic(id == "help.open" ? HelpTopic::start : HelpTopic::grouping);
        session_.setShowingHelpCenter(true);
    } else if (id == "help.diagnostics") {
        seams_.help->exportSupportDiagnostics();
    } else if (id == "migration.export") {
        store_.transfer.exportStateBackup();
    } else if (id == "migration.import") {
        store_.transfer.importStateBackup();
    } else if (id == "migration.legacyProjects") {
        store_.transfer.importLegacyProjects();
    } else if (id == "migration.legacyRecents") {
        store_.transfer.importLegacyRecents();
    } else if (id == "view.overview") {
        // A key equivalent typed into a text field does not reach the board.
        if (window.inputAllowed)
            store_.navigation.setShowingOverviewBoard(!store_.navigation.state().showingOverviewBoard);
    } else if (id == "view.keyGuide") {
        session_.setShowsShortcutHints(!session_.state().showsShortcutHints);
    } else if (id == "view.faceReview") {
        store_.faceReview.openFaceReview();
    } else if (id == "view.focus") {
        session_.toggleFocusMode();
    } else if (id == "view.zoom100") {
        setZoom(ZoomLevel::one, 1.0);
    } else if (id == "view.zoom200") {
        setZoom(ZoomLevel::two, 2.0);
    } else if (id == "view.infoTopLeft") {
        setCorner(PhotoInfoOverlayCorner::topLeft);
    } else if (id == "view.infoTopRight") {
        setCorner(PhotoInfoOverlayCorner::topRight);
    } else if (id == "view.infoBottomRight") {
        setCorner(PhotoInfoOverlayCorner::bottomRight);
    } else if (id == "view.infoBottomLeft") {
        setCorner(PhotoInfoOverlayCorner::bottomLeft);
    }
}

// Checks the state again on its own, because the caller may ask without going through the menu
// item. Empty means there is nothing to open, either for now or because no address is set.
std::optional<std::string> MainMenuModel::contactAddress() const {
    if (store_.core.isFileOperationRunning() || store_.core.openRequest().isOpeningProject) return std::nullopt;
    return seams_.help->supportContactURL();
}

// This class hands out the address but does not open it, so a failure to open is reported back
// here and becomes the store's error message.
void MainMenuModel::openContactFailed() { store_.core.setErrorMessage(kContactFailed); }

}  // namespace selvarin
