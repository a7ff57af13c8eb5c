#include "store/inspection/InspectionReview.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"

namespace selvarin {

const InspectionSidebarCatalog& InspectionReview::inspectionSidebarCatalog(
    InspectionSidebarCatalog::Names names) const {
    const FocusWorkflowRecord& current = core_.workflowInForce();
    const std::optional<InspectionSession>& session = current.inspectionSession;
    static const std::vector<InspectionBatch> noBatches;
    const std::vector<InspectionBatch>& batches = session ? session->batches : noBatches;
    const platform::Uuid generation = core_.open().overviewProjectGeneration;
    const std::optional<platform::Uuid> currentID = session ? session->currentBatchID : std::nullopt;
    const bool completed = session && session->completed;
    const bool namesMissing =
        names == InspectionSidebarCatalog::Names::listed && sidebarCache_ && !sidebarCache_->catalog.namesListed;
    // The rows depend on neither the current page nor the session's end: a
    // page move keeps them and changes only those two.
    if (sidebarCache_ && !namesMissing && sidebarCache_->generation == generation && sidebarCache_->batches == batches) {
        sidebarCache_->catalog.currentID = currentID;
        sidebarCache_->catalog.sessionCompleted = completed;
        return sidebarCache_->catalog;
    }
    const ProjectRecord* project = core_.project() ? &*core_.project() : nullptr;
    sidebarCache_ =
        SidebarCache{generation, batches, InspectionSidebarCatalog(project, session, core_.reviewCatalog(), names)};
    return sidebarCache_->catalog;
}

void InspectionReview::selectInspectionSidebarBatch(const platform::Uuid& batchID) {
    const FocusWorkflowRecord current = core_.workflow();
    if (!current.singletonReview) return;
    if (busyForDecisions() || core_.links().faceReview().isFaceReviewBusy() || core_.hasExplicitDecisions()) return;
    if (!current.inspectionSession) return;
    const InspectionBatch* batch = findBatch(*current.inspectionSession, batchID);
    if (!batch || batch->shotIDs.empty()) return;
    if (current.inspectionSession->currentBatchID == batchID) return;
    cancelDraftSave();
    const std::optional<FocusWorkflowRecord> previous = core_.open().localWorkflow;
    const platform::Uuid first = batch->shotIDs.front();
    FocusWorkflowRecord changed = current;
    changed.positions = core_.inspectionCoordinator().positions;
    changed.inspectionSession->currentBatchID = batchID;
    changed.inspectionSession->selectedShotID = first;
    changed.inspectionSession->completed = false;
    core_.setLocalWorkflow(std::move(changed));
    if (!core_.persistLocalViewResume()) {
        core_.setLocalWorkflow(previous);
        core_.setActivity(kBatchNotSavedText);
        return;
    }
    setSelection({});
    state_.inspectionSelectionAnchorShotID.reset();
    setLoupeShot(first);
    clearDraftHistory();
    core_.presentationChanged(false);
    core_.setActivity(kBatchShownText);
}

void InspectionReview::nextPendingInspectionSidebarBatch() {
    const InspectionSidebarCatalog catalog = inspectionSidebarCatalog();
    std::int64_t index = -1;
    for (std::size_t i = 0; i < catalog.rows.size(); ++i)
        if (catalog.currentID && catalog.rows[i].id == *catalog.currentID) index = static_cast<std::int64_t>(i);
    const auto count = static_cast<std::int64_t>(catalog.rows.size());
    for (std::int64_t step = 1; step <= count; ++step) {
        const std::int64_t i = ((index + step) % count + count) % count;
        const auto& row = catalog.rows[static_cast<std::size_t>(i)];
        if (!row.confirmed) {
            selectInspectionSidebarBatch(row.id);
            return;
        }
    }
}

}  // namespace selvarin
