/*
 * Keeps the draft of keeps and rejects that are chosen but not yet saved as reviews, and switches
 * between instant and explicit decision modes. The draft lives in the pending sets of view_, while
 * its undo and redo snapshots live in workflowState_. Changes to the draft follow one pattern:
 * remember the old state, apply the new one, call persistLocalViewResume, and put the old state
 * back if that fails. The undo and redo stacks are touched only after the save has succeeded.
 * OwnComparisonWorkflow forwards its calls to these methods and to others of the store.
 */
#include "store/AppStore.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kPreferInstantDecisionsKey = "Selvarin.preferInstantDecisions";
constexpr const char* kExplicitModeOn =
    "選んでEnter：採用を選びEnterで確定。選ばなかった表示中の未確認は不採用。既存判定・未表示は保護します";
constexpr const char* kInstantModeOn = "番号で即決：番号キーで採用して次へ";
constexpr const char* kModeNotSaved = "選び方の保存に失敗しました。切り替え前の状態を維持しています";
constexpr const char* kStagingNotSaved = "未確定の選択を保存できませんでした";
constexpr const char* kDraftCancelled = "未確定の選択を取り消しました。保存済みの採否は変更していません";
constexpr const char* kDraftUndone = "未確定の選択を取り消しました";
constexpr const char* kDraftRedone = "未確定の選択をやり直しました";

bool isStageable(ReviewState state) { return state == ReviewState::keep || state == ReviewState::reject; }

bool shows(const std::vector<platform::Uuid>& shown, const platform::Uuid& id) {
    return std::find(shown.begin(), shown.end(), id) != shown.end();
}

}  // namespace

// --- Shared guards ---------------------------------------------------------------

void AppStore::refuseForStagedDecisions() {
    // Both texts refuse the action; the choice depends on whether a save is still unconfirmed.
    setActivity(hasUnconfirmedSave() ? ActionGuards::kStagedDecisionsUnconfirmedText
                                     : ActionGuards::kStagedDecisionsText);
}

bool AppStore::inspectionRunning() const { return workflow().singletonReview; }

bool AppStore::busyForDecisions() const { return isFileOperationRunning_ || review_.showingFinishCheck; }

// --- The draft -----------------------------------------------------------------------

ExplicitDecisionDraft AppStore::explicitDraft() const {
    return ExplicitDecisionDraft{view_.viewPendingKeepIDs, view_.viewPendingRejectIDs};
}

void AppStore::setExplicitDraft(ExplicitDecisionDraft draft) {
    setViewPendingKeepIDs(std::move(draft.keeps));
    setViewPendingRejectIDs(std::move(draft.rejects));
    // Setting a draft also drops the reject-all reservation, so a caller that wants to keep it
    // must set it again afterwards.
    setViewPendingRejectAll(false);
}

bool AppStore::canChangeDecisionMode() const {
    return project_.has_value() && !opening_.isOpeningProject && !opening_.isRestoringLocalView &&
           !startupRestorePending();
}

std::optional<ReviewState> AppStore::pendingExplicitDecision(const platform::Uuid& assetID) const {
    if (!view_.viewExplicitBatchMode) return std::nullopt;
    // Keeps are looked up first, so a photo found in both sets would show as keep.
    if (view_.viewPendingKeepIDs.count(assetID)) return ReviewState::keep;
    if (view_.viewPendingRejectIDs.count(assetID)) return ReviewState::reject;
    return std::nullopt;
}

ReviewPresentation AppStore::reviewPresentation(const platform::Uuid& assetID) const {
    ReviewPresentation presentation;
    if (project_) {
        const auto& assets = project_->assets;
        const auto it = std::find_if(assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.id == assetID; });
        // For an unknown photo or with no project, saved keeps its default, while pending is still
        // filled in from the draft.
        if (it != assets.end()) presentation.saved = it->review;
    }
    presentation.pending = pendingExplicitDecision(assetID);
    return presentation;
}

void AppStore::setPreferInstantDecisions(bool on) {
    assign(workflowState_.preferInstantDecisions, on, StoreChange::view);
    if (const auto& defaults = environment_.persistence.defaults) {
        try {
            defaults->setValue(kPreferInstantDecisionsKey, platform::PreferenceValue(on));
        } catch (const std::exception&) {
            // A Boolean is always storable; the preference holds in memory regardless.
        }
    }
}

