/*
 * Turns the decisions of a proposal into one saved review step and one final job record. The order
 * matters: readiness and the report, project and access tests come first, then the proposal's
 * validation, then a count of the selected decisions, and only then the application's save. The
 * three outcomes each build their own record, and all leave through the same publish at the end.
 */
#include "agent/AgentProposalApply.h"

#include "agent/SelvarinAutomationService.h"
#include "faces/FaceCullProposal.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

namespace selvarin::AgentProposalApply {

using platform::Json;

Json apply(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request, const FaceCullProposal& proposal,
           AgentApplication& store) {
    receiver.readyStore(&request);
    const AgentFaceReport* report = store.faceReviewReport();
    if (report == nullptr || store.project() == nullptr || !store.activeContext()) throw SelvarinAgentFailure::stale();
    store.validateFaceCullProposal(proposal);

    const SelvarinAgentArguments& arguments = request.arguments;
    std::size_t changedAssets = 0;
    std::size_t changedShots = 0;
    std::size_t kept = 0;
    std::size_t rejected = 0;
    for (const FaceCullDecision& decision : proposal.decisions) {
        // Keeps are taken without a flag, holds and rejects only on request. With holds included
        // and rejects not, a keep of 2 assets, a hold of 3 and a reject of 1 give 2 shots, 5
        // assets, 1 kept and 0 rejected. The same flags go to the application below, so both
        // selections must stay alike.
        const bool selected = decision.review == ReviewState::keep ||
                              (decision.review == ReviewState::hold && arguments.includeHolds) ||
                              (decision.review == ReviewState::reject && arguments.includeRejects);
        if (!selected) continue;
        ++changedShots;
        changedAssets += decision.assetIDs.size();
        kept += decision.review == ReviewState::keep ? 1 : 0;
        rejected += decision.review == ReviewState::reject ? 1 : 0;
    }

    // Read before the save, since the records of an unsaved outcome must name the revision that
    // still stands.
    const std::int64_t revisionBefore = store.project()->revision;
    Json record;
    if (changedShots == 0) {
        record = receiver.job(request, "completed",
                              Json{{"revision", revisionBefore},
                                   {"saved", false},
                                   {"changedAssets", 0},
                                   {"analysisSaved", request.method == "run"},
                                   {"analyzedAssets", report->assetCount()},
                                   {"message", kNothingSelectedMessage}});
    } else if (!store.applyFaceCullProposal(proposal, arguments.includeHolds, arguments.includeRejects, request.id)) {
        record = receiver.job(request, "failed",
                              Json{{"message", store.statusInputs().faceReviewStatus},
                                   {"saved", false},
                                   {"revision", revisionBefore}});
    } else {
        // Fetched again because the save may have changed or replaced the project record.
        const ProjectRecord* project = store.project();
        record = receiver.job(request, "completed",
                              Json{{"revision", project ? project->revision : revisionBefore},
                                   {"saved", true},
                                   {"changedAssets", changedAssets},
                                   {"changedShots", changedShots},
                                   {"keptShots", kept},
                                   {"rejectedShots", rejected},
                                   {"undoToken", request.id.text()},
                                   {"lightroomStatus", store.statusInputs().lightroomAutoStatus},
                                   {"lightroomIsSeparateConnection", true}});
    }
    // A failure thrown here comes after the save, so the applied decisions are not taken back.
    receiver.publishJob(request, record);
    return record;
}

}  // namespace selvarin::AgentProposalApply
