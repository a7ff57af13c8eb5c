// The agent's face-based culling requests on the open project: "propose"
// plans keep and hold decisions for the undecided shots from the face and
// eye report without saving anything, and "apply" saves a proposal the agent
// sends back as one undoable step marked with the request id (through
// AgentProposalApply); "analyze" runs the face review's analysis of every
// photo and "run" then also plans and saves its proposal: both answer at
// once with a "running" record and hold the receiver's operation slot until
// the analysis ends, when they check that the project, its folder access and
// the analysis are still the ones they started with and publish their final
// record ("completed", "failed" or "cancelled"), the link's status line made
// from it. The receiver's routing has already run replay, the undo-history
// recovery, the readiness and the idleness checks. Main thread only.
#pragma once

#include "agent/AgentMethodFamilies.h"

namespace selvarin {

class AgentFaceCullingMethods final : public AgentMethodFamily {
public:
    // "propose": {"phase": "proposed", "proposal", "saved": false}; no job record.
    // "apply": the proposal argument is decoded first (invalid when missing
    // or malformed, with no record published), then a "running" record is
    // published and the apply routine's final record returned.
    // "analyze", "run": the "running" record, the analysis started.
    platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                           AgentApplication& application) override;
};

}  // namespace selvarin
