// The agent's "appearance": sets the application's brightness mode (system,
// light or dark), a user preference, without touching the project, and
// proves it stored by making the preferences durable and reading the mode
// back. It acts on the window's shell session, which stands after the store
// (and so after the link's families are made): until the session is
// attached the method is refused as invalid. Also the appearance the link's
// status reports. The receiver's routing has already run the readiness and
// idleness checks and replay. Main thread only.
#pragma once

#include "agent/AgentApplication.h"
#include "agent/AgentMethodFamilies.h"

namespace selvarin {
class ShellSession;
namespace platform {
class PreferenceStore;
}
}  // namespace selvarin

namespace selvarin::app {

class AgentAppearanceMethod final : public AgentMethodFamily {
public:
    // `preferences` must outlive the method.
    explicit AgentAppearanceMethod(platform::PreferenceStore& preferences) : preferences_(preferences) {}

    // The session the mode is set on; null detaches it (the window goes).
    void attach(ShellSession* session) noexcept { session_ = session; }

    platform::Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                           AgentApplication& application) override;

    // The appearance fields of the link's status: whether the appearance is
    // applied, the mode and the icon last shown; the defaults while detached.
    void addStatus(AgentStatusInputs& inputs) const;

private:
    platform::PreferenceStore& preferences_;
    ShellSession* session_ = nullptr;
};

}  // namespace selvarin::app