void AppStore::clearExplicitDraftHistory() {
    workflowState_.explicitDraftUndo.clear();
    workflowState_.explicitDraftRedo.clear();
}

// --- Switching the mode ----------------------------------------------------------------

void AppStore::prepareDecisionModeForGroup(const platform::Uuid& groupID) {
    // Leaving is what counts here: with no group selected, or when staying in the same one, the
    // mode is not touched.
    if (!view_.selectedGroupID || *view_.selectedGroupID == groupID) return;
    // Goes on only if the group being left is the one marked for a return to instant mode. Staged
    // decisions block the return, since switching would leave them without their mode.
    if (view_.viewInstantReturnGroupID != view_.selectedGroupID || hasExplicitDecisions()) return;
    // The mark is used up on leaving the group, even if the preference has changed and explicit
    // mode stays on.
    setViewInstantReturnGroupID(std::nullopt);
    if (workflowState_.preferInstantDecisions && view_.viewExplicitBatchMode) {
        setViewExplicitBatchMode(false);
        setViewBatchMode(false);
        setViewPendingRejectAll(false);
        clearExplicitDraftHistory();
    }
}

void AppStore::changeExplicitDecisionMode(bool explicitMode, bool automatic) {
    if (!canChangeDecisionMode() || inspectionRunning() || busyForDecisions()) return;
    // Going back to instant mode empties the pending sets below, so staged decisions must be saved
    // or cancelled first.
    if (!explicitMode && hasExplicitDecisions()) {
        refuseForStagedDecisions();
        return;
    }
    // The values from here on are the full state to put back if the save fails.
    const bool explicitBefore = view_.viewExplicitBatchMode;
    const bool batchBefore = view_.viewBatchMode;
    const ExplicitDecisionDraft draftBefore = explicitDraft();
    const bool rejectAllBefore = view_.viewPendingRejectAll;
    const bool fastBestBefore = view_.viewFastBestMode;
    const bool abBefore = view_.viewABMode;
    const auto instantReturnBefore = view_.viewInstantReturnGroupID;

    // Marks a group for return only when staging itself switched the mode on and instant is
    // preferred. A switch made by hand is not automatic, so it clears the mark and lasts beyond
    // the group.
    const bool returnsToInstant =
        automatic && explicitMode && !explicitBefore && !batchBefore && workflowState_.preferInstantDecisions;
    setViewInstantReturnGroupID(returnsToInstant ? view_.selectedGroupID : std::nullopt);
    // A reject-all reservation is turned into one reject for each shown photo, so it survives the
    // switch as an ordinary draft that can be changed photo by photo.
    if (explicitMode && !explicitBefore && rejectAllBefore) {
        setViewPendingRejectIDs(std::set<platform::Uuid>(view_.selectedAssetIDs.begin(), view_.selectedAssetIDs.end()));
        setViewPendingKeepIDs({});
    }
    setViewExplicitBatchMode(explicitMode);
    setViewBatchMode(explicitMode);
    setViewPendingRejectAll(false);
    if (!explicitMode) {
        setViewPendingKeepIDs({});
        setViewPendingRejectIDs({});
    }
    setViewFastBestMode(false);
    setViewABMode(false);

    // The save takes no arguments, so the view has to hold the new mode before this call. Old
    // snapshots are dropped on success because they belong to the mode before the switch.
    if (persistLocalViewResume()) {
        clearExplicitDraftHistory();
        setActivity(explicitMode ? kExplicitModeOn : kInstantModeOn);
        return;
    }
    setViewExplicitBatchMode(explicitBefore);
    setViewBatchMode(batchBefore);
    // This clears the reject-all reservation, so the line that restores it has to come after.
    setExplicitDraft(draftBefore);
    setViewPendingRejectAll(rejectAllBefore);
    setViewFastBestMode(fastBestBefore);
    setViewABMode(abBefore);
    setViewInstantReturnGroupID(instantReturnBefore);
    setActivity(kModeNotSaved);
}

