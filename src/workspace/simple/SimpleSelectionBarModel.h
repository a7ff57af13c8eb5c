// The simple interface's decision bar without drawing: the inspection row
// (single-shot check with an open page), the row of staged choices, and the
// decision row with undo, the "操作" menu, the status text and the reject,
// keep and next buttons with their key hints. Every control calls one store
// operation or sends one command token to the store's router, the same one
// the keys and menus use; the bar decides nothing. Main thread only.
#pragma once

#include "model/DecisionLook.h"
#include "workspace/shell/MainMenuModel.h"
#include "workspace/keys/ShortcutHintText.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class SimpleWorkspaceContext;
class ComparisonWorkflow;
class InspectionReview;
class ReviewDecisions;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class WorkspaceCommands;

// The slices the bar reads and its controls write (the view's progress line
// and decision-mode picker read the inspection, the core and the staged
// decisions too); they outlive the bar.
struct SimpleSelectionBarSlices {
    StoreCore& core;
    WorkspaceCommands& commands;
    ComparisonWorkflow& comparison;
    ReviewNavigation& navigation;
    ReviewDecisions& decisions;
    StagedDecisions& staged;
    InspectionReview& inspection;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static SimpleSelectionBarSlices of(const Slices& s) {
        return {s.core, s.commands, s.comparison, s.navigation, s.decisions, s.staged, s.inspection};
    }
};

struct SimpleSelectionBarContent {
    static constexpr const char* kKeepAll = "全採用";
    static constexpr const char* kKeepAllIdentifier = "inspection.keepAllVisible";
    static constexpr const char* kRejectAll = "全不採用";
    static constexpr const char* kRejectAllIdentifier = "inspection.rejectAllVisible";
    static constexpr const char* kRejectAllHelp = "0：表示中の写真を全不採用。別ページは変更しません";
    static constexpr const char* kCancelPending = "未確定を取り消す";
    static constexpr const char* kCancelPendingHelp = "Esc：未確定の選択だけ取り消す。保存済みの採否は変えません";
    static constexpr const char* kCancelPendingIdentifier = "workspace.cancelPendingReviews";
    static constexpr const char* kUndoHelp = "取り消す（Ctrl+Z）";
    static constexpr const char* kUndoKey = "Ctrl+Z";
    static constexpr const char* kMenuTitle = "操作";
    static constexpr const char* kMenuHelp = "保留・未確認・候補の移動";
    static constexpr const char* kDecisionsIdentifier = "workspace.decisions";

    // The inspection row: only in the single-shot check with a page not yet committed.
    bool showsInspectionRow = false;
    // The staged choices' row and whether its cancel button is enabled.
    std::optional<std::string> pendingLine;
    bool cancelPendingEnabled = false;

    std::optional<std::string> undoKeyHint;
    bool undoEnabled = false;
    std::vector<MenuItem> menu;
    bool showsDecisionModePicker = false;  // comparison only
    // The status text: the single-shot check's two lines, or the page line of comparison.
    std::optional<std::string> status;
    std::optional<std::string> statusDetail;
    GuidedControlLabel reject{reviewStateWord(ReviewState::reject), "xmark", std::nullopt, false};
    std::string rejectHelp;
    GuidedControlLabel keep{reviewStateWord(ReviewState::keep), "checkmark", std::nullopt, false};
    std::string keepHelp;
    GuidedControlLabel next{"次へ", "chevron.right", std::nullopt, false};
    friend bool operator==(const SimpleSelectionBarContent&, const SimpleSelectionBarContent&) = default;
};

class SimpleSelectionBarModel {
public:
    // `store` and `context` must outlive the model.
    SimpleSelectionBarModel(const SimpleSelectionBarSlices& store, SimpleWorkspaceContext& context)
        : store_(store), context_(context) {}

    SimpleSelectionBarContent content() const;

    void keepAllVisible();
    void rejectAllVisible();
    void cancelPending();
    void undo();
    void reject();
    void keep();
    void next();
    // Runs the "操作" menu item `id` when it is present and enabled.
    void activate(const std::string& id);

private:
    SimpleSelectionBarSlices store_;
    SimpleWorkspaceContext& context_;
};

}  // namespace selvarin
