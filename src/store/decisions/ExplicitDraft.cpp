/*
 * Manages the unconfirmed choices and the switch between explicit and instant decisions. The
 * staged IDs and mode flags live in the core's view state, while the staging undo and redo stacks
 * and the instant preference live in state_. A staging change writes the view first and then asks
 * the core to persist it; on failure the earlier draft is put back, on success it goes onto the
 * undo stack. A successful mode change, a commit and a restored step clear both stacks, because
 * their drafts belong to the situation before.
 */
#include "store/decisions/StagedDecisions.h"

#include "platform/PreferenceStore.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/navigation/ActionGuards.h"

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

// The draft has a set for keeps and a set for rejects and nothing else, so other states cannot be
// staged.
bool isStageable(ReviewState state) { return state == ReviewState::keep || state == ReviewState::reject; }

bool shows(const std::vector<platform::Uuid>& shown, const platform::Uuid& id) {
    return std::find(shown.begin(), shown.end(), id) != shown.end();
}

}  // namespace

StagedDecisions::StagedDecisions(StoreCore& core) : core_(core) {
    // Without a preference store, or when the stored value is not a Boolean, the default of state_
    // stays in force.
    if (const auto& defaults = core_.environment().persistence.defaults)
        if (const auto stored = defaults->value(kPreferInstantDecisionsKey); stored && stored->ifBool())
            state_.preferInstantDecisions = *stored->ifBool();
}

// --- Shared guards ---------------------------------------------------------------

void StagedDecisions::refuseForStagedDecisions() {
    core_.setActivity(core_.hasUnconfirmedSave() ? ActionGuards::kStagedDecisionsUnconfirmedText
                                     : ActionGuards::kStagedDecisionsText);
}

bool StagedDecisions::inspectionRunning() const { return core_.workflowInForce().singletonReview; }

bool StagedDecisions::busyForDecisions() const {
    return core_.isFileOperationRunning() || core_.followers().showingFinishCheck();
}

ExplicitDecisionDraft StagedDecisions::explicitDraft() const {
    return ExplicitDecisionDraft{core_.view().viewPendingKeepIDs, core_.view().viewPendingRejectIDs};
}

// Replacing the draft also ends a reject-all reservation. A caller that has to preserve that flag
// must set it again afterwards, as the rollback in changeExplicitDecisionMode does.
void StagedDecisions::setExplicitDraft(ExplicitDecisionDraft draft) {
    core_.setViewPendingKeepIDs(std::move(draft.keeps));
    core_.setViewPendingRejectIDs(std::move(draft.rejects));
    core_.setViewPendingRejectAll(false);
}

bool StagedDecisions::canChangeDecisionMode() const {
    return core_.project().has_value() && !core_.openRequest().isOpeningProject &&
           !core_.openRequest().isRestoringLocalView && !core_.followers().startupRestorePending();
}

// Outside explicit mode nothing counts as staged, even if the pending sets still hold IDs.
std::optional<ReviewState> StagedDecisions::pendingExplicitDecision(const platform::Uuid& assetID) const {
    if (!core_.view().viewExplicitBatchMode) return std::nullopt;
    if (core_.view().viewPendingKeepIDs.count(assetID)) return ReviewState::keep;
    if (core_.view().viewPendingRejectIDs.count(assetID)) return ReviewState::reject;
    return std::nullopt;
}

ReviewPresentation StagedDecisions::reviewPresentation(const platform::Uuid& assetID) const {
    // Starts as unreviewed, which is what remains when there is no catalog or the catalog does not
    // find the ID.
    ReviewPresentation presentation;
    // The file through the catalog's index of the project's files: no pass over every file per tile.
    if (const ProjectReviewCatalog* catalog = core_.reviewCatalog())
        if (const AssetRecord* asset = catalog->asset(assetID, core_.project()->assets))
            presentation.saved = asset->review;
    presentation.pending = pendingExplicitDecision(assetID);
    return presentation;
}

void StagedDecisions::setPreferInstantDecisions(bool on) {
    core_.assign(state_.preferInstantDecisions, on, StoreChange::view);
    if (const auto& defaults = core_.environment().persistence.defaults) {
        try {
            defaults->setValue(kPreferInstantDecisionsKey, platform::PreferenceValue(on));
        } catch (const std::exception&) {
            // A Boolean is always storable; the preference holds in memory regardless.
        }
    }
}

void StagedDecisions::clearExplicitDraftHistory() {
    state_.explicitDraftUndo.clear();
    state_.explicitDraftRedo.clear();
}

