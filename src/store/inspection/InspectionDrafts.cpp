/*
 * Turns a wanted set of rejected shots into review decisions, steps such sets back and forth
 * between an undo and a redo stack, and stores the loupe positions. A step replays a stored set
 * through setInspectionDraft, which applies just the difference from the catalog's states. Without
 * a current batch, neither changes a decision.
 */
#include "store/inspection/InspectionReview.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"

namespace selvarin {

void InspectionReview::saveInspectionDraft() {
    // The coordinator holds the live positions, so they go into the record before the view resume
    // is persisted; that last call runs even without a local workflow.
    if (core_.open().localWorkflow) {
        FocusWorkflowRecord local = *core_.open().localWorkflow;
        local.positions = core_.inspectionCoordinator().positions;
        core_.setLocalWorkflow(std::move(local));
    }
    core_.persistLocalViewResume();
}

void InspectionReview::setInspectionDraft(const std::set<platform::Uuid>& rejects) {
    const auto batch = inspectionBatch();
    if (!batch) return;
    std::set<platform::Uuid> current;
    if (const ProjectReviewCatalog* catalog = core_.reviewCatalog())
        for (const auto& shot : batch->shotIDs)
            if (const auto found = catalog->effectiveStates.find(shot);
                found != catalog->effectiveStates.end() && found->second == ReviewState::reject)
                current.insert(shot);
    // With A and B rejected and B and C wanted, C is added and A withdrawn; B is left alone, and
    // equal sets apply nothing.
    std::set<platform::Uuid> added;
    std::set<platform::Uuid> withdrawn;
    for (const auto& shot : rejects)
        if (!current.count(shot)) added.insert(shot);
    for (const auto& shot : current)
        if (!rejects.count(shot)) withdrawn.insert(shot);
    if (!added.empty()) applyInspectionDecisions({}, added, "不採用");
    if (!withdrawn.empty()) applyInspectionDecisions(withdrawn, {}, "採用");
}

bool InspectionReview::stepDraft(bool undo) {
    if (!inspecting()) return false;
    auto& from = undo ? state_.draftUndo : state_.draftRedo;
    auto& to = undo ? state_.draftRedo : state_.draftUndo;
    if (from.empty()) return false;
    const std::set<platform::Uuid> taken = std::move(from.back());
    from.pop_back();
    const auto batch = inspectionBatch();
    if (!batch) return false;
    // The set in force goes onto the opposite stack before it is replaced, so the reverse step can
    // bring it back.
    to.push_back(batch->draftReject);
    restoringDraft_ = true;
    setInspectionDraft(taken);
    restoringDraft_ = false;
    return true;
}

bool InspectionReview::undoInspectionDraft() { return stepDraft(true); }

bool InspectionReview::redoInspectionDraft() { return stepDraft(false); }

void InspectionReview::clearInspectionSelection() {
    setSelection({});
    state_.inspectionSelectionAnchorShotID.reset();
    clearDraftHistory();
}

}  // namespace selvarin