// --- Staging -----------------------------------------------------------------------------

void AppStore::stageExplicitDecision(ReviewState decision, const platform::Uuid& assetID) {
    if (!isStageable(decision) || inspectionRunning() || !shows(view_.selectedAssetIDs, assetID) || busyForDecisions())
        return;
    if (!view_.viewExplicitBatchMode) {
        changeExplicitDecisionMode(true, true);
        // The switch can be refused or rolled back; its only sign here is the mode, so it is read
        // again before staging.
        if (!view_.viewExplicitBatchMode) return;
    }
    const ExplicitDecisionDraft before = explicitDraft();
    // Read before the photo is taken out of both sets, or the repeat test below would never see
    // the old choice.
    const std::optional<ReviewState> current = pendingExplicitDecision(assetID);
    ExplicitDecisionDraft draft = before;
    draft.keeps.erase(assetID);
    draft.rejects.erase(assetID);
    // Choosing the same decision again removes it. Reject on a photo staged as keep moves it to
    // the rejects, and a second reject leaves it undecided.
    if (current != decision) (decision == ReviewState::keep ? draft.keeps : draft.rejects).insert(assetID);
    // The reject-all reservation is not touched by a single staging.
    setViewPendingKeepIDs(draft.keeps);
    setViewPendingRejectIDs(draft.rejects);

    if (!persistLocalViewResume()) {
        // Only the two sets were changed, so only they are restored; setExplicitDraft would also
        // clear the reject-all reservation.
        setViewPendingKeepIDs(before.keeps);
        setViewPendingRejectIDs(before.rejects);
        setActivity(kStagingNotSaved);
        return;
    }
    auto& undo = workflowState_.explicitDraftUndo;
    undo.push_back(before);
    // A new choice starts a new branch, so steps undone earlier can no longer be redone.
    workflowState_.explicitDraftRedo.clear();
    // The oldest snapshot goes first, so the most recent kMaxStagingUndo steps stay undoable.
    if (undo.size() > ComparisonWorkflowState::kMaxStagingUndo) undo.erase(undo.begin());
    setActivity("未確定：採用" + std::to_string(view_.viewPendingKeepIDs.size()) + "枚・不採用" +
                std::to_string(view_.viewPendingRejectIDs.size()) + "枚。Enterで保存して次へ／同じボタンで選択解除");
}

void AppStore::stageAllExplicit(ReviewState decision) {
    if (!view_.viewExplicitBatchMode || inspectionRunning() || busyForDecisions() || !isStageable(decision)) return;
    const ExplicitDecisionDraft before = explicitDraft();
    const std::set<platform::Uuid> shown(view_.selectedAssetIDs.begin(), view_.selectedAssetIDs.end());
    // Replaces the whole draft instead of adding to it: with four photos shown and one staged as
    // keep, rejecting all leaves no keeps and four rejects.
    setExplicitDraft(decision == ReviewState::reject ? ExplicitDecisionDraft{{}, shown} : ExplicitDecisionDraft{shown, {}});
    if (!persistLocalViewResume()) {
        setExplicitDraft(before);
        return;
    }
    workflowState_.explicitDraftUndo.push_back(before);
    workflowState_.explicitDraftRedo.clear();
    setActivity("表示中" + std::to_string(view_.selectedAssetIDs.size()) + "枚だけ" + reviewWord(decision) +
                "を予約。Enterで保存して次の表示へ／Escで取消。未表示写真は変更しません");
}

void AppStore::cancelExplicitDecisions() {
    // An empty draft returns early, so cancelling twice adds no empty step to the undo stack.
    if (!view_.viewExplicitBatchMode || explicitDraft().empty() || busyForDecisions()) return;
    const ExplicitDecisionDraft before = explicitDraft();
    setExplicitDraft({});
    if (!persistLocalViewResume()) {
        setExplicitDraft(before);
        return;
    }
    // The cancelled draft becomes an undo step, so a cancel can itself be undone.
    workflowState_.explicitDraftUndo.push_back(before);
    workflowState_.explicitDraftRedo.clear();
    setActivity(kDraftCancelled);
}

