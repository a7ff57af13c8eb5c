// The families of agent methods that the receiver hands on once their common
// checks have passed: the project control methods, the face-based culling
// operations, undo, appearance, the Lightroom hand-over, the visual
// session, the visual comparison and observation methods, and the grouping
// repair service. A family that this build does not provide is absent: its
// methods are refused as invalid and the status snapshot does not offer it
// (the two visual families come from agent/visual/VisualMethods.h).
// Families run on the main thread.
#pragma once

#include "platform/Json.h"

#include <memory>

namespace selvarin {

class AgentApplication;
class SelvarinAutomationService;
struct SelvarinAgentRequest;

// An operation the agent started that goes on after its request was answered.
class AgentOperationTask {
public:
    virtual ~AgentOperationTask() = default;
    // Asks the operation to stop; it ends by itself and then clears the
    // receiver's operation (SelvarinAutomationService::endOperation).
    virtual void cancel() = 0;
};

class AgentMethodFamily {
public:
    virtual ~AgentMethodFamily() = default;
    // Runs `request` (admitted, with the family's routing checks passed) and
    // returns its result object, or throws. Long operations use the
    // receiver's operation slot and publish their job records through it.
    virtual platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                   AgentApplication& application) = 0;
};

struct AgentMethodFamilies {
    std::shared_ptr<AgentMethodFamily> control;        // "projects", "open", "control_job"
    std::shared_ptr<AgentMethodFamily> faceCulling;    // "propose", "apply", "analyze", "run"
    std::shared_ptr<AgentMethodFamily> undo;           // "undo"
    std::shared_ptr<AgentMethodFamily> appearance;     // "appearance"
    std::shared_ptr<AgentMethodFamily> lightroomSync;  // "lightroom_sync"
    std::shared_ptr<AgentMethodFamily> visualSessions; // the four "visual_session_" methods
    // "visual_queue", "visual_compare", "visual_result", "visual_detail",
    // "visual_observe", "visual_apply"
    std::shared_ptr<AgentMethodFamily> visual;
    std::shared_ptr<AgentMethodFamily> grouping;       // every "grouping_" method
};

}  // namespace selvarin