// Has to be called while the old group is still selected, since it compares that selection with
// the group to come. Moving within the same group does nothing.
void StagedDecisions::prepareDecisionModeForGroup(const platform::Uuid& groupID) {
    if (!core_.view().selectedGroupID || *core_.view().selectedGroupID == groupID) return;
    // Acts only if the group being left is the one marked for a return to instant mode, and never
    // while decisions are staged, so leaving a group this way cannot discard a draft.
    if (core_.view().viewInstantReturnGroupID != core_.view().selectedGroupID || core_.hasExplicitDecisions()) return;
    core_.setViewInstantReturnGroupID(std::nullopt);
    // The marker is dropped in either case, but the mode flips only if the user still prefers
    // instant decisions.
    if (state_.preferInstantDecisions && core_.view().viewExplicitBatchMode) {
        core_.setViewExplicitBatchMode(false);
        core_.setViewBatchMode(false);
        core_.setViewPendingRejectAll(false);
        clearExplicitDraftHistory();
    }
}

// Applies the new mode to the view, persists it, and restores every changed field if that fails.
// Leaving explicit mode is refused while decisions are staged, because the switch empties the
// draft. The automatic flag marks a switch caused by staging a photo, not one the user asked for.
void StagedDecisions::changeExplicitDecisionMode(bool explicitMode, bool automatic) {
    if (!canChangeDecisionMode() || inspectionRunning() || busyForDecisions()) return;
    if (!explicitMode && core_.hasExplicitDecisions()) {
        refuseForStagedDecisions();
        return;
    }
    // These copies cover the view fields written below and serve the rollback at the end; a field
    // newly changed here needs a copy as well.
    const bool explicitBefore = core_.view().viewExplicitBatchMode;
    const bool batchBefore = core_.view().viewBatchMode;
    const ExplicitDecisionDraft draftBefore = explicitDraft();
    const bool rejectAllBefore = core_.view().viewPendingRejectAll;
    const bool fastBestBefore = core_.view().viewFastBestMode;
    const bool abBefore = core_.view().viewABMode;
    const auto instantReturnBefore = core_.view().viewInstantReturnGroupID;

    // Only an automatic switch out of plain instant mode remembers the group to return from. A
    // switch made by hand stores no group, so explicit mode then lasts across groups.
    const bool returnsToInstant =
        automatic && explicitMode && !explicitBefore && !batchBefore && state_.preferInstantDecisions;
    core_.setViewInstantReturnGroupID(returnsToInstant ? core_.view().selectedGroupID : std::nullopt);
    // A pending reject-all becomes an ordinary draft: with five photos shown, all five IDs are
    // staged as rejects and the keeps are emptied, so each can then be changed singly.
    if (explicitMode && !explicitBefore && rejectAllBefore) {
        core_.setViewPendingRejectIDs(std::set<platform::Uuid>(core_.view().selectedAssetIDs.begin(),
                                                               core_.view().selectedAssetIDs.end()));
        core_.setViewPendingKeepIDs({});
    }
    core_.setViewExplicitBatchMode(explicitMode);
    core_.setViewBatchMode(explicitMode);
    core_.setViewPendingRejectAll(false);
    if (!explicitMode) {
        core_.setViewPendingKeepIDs({});
        core_.setViewPendingRejectIDs({});
    }
    core_.setViewFastBestMode(false);
    core_.setViewABMode(false);

    // The stacks are cleared only after a successful save; a rolled-back switch therefore keeps
    // its staging undo.
    if (core_.persistLocalViewResume()) {
        clearExplicitDraftHistory();
        core_.setActivity(explicitMode ? kExplicitModeOn : kInstantModeOn);
        return;
    }
    core_.setViewExplicitBatchMode(explicitBefore);
    core_.setViewBatchMode(batchBefore);
    // Must come before the reject-all flag is restored, because setExplicitDraft resets that flag
    // to false.
    setExplicitDraft(draftBefore);
    core_.setViewPendingRejectAll(rejectAllBefore);
    core_.setViewFastBestMode(fastBestBefore);
    core_.setViewABMode(abBefore);
    core_.setViewInstantReturnGroupID(instantReturnBefore);
    core_.setActivity(kModeNotSaved);
}

