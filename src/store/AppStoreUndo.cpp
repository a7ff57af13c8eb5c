/*
 * Steps the recorded review history one entry back or forward, both directions sharing one body. A
 * request goes first to the comparison drafts, then to the inspection drafts, and reaches the
 * history only when neither takes it. The step is then built on copies of the project and the
 * history record, which are handed over in a single commit. The page, pending marks and batch
 * modes of the view follow only after that commit succeeds, so they must be copied out of the
 * entry beforehand.
 */
#include "store/AppStore.h"

namespace selvarin {

void AppStore::undoReview() { stepHistory(true); }

void AppStore::redoReview() { stepHistory(false); }

void AppStore::stepHistory(bool undo) {
    // A draft that takes the step ends the request, so one undo never changes both a draft and the
    // recorded history.
    if (undo ? comparison_.undoExplicitDraft() : comparison_.redoExplicitDraft()) return;
    if (undo ? inspection_.undoInspectionDraft() : inspection_.redoInspectionDraft()) return;
    // The test order matters: the record is dereferenced only once it is known to exist.
    if (!project_ || !open_.v12Record || (undo ? open_.v12Record->undoHistory : open_.v12Record->redoHistory).empty()) {
        setActivity(undo ? undo_text::kNothingToUndo : undo_text::kNothingToRedo);
        return;
    }

    ProjectV12Record history = editableHistory();
    // With A and B in the undo list and nothing to redo, an undo leaves A in the first list and B
    // in the second; a redo then moves B back.
    std::vector<FastUndoEntry>& from = undo ? history.undoHistory : history.redoHistory;
    std::vector<FastUndoEntry>& to = undo ? history.redoHistory : history.undoHistory;
    // The step moves unchanged from the end of one list to the end of the other.
    to.push_back(std::move(from.back()));
    from.pop_back();
    // Read through the receiving list, because the source element has been moved from and popped.
    // The reference points into the history copy and must not be used once that copy is moved into
    // the commit.
    const FastUndoEntry& entry = to.back();
    // The half of the step that this direction writes back.
    const auto& workflowSide = undo ? entry.beforeWorkflow : entry.afterWorkflow;
    const auto& groups = undo ? entry.beforeGroups : entry.afterGroups;
    const auto& pendingKeeps = undo ? entry.beforePendingKeepIDs : entry.afterPendingKeepIDs;
    const auto& pendingRejectAll = undo ? entry.beforePendingRejectAll : entry.afterPendingRejectAll;
    const auto& pendingRejects = undo ? entry.beforePendingRejectIDs : entry.afterPendingRejectIDs;
    const auto& settings = undo ? entry.beforeSettings : entry.afterSettings;
    const auto& facePages = undo ? entry.beforeFacePages : entry.afterFacePages;
    const auto& groupID = undo ? entry.beforeGroupID : entry.afterGroupID;
    const auto& visible = undo ? entry.beforeVisibleAssetIDs : entry.afterVisibleAssetIDs;
    const auto& extension = undo ? entry.beforeExtension : entry.afterExtension;
    const auto& explicitMode = undo ? entry.beforeExplicitDecisionMode : entry.afterExplicitDecisionMode;
    const auto& instantReturn = undo ? entry.beforeInstantReturnGroupID : entry.afterInstantReturnGroupID;

    ProjectRecord changed = editableProject();
    // A draft save still waiting on its timer would otherwise fire after this step, so it is
    // cancelled before the positions are replaced.
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
    if (workflowSide) inspectionCoordinator_.positions = workflowSide->positions;
    applyReviewChanges(changed, undo ? entry.before : entry.after);
    if (workflowSide) {
        history.focusWorkflow = *workflowSide;
    } else if (history.focusWorkflow) {
        // A step that recorded no workflow closes an inspection session left open in it.
        history.focusWorkflow->singletonReview = false;
    }
    // Only undo clears the finished mark; a redo leaves it as it stands.
    if (undo) setComparisonFinished(false);
    if (groups) applyGroupsSnapshot(changed, *groups);
    // An absent value means the step recorded nothing for that field, and the copy keeps what it
    // already holds.
    if (pendingKeeps) history.pendingKeepIDs = *pendingKeeps;
    if (pendingRejectAll) history.pendingRejectAll = *pendingRejectAll;
    if (settings) changed.settings = *settings;
    if (facePages) history.facePages = *facePages;
    // Written after the settings snapshot, which replaces the whole settings value and would
    // overwrite the group and the visible photos.
    changed.settings.lastGroupID = groupID;
    changed.settings.visibleAssetIDs = visible;

    // Only the step's photos change, unless it puts the groups back too.
    std::optional<std::vector<platform::Uuid>> changedPhotos;
    if (!groups) changedPhotos = photosOf(undo ? entry.before : entry.after);
    // What the step leaves in the view state, taken before the commit replaces the entry's record.
    const std::string label = entry.label;
    const std::optional<platform::Uuid> shownGroup = groupID;
    const std::vector<platform::Uuid> shownPhotos = visible;
    const bool restoresFacePages = facePages.has_value();
    const std::set<platform::Uuid> keeps = pendingKeeps ? std::set<platform::Uuid>(pendingKeeps->begin(), pendingKeeps->end())
                                                        : std::set<platform::Uuid>{};
    const bool rejectAll = pendingRejectAll.value_or(false);
    const std::set<platform::Uuid> rejects =
        pendingRejects ? std::set<platform::Uuid>(pendingRejects->begin(), pendingRejects->end())
                       : std::set<platform::Uuid>{};
    const std::optional<bool> mode = explicitMode;
    const std::optional<platform::Uuid> returnGroup = instantReturn;
    const std::optional<bool> batchMode = entry.explicitBatchMode;
    const bool carriesWorkflow = workflowSide.has_value();
    std::optional<ProjectExtensionRecord> extra = extension;
    // This computer's own layout choices, which a step without a workflow leaves as they are.
    const FocusWorkflowRecord machine = workflow();

    // A refused commit drops both edited copies, so the entry stays in its original list and the
    // same step can be tried again.
    if (!commitProjectDomainMutation(std::move(changed), std::move(history), std::move(extra), std::nullopt,
                                     std::move(changedPhotos)))
        return;

    moveToCommittedPage(shownGroup, shownPhotos);
    if (open_.v12Record && open_.v12Record->focusWorkflow) {
        FocusWorkflowRecord local = *open_.v12Record->focusWorkflow;
        // With a comparisonPolicy of 6 in use here and 4 in the committed record, a step without a
        // workflow keeps 6, while one that carries a workflow brings in 4.
        if (!carriesWorkflow) {
            local.comparisonPolicy = machine.comparisonPolicy;
            local.singletonBatchSize = machine.singletonBatchSize;
            local.dockSide = machine.dockSide;
            local.dockFraction = machine.dockFraction;
        }
        setLocalWorkflow(std::move(local));
    }
    setViewPendingKeepIDs(keeps);
    setViewPendingRejectAll(rejectAll);
    setViewPendingRejectIDs(rejects);
    // A recorded mode wins and also sets the return group, even to none. Failing that, a recorded
    // batch mode turns batch mode on and clears the return group. With neither, all three stay
    // untouched.
    if (mode) {
        setViewExplicitBatchMode(*mode);
        setViewBatchMode(*mode);
        setViewInstantReturnGroupID(returnGroup);
    } else if (batchMode) {
        setViewExplicitBatchMode(*batchMode);
        setViewBatchMode(true);
        setViewInstantReturnGroupID(std::nullopt);
    }
    // Drafts are asked first on the next undo or redo, so one left over here could be stepped in
    // place of the recorded history.
    comparison_.clearExplicitDrafts();
    persistLocalViewResume();
    presentationChanged(false);
    if (restoresFacePages && view_.faceMemoryKey) comparison_.restoreFaceMemory(*view_.faceMemoryKey);
    setActivity(undo ? undo_text::undoneStatus(label) : undo_text::redoneStatus(label));
    if (view_.viewFaceMode) comparison_.detectVisibleFaces(false);
}

}  // namespace selvarin
