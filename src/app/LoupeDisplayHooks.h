// The store's loupe hooks in the application: the loupe window on a second
// display is the display controller's (its output, stopping and reconnecting
// it). Main thread only.
#pragma once

#include "store/links/StoreHooks.h"
#include "store/display/LoupeDisplayController.h"

namespace selvarin::app {

class LoupeDisplayHooks final : public StoreLoupeHooks {
public:
    // `display` must outlive the hooks' use or be detached (none) first; without it there is no such window.
    void attachDisplay(LoupeDisplayController* display) { display_ = display; }
    bool loupeDisplayHasOutput() const override { return display_ && display_->hasOutput(); }
    void stopLoupeDisplay() override {
        if (display_) display_->stop();
    }
    void reconnectLoupeDisplay() override {
        if (display_) display_->reconnect();
    }

private:
    LoupeDisplayController* display_ = nullptr;
};

}  // namespace selvarin::app