// Stages one shown photo, or takes it back when the same decision is given twice. Photos off the
// page are ignored, as commitExplicitDecisions would refuse a draft containing them.
void StagedDecisions::stageExplicitDecision(ReviewState decision, const platform::Uuid& assetID) {
    if (!isStageable(decision) || inspectionRunning() || !shows(core_.view().selectedAssetIDs, assetID)
        || busyForDecisions())
        return;
    if (!core_.view().viewExplicitBatchMode) {
        changeExplicitDecisionMode(true, true);
        // The switch can be refused or rolled back, so the mode is read again rather than assumed.
        if (!core_.view().viewExplicitBatchMode) return;
    }
    const ExplicitDecisionDraft before = explicitDraft();
    const std::optional<ReviewState> current = pendingExplicitDecision(assetID);
    ExplicitDecisionDraft draft = before;
    // Erasing from both sets first keeps them disjoint. A photo staged as keep and given keep
    // again ends in neither set; given reject, it moves over to the rejects.
    draft.keeps.erase(assetID);
    draft.rejects.erase(assetID);
    if (current != decision) (decision == ReviewState::keep ? draft.keeps : draft.rejects).insert(assetID);
    // The reject-all reservation is not touched by a single staging.
    core_.setViewPendingKeepIDs(draft.keeps);
    core_.setViewPendingRejectIDs(draft.rejects);

    if (!core_.persistLocalViewResume()) {
        core_.setViewPendingKeepIDs(before.keeps);
        core_.setViewPendingRejectIDs(before.rejects);
        core_.setActivity(kStagingNotSaved);
        return;
    }
    auto& undo = state_.explicitDraftUndo;
    // Recorded only once the draft is saved, so a failed staging leaves no empty undo step. The
    // redo drafts followed from the state now abandoned and are dropped.
    undo.push_back(before);
    state_.explicitDraftRedo.clear();
    // The oldest draft gives way once the limit is exceeded.
    if (undo.size() > StagedDecisionsState::kMaxStagingUndo) undo.erase(undo.begin());
    core_.setActivity("未確定：採用" + std::to_string(core_.view().viewPendingKeepIDs.size()) + "枚・不採用" +
                std::to_string(core_.view().viewPendingRejectIDs.size()) + "枚。Enterで保存して次へ／同じボタンで選択解除");
}

// Replaces the whole draft instead of adding to it: photos staged the other way change sides, and
// the opposite set ends up empty. Only the IDs on the current page are included.
void StagedDecisions::stageAllExplicit(ReviewState decision) {
    if (!core_.view().viewExplicitBatchMode || inspectionRunning() || busyForDecisions()
        || !isStageable(decision)) return;
    const ExplicitDecisionDraft before = explicitDraft();
    const std::set<platform::Uuid> shown(core_.view().selectedAssetIDs.begin(), core_.view().selectedAssetIDs.end());
    setExplicitDraft(decision == ReviewState::reject ? ExplicitDecisionDraft{{}, shown} : ExplicitDecisionDraft{shown,
            {}});
    if (!core_.persistLocalViewResume()) {
        setExplicitDraft(before);
        return;
    }
    state_.explicitDraftUndo.push_back(before);
    state_.explicitDraftRedo.clear();
    core_.setActivity("表示中" + std::to_string(core_.view().selectedAssetIDs.size()) + "枚だけ" + reviewWord(decision) +
                "を予約。Enterで保存して次の表示へ／Escで取消。未表示写真は変更しません");
}

// Empties the draft without touching saved decisions. The cancelled draft goes onto the undo
// stack, so undoExplicitDraft can bring it back.
void StagedDecisions::cancelExplicitDecisions() {
    if (!core_.view().viewExplicitBatchMode || explicitDraft().empty() || busyForDecisions()) return;
    const ExplicitDecisionDraft before = explicitDraft();
    setExplicitDraft({});
    if (!core_.persistLocalViewResume()) {
        setExplicitDraft(before);
        return;
    }
    state_.explicitDraftUndo.push_back(before);
    state_.explicitDraftRedo.clear();
    core_.setActivity(kDraftCancelled);
}

