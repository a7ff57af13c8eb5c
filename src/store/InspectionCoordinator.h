// The store's coordinator of the inspection screen. It holds the independent
// loupe positions of the inspection page by shot; the inspection mode adds its
// page state to it. Main thread only; the positions are a plain map that the
// store writes directly, without a change notification.
#pragma once

#include "model/IndependentLoupePosition.h"
#include "platform/Uuid.h"

#include <map>

namespace selvarin {

class InspectionCoordinator {
public:
    std::map<platform::Uuid, IndependentLoupePosition> positions;
};

}  // namespace selvarin
