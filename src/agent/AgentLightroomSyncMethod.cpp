/*
 * Passes the request id to the attached link and reports that the hand-over was requested.
 * "completed" therefore covers the request alone, which is why "lightroomConfirmed" is false in
 * the same record.
 */
#include "agent/AgentLightroomSyncMethod.h"

#include "agent/SelvarinAgentRequest.h"
#include "agent/SelvarinAutomationService.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

namespace selvarin {

platform::Json AgentLightroomSyncMethod::execute(SelvarinAutomationService& receiver,
                                                 const SelvarinAgentRequest& request, AgentApplication&) {
    if (!begin_) throw SelvarinAgentFailure::disabled();
    // Called before a record is built, so a refusal thrown by the link leaves here with no
    // "completed" record published. The returned revision tells the agent which state of the
    // project is being handed over.
    const std::int64_t revision = begin_(request.id);
    const platform::Json record = receiver.job(request, "completed",
                                               platform::Json{{"requested", true},
                                                              {"lightroomConfirmed", false},
                                                              {"importsAllowed", false},
                                                              {"maximumSeconds", kMaximumSeconds},
                                                              {"revision", revision},
                                                              {"projectUnchanged", true}});
    receiver.publishJob(request, record);
    return record;
}

}  // namespace selvarin