// Returns false when there is no staging to undo here, and true when the request was taken up,
// which includes being held back by a running operation or a failed save.
bool StagedDecisions::undoExplicitDraft() {
    if (!core_.view().viewExplicitBatchMode || inspectionRunning()) return false;
    if (busyForDecisions()) return true;
    auto& undo = state_.explicitDraftUndo;
    // Choices can be staged with no history behind them, for instance after restoreAfterStep,
    // which sets a draft and clears the stacks. Undo then cancels them all at once.
    if (undo.empty()) {
        if (!core_.hasExplicitDecisions()) return false;
        cancelExplicitDecisions();
        return true;
    }
    const ExplicitDecisionDraft current = explicitDraft();
    // The entry is copied and stays on the stack until the save succeeds, so a failure loses
    // neither the current draft nor the undo step.
    setExplicitDraft(undo.back());
    if (!core_.persistLocalViewResume()) {
        setExplicitDraft(current);
        return true;
    }
    undo.pop_back();
    state_.explicitDraftRedo.push_back(current);
    core_.setActivity(kDraftUndone);
    return true;
}

// Mirrors undoExplicitDraft: the replaced draft moves to the undo stack, and the redo entry is
// removed only after the save.
bool StagedDecisions::redoExplicitDraft() {
    auto& redo = state_.explicitDraftRedo;
    if (!core_.view().viewExplicitBatchMode || redo.empty()) return false;
    if (busyForDecisions()) return true;
    const ExplicitDecisionDraft current = explicitDraft();
    setExplicitDraft(redo.back());
    if (!core_.persistLocalViewResume()) {
        setExplicitDraft(current);
        return true;
    }
    redo.pop_back();
    state_.explicitDraftUndo.push_back(current);
    core_.setActivity(kDraftRedone);
    return true;
}

// Evaluated afresh from the current group, page and draft on each call, so the answer changes as
// soon as any of them does. Without explicit mode, a project or a selected group it is empty.
std::set<platform::Uuid> StagedDecisions::explicitCompletionRejectIDs() const {
    if (!core_.view().viewExplicitBatchMode || inspectionRunning() || !core_.project()) return {};
    const GroupRecord* group = core_.selectedGroup();
    if (!group) return {};
    return explicitCompletionRejects(*core_.project(), *group, core_.view().selectedAssetIDs, explicitDraft());
}

// Takes copies of the mode flags, return group and both stacks, for putBack to restore after a
// change that did not go through. The staged keeps and rejects are not part of it, and putBack
// leaves them as it finds them.
StagedDecisions::Handover StagedDecisions::handover() const {
    const ScreenViewState& view = core_.view();
    return Handover{view.viewExplicitBatchMode, view.viewBatchMode,          view.viewPendingRejectAll,
                    view.viewInstantReturnGroupID, state_.explicitDraftUndo, state_.explicitDraftRedo};
}

void StagedDecisions::putBack(const Handover& before) {
    core_.setViewExplicitBatchMode(before.explicitMode);
    core_.setViewBatchMode(before.batchMode);
    core_.setViewPendingRejectAll(before.rejectAll);
    core_.setViewInstantReturnGroupID(before.instantReturnGroupID);
    state_.explicitDraftUndo = before.draftUndo;
    state_.explicitDraftRedo = before.draftRedo;
}

// Only changes memory; commitExplicitDecisions calls this after its save and persists the view
// itself once the new selection is set.
void StagedDecisions::draftCommitted(bool staysExplicit, std::optional<platform::Uuid> returnGroup) {
    setExplicitDraft({});
    clearExplicitDraftHistory();
    core_.setViewExplicitBatchMode(staysExplicit);
    core_.setViewBatchMode(staysExplicit);
    core_.setViewInstantReturnGroupID(std::move(returnGroup));
}

// Puts back the draft stored with an undo or redo step, then the mode as far as the step knows it.
// With neither explicitMode nor batchMode present, the mode flags and return group stay as they
// are.
void StagedDecisions::restoreAfterStep(AfterStep after) {
    core_.setViewPendingKeepIDs(std::move(after.keeps));
    core_.setViewPendingRejectAll(after.rejectAll);
    core_.setViewPendingRejectIDs(std::move(after.rejects));
    if (after.explicitMode) {
        core_.setViewExplicitBatchMode(*after.explicitMode);
        core_.setViewBatchMode(*after.explicitMode);
        core_.setViewInstantReturnGroupID(std::move(after.instantReturnGroupID));
    } else if (after.batchMode) {
        // A step carrying only batchMode always turns batch mode on, its value deciding just
        // whether that is explicit; it knows no return group, so the marker is cleared.
        core_.setViewExplicitBatchMode(*after.batchMode);
        core_.setViewBatchMode(true);
        core_.setViewInstantReturnGroupID(std::nullopt);
    }
    // The stacks describe stagings around another draft, and undoing into them would overwrite the
    // one just restored.
    clearExplicitDraftHistory();
}

}  // namespace selvarin
