// The Lightroom Classic link as the application plugs it in: its services
// over the application's (bookmarks, file calls, the window's panels, the
// agent link's busy state), and what the agent link's status snapshot reports
// of it. Main thread only.
#pragma once

#include "agent/AgentApplication.h"
#include "lightroom/store/LightroomLink.h"

#include <functional>

namespace selvarin {
class AppServices;
}

namespace selvarin::app {

// `agentOperationActive` tells whether the agent link runs an operation now.
lightroom::LightroomLinkServices lightroomLinkServices(AppServices& services,
                                                      std::function<bool()> agentOperationActive);

// Fills the snapshot's "lightroom" entries and status line from `link`.
void addLightroomStatus(const lightroom::LightroomLink& link, AgentStatusInputs& inputs);

}  // namespace selvarin::app
