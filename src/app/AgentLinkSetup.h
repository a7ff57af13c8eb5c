// The agent link of the running application: the services of its slice over
// the application's services, with every method family this build provides
// (the project control methods, the agent's undo, the appearance, AI visual
// culling and AI grouping repair), contact sheets decoded through the window's image cache.
// Main thread only.
#pragma once

#include "agent/store/AgentLink.h"

#include <memory>

namespace selvarin {
class AppServices;
namespace imaging {
class ImageCache;
}
namespace platform {
class MainQueue;
}
}  // namespace selvarin

namespace selvarin::app {

class AgentAppearanceMethod;

// `services`, `mainQueue` and `images` must outlive the slice made with the
// result; `appearance` answers "appearance" and the status's appearance.
// Throws the internal support folder's error.
AgentLinkSliceServices agentLinkServices(AppServices& services, platform::MainQueue& mainQueue,
                                         std::shared_ptr<imaging::ImageCache> images,
                                         std::shared_ptr<AgentAppearanceMethod> appearance);

}  // namespace selvarin::app
