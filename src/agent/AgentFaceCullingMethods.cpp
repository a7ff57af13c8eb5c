#include "agent/AgentFaceCullingMethods.h"

#include "agent/AgentApplication.h"
#include "agent/AgentProposalApply.h"
#include "agent/SelvarinAutomationService.h"
#include "faces/FaceCullProposal.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

namespace selvarin {
namespace {

using platform::Json;

// The request's proposal; invalid when it is missing or not a proposal.
FaceCullProposal requestedProposal(const SelvarinAgentRequest& request) {
    if (!request.arguments.proposal) throw SelvarinAgentFailure::invalid();
    try {
        return FaceCullProposal::fromJson(platform::JsonReader(platform::parseJson(*request.arguments.proposal),
                                                               platform::JsonCoding::platformDefault()));
    } catch (...) {
        throw SelvarinAgentFailure::invalid();
    }
}

}  // namespace

Json AgentFaceCullingMethods::execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                      AgentApplication& application) {
    const std::string& method = request.method;
    if (method != "propose" && method != "apply") throw SelvarinAgentFailure::invalid();
    // The arguments are checked before anything is published or loaded.
    std::optional<FaceCullProposal> proposal;
    if (method == "apply") proposal = requestedProposal(request);

    application.holdProjectFaceReport();
    if (method == "propose") {
        const FaceCullProposal planned = application.planFaceCullProposal();
        return Json{{"phase", "proposed"},
                    {"proposal", planned.toJson(platform::JsonCoding::platformDefault())},
                    {"saved", false}};
    }
    receiver.publishJob(request, receiver.job(request, "running", Json::object()));
    return AgentProposalApply::apply(receiver, request, *proposal, application);
}

}  // namespace selvarin
