/*
 * Reopens a saved inspection session and writes the point to resume from, with both paths going
 * through InspectionResume::validated first. Reopening works on a copy of the session, stores it
 * in the working copy and then resets the view state around it. The checkpoint goes the other way
 * round: it writes the snapshot first and changes the records in memory after that.
 */
#include "store/inspection/InspectionReview.h"

#include "model/ProjectV12Record.h"
#include "platform/MainQueue.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/inspection/InspectionResume.h"

#include <algorithm>

namespace selvarin {

bool InspectionReview::restoreSavedInspectionSession(const std::optional<platform::Uuid>& selecting) {
    if (!core_.project()) return false;
    const FocusWorkflowRecord current = core_.workflow();
    std::optional<InspectionSession> session = InspectionResume::validated(current.inspectionSession, *core_.project());
    if (!session) return false;
    if (selecting) {
        const auto holding = std::find_if(session->batches.begin(), session->batches.end(), [&](const InspectionBatch& b) {
            return std::find(b.shotIDs.begin(), b.shotIDs.end(), *selecting) != b.shotIDs.end();
        });
        // Nothing has been stored yet, so a shot that is on no page leaves the working copy and
        // the view as they were.
        if (holding == session->batches.end()) return false;
        // Page and shot change together, because a selected shot must lie on the current page for
        // the session to pass validation again.
        session->currentBatchID = holding->id;
        session->selectedShotID = *selecting;
    }
    // Stored as the working copy, made from the workflow in force when there
    // is none yet, so that a reopened session is always the one shown.
    FocusWorkflowRecord local = core_.open().localWorkflow ? *core_.open().localWorkflow : current;
    local.inspectionSession = session;
    // inspecting() and the checkpoint go by this flag, not by whether a session is present.
    local.singletonReview = true;
    core_.setLocalWorkflow(std::move(local));

    core_.followers().showSingleShotGroups();
    setSelection({});
    state_.inspectionSelectionAnchorShotID.reset();
    setLoupeShot(session->selectedShotID);
    // The draft sets belong to the page shown before; kept, an undo would bring back rejects of
    // another page.
    clearDraftHistory();
    return true;
}

bool InspectionReview::checkpointInspectionResume(bool forUpdate) {
    core_.mainQueue().assertMainThread("InspectionReview::checkpointInspectionResume");
    const FocusWorkflowRecord current = core_.workflow();
    if (!current.singletonReview || !core_.project()) return false;
    // Several selected shots stop only a checkpoint made for an update; any other goes on with
    // them.
    if (forUpdate && state_.inspectionSelectedShotIDs.size() > 1)
        throw SelvarinAgentFailure::analysisIncomplete(kSeveralSelectedText);
    const ProjectRecord& project = *core_.project();
    if (!InspectionResume::validated(current.inspectionSession, project))
        throw SelvarinAgentFailure::analysisIncomplete(kUnverifiedResumeText);

    ProjectV12Record history = core_.open().v12Record ? *core_.open().v12Record : ProjectV12Record::bootstrap(project);
    FocusWorkflowRecord workflow = current;
    // The positions in use are the coordinator's, so they are copied in before the workflow goes
    // into both the history and the working copy.
    workflow.positions = core_.inspectionCoordinator().positions;
    history.focusWorkflow = workflow;

    StoreCore::SnapshotWrite proven;
    proven.proveUpdate = true;
    // Must stay ahead of the two setters: if the write throws, neither is reached and the records
    // in memory are unchanged.
    core_.writeRecoverySnapshot(project, core_.open().extensionRecord, history, std::move(proven));
    core_.setV12Record(std::move(history));
    core_.setLocalWorkflow(std::move(workflow));
    return true;
}

}  // namespace selvarin
