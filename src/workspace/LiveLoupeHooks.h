// The store's loupe hooks over the live loupe state: the store's resets of
// the live hover point (selection and group changes) reach every loupe.
// Main thread only.
#pragma once

#include "store/AppStoreHooks.h"
#include "workspace/LiveLoupeState.h"

namespace selvarin {

class LiveLoupeHooks final : public StoreLoupeHooks {
public:
    explicit LiveLoupeHooks(LiveLoupeState& live) : live_(live) {}
    void resetLiveHover() override { live_.setPoint(std::nullopt); }
    void clearLiveLoupePoint() override { live_.setPoint(std::nullopt); }

private:
    LiveLoupeState& live_;
};

}  // namespace selvarin
