// The agent's "undo": takes back the agent's own last change of the project
// and nothing else. The change must be the newest undoable step and carry the
// marker of the operation the agent names; the undo runs through the
// application's own undo and commit path, is announced by a "running" job
// record before anything changes, and ends in a "completed" record when the
// new revision and the redo history prove it, else in a "failed" one. The
// receiver's routing has already run replay, the undo-history recovery, the
// readiness and the idleness checks. Main thread only.
#pragma once

#include "agent/AgentMethodFamilies.h"

#include <memory>

namespace selvarin {

class AgentUndoMethod final : public AgentMethodFamily {
public:
    platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                           AgentApplication& application) override;
};

}  // namespace selvarin
