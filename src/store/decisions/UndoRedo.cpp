/*
 * Steps undo and redo through three layers: the explicit draft, the inspection draft and the
 * project's saved history. The first layer that takes the request ends it. For the saved history,
 * stepHistory moves one entry between the two lists of a copied companion record, writes the
 * entry's before or after half into a copy of the project, and commits both copies together. Only
 * after the commit does it bring the page, the layout, the staged choices and the face pages in
 * line. undoHint reads the same two lists.
 */
#include "store/decisions/ReviewDecisions.h"

#include "model/TextCase.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"
#include "store/facemode/FaceMode.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace selvarin {

namespace {

}  // namespace

// Without a companion record both lists count as empty, so the hint is still formed by the same
// function.
std::string ReviewDecisions::undoHint() const {
    static const std::vector<FastUndoEntry> none;
    if (!core_.open().v12Record) return undo_text::hint(none, none);
    return undo_text::hint(core_.open().v12Record->undoHistory, core_.open().v12Record->redoHistory);
}

void ReviewDecisions::undoReview() { stepHistory(true); }

void ReviewDecisions::redoReview() { stepHistory(false); }

void ReviewDecisions::stepHistory(bool undo) {
    // A draft that takes the step returns here, so one key press never changes both a draft and
    // the saved history.
    if (undo ? staged_.undoExplicitDraft() : staged_.redoExplicitDraft()) return;
    if (undo ? inspection_.undoInspectionDraft() : inspection_.redoInspectionDraft()) return;
    // Only the list for the requested direction is tested. The project and record tests come first
    // because the list is read through the record.
    if (!core_.project() || !core_.open().v12Record
        || (undo ? core_.open().v12Record->undoHistory : core_.open().v12Record->redoHistory).empty()) {
        core_.setActivity(undo ? undo_text::kNothingToUndo : undo_text::kNothingToRedo);
        return;
    }

    // The lists are changed in this copy, so a refused commit leaves the open record's history as
    // it was. With undo [A, B] and redo [C], an undo gives [A] and [C, B], and a redo straight
    // after takes B back from the end.
    ProjectV12Record history = core_.editableHistory();
    std::vector<FastUndoEntry>& from = undo ? history.undoHistory : history.redoHistory;
    std::vector<FastUndoEntry>& to = undo ? history.redoHistory : history.undoHistory;
    // The step moves unchanged from the end of one list to the end of the other.
    to.push_back(std::move(from.back()));
    from.pop_back();
    // Taken from the destination list, as the slot in `from` is gone. It and the references below
    // point into `history`, so they must not be used once that record is moved into the commit.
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

    ProjectRecord changed = core_.editableProject();
    if (core_.save().draftSaveWork) core_.save().draftSaveWork->cancel();
    if (workflowSide) core_.inspectionCoordinator().positions = workflowSide->positions;
    applyReviewChanges(changed, undo ? entry.before : entry.after);
    if (workflowSide) {
        history.focusWorkflow = *workflowSide;
    } else if (history.focusWorkflow) {
        // A step that recorded no workflow closes an inspection session left open in it.
        history.focusWorkflow->singletonReview = false;
    }
    if (undo) navigation_.setComparisonFinished(false);
    // From here on, a part the step did not record leaves the present value in place.
    if (groups) applyGroupsSnapshot(changed, *groups);
    if (pendingKeeps) history.pendingKeepIDs = *pendingKeeps;
    if (pendingRejectAll) history.pendingRejectAll = *pendingRejectAll;
    if (settings) changed.settings = *settings;
    if (facePages) history.facePages = *facePages;
    // These two must follow the settings: a recorded settings snapshot replaces the whole object
    // and would overwrite the step's own group and page.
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
    // A part the step did not record reaches the staged decisions as an empty set, or as false for
    // the reservation.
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
    const FocusWorkflowRecord machine = core_.workflow();

    // A refused commit returns before the page, the layout and the staged choices are touched.
    // From here on only the copies made above are used.
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::move(extra), std::nullopt,
                                     std::move(changedPhotos)))
        return;

    core_.moveToCommittedPage(shownGroup, shownPhotos);
    if (core_.open().v12Record && core_.open().v12Record->focusWorkflow) {
        FocusWorkflowRecord local = *core_.open().v12Record->focusWorkflow;
        // A step that carries a workflow brings its own layout along. Otherwise these four values
        // come from the workflow in force before the commit, so undoing a plain decision does not
        // move the dock or change the batch size.
        if (!carriesWorkflow) {
            local.comparisonPolicy = machine.comparisonPolicy;
            local.singletonBatchSize = machine.singletonBatchSize;
            local.dockSide = machine.dockSide;
            local.dockFraction = machine.dockFraction;
        }
        core_.setLocalWorkflow(std::move(local));
    }
    staged_.restoreAfterStep(StagedDecisions::AfterStep{keeps, rejectAll, rejects, mode, returnGroup, batchMode});
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
    // Face memory is reloaded only when the step put face pages back and the view has a key to
    // load them by.
    if (restoresFacePages
        && core_.view().faceMemoryKey) faceMode_.restoreFaceMemory(*core_.view().faceMemoryKey);
    core_.setActivity(undo ? undo_text::undoneStatus(label) : undo_text::redoneStatus(label));
    if (core_.view().viewFaceMode) faceMode_.detectVisibleFaces(false);
}

}  // namespace selvarin
