// The agent's "lightroom_sync": asks the Lightroom Classic link to hand the
// open project's saved decisions to Lightroom now, without adding photos the
// Lightroom catalog does not hold yet, and answers once the hand-over has
// started with a "completed" job record; whether Lightroom received it is
// reported later in the link status. The receiver's routing has already run
// the readiness, idleness and replay checks. The link is reached through
// `begin`, which the application sets once its Lightroom link stands; until
// then, and when it refuses, the refusal is the answer. Main thread only.
#pragma once

#include "agent/AgentMethodFamilies.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>

namespace selvarin {

class AgentLightroomSyncMethod final : public AgentMethodFamily {
public:
    // Starts (or, repeated, finds) the hand-over of the operation without
    // unregistered photos and returns the revision it carries; throws the
    // link's refusal.
    using Begin = std::function<std::int64_t(const platform::Uuid& operationID)>;

    // The most seconds a hand-over of registered photos may take.
    static constexpr std::int64_t kMaximumSeconds = 300;

    void attach(Begin begin) { begin_ = std::move(begin); }

    platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                           AgentApplication& application) override;

private:
    Begin begin_;
};

}  // namespace selvarin