bool AppStore::undoExplicitDraft() {
    if (!view_.viewExplicitBatchMode || inspectionRunning()) return false;
    // True means the request was dealt with here, even though nothing changes while busy; false
    // means there was no draft step to undo.
    if (busyForDecisions()) return true;
    auto& undo = workflowState_.explicitDraftUndo;
    if (undo.empty()) {
        // Staged decisions can exist without any snapshots. Undo then cancels the whole draft, and
        // that cancel leaves a snapshot for the next undo.
        if (!hasExplicitDecisions()) return false;
        cancelExplicitDecisions();
        return true;
    }
    const ExplicitDecisionDraft current = explicitDraft();
    // The snapshot is applied but stays on the stack until the save succeeds, so a failed undo can
    // be repeated.
    setExplicitDraft(undo.back());
    if (!persistLocalViewResume()) {
        setExplicitDraft(current);
        return true;
    }
    undo.pop_back();
    workflowState_.explicitDraftRedo.push_back(current);
    setActivity(kDraftUndone);
    return true;
}

bool AppStore::redoExplicitDraft() {
    auto& redo = workflowState_.explicitDraftRedo;
    if (!view_.viewExplicitBatchMode || redo.empty()) return false;
    if (busyForDecisions()) return true;
    const ExplicitDecisionDraft current = explicitDraft();
    // Mirrors undo: the step leaves the redo stack only after the save, and the draft it replaces
    // goes back to the undo stack.
    setExplicitDraft(redo.back());
    if (!persistLocalViewResume()) {
        setExplicitDraft(current);
        return true;
    }
    redo.pop_back();
    workflowState_.explicitDraftUndo.push_back(current);
    setActivity(kDraftRedone);
    return true;
}

std::set<platform::Uuid> AppStore::explicitCompletionRejectIDs() const {
    // Outside explicit mode, during an inspection or without a project nothing is completed, so
    // commitExplicitDecisions sees an empty set.
    if (!view_.viewExplicitBatchMode || inspectionRunning() || !project_) return {};
    const GroupRecord* group = selectedGroup();
    if (!group) return {};
    // The current draft is passed in, so the result has to be asked for again after each staging.
    return explicitCompletionRejects(*project_, *group, view_.selectedAssetIDs, explicitDraft());
}

// --- The store's own comparison workflow -------------------------------------------------

void AppStore::OwnComparisonWorkflow::prepareDecisionModeForGroup(const platform::Uuid& groupID) {
    store_.prepareDecisionModeForGroup(groupID);
}
bool AppStore::OwnComparisonWorkflow::showComparisonPage(const WorkflowQueue::Page& page) {
    return store_.showComparisonPage(page);
}
void AppStore::OwnComparisonWorkflow::moveComparisonPage(std::int64_t offset) { store_.moveComparisonPage(offset); }
void AppStore::OwnComparisonWorkflow::stageExplicitDecision(ReviewState state, const platform::Uuid& assetID) {
    store_.stageExplicitDecision(state, assetID);
}
// Rejects through the draft of explicit mode, so it does nothing in instant mode; the reservation
// for batch mode goes through reserveBatchRejectAll instead.
void AppStore::OwnComparisonWorkflow::stageExplicitRejectAll() { store_.stageAllExplicit(ReviewState::reject); }
void AppStore::OwnComparisonWorkflow::toggleBatchPendingKeep(std::int64_t index) { store_.togglePendingKeep(index); }
void AppStore::OwnComparisonWorkflow::markBatchPendingRejectAll() { store_.reserveBatchRejectAll(); }
bool AppStore::OwnComparisonWorkflow::undoExplicitDraft() { return store_.undoExplicitDraft(); }
bool AppStore::OwnComparisonWorkflow::redoExplicitDraft() { return store_.redoExplicitDraft(); }
// Empties the undo and redo snapshots only; the keeps and rejects now staged stay in the view.
void AppStore::OwnComparisonWorkflow::clearExplicitDrafts() { store_.clearExplicitDraftHistory(); }
void AppStore::OwnComparisonWorkflow::routeAfterSelectionSessionCompletion() {
    store_.routeAfterSelectionSessionCompletion();
}

}  // namespace selvarin
