// The store's loupe hooks in the application: the Space key steps through the
// user's zoom cycle, and the loupe window on a second display is the display
// controller's (its output, stopping and reconnecting it). Main thread only.
#pragma once

#include "store/AppStoreHooks.h"
#include "store/display/LoupeDisplayController.h"
#include "workspace/loupe/LoupeZoomCycle.h"

namespace selvarin::app {

class ZoomCycleLoupeHooks final : public StoreLoupeHooks {
public:
    // `cycle` must outlive the hooks' use; before it is attached Space does nothing.
    void attach(LoupeZoomCycleSetting& cycle) { cycle_ = &cycle; }
    // `display` must outlive the hooks' use or be detached (none) first; without it there is no such window.
    void attachDisplay(LoupeDisplayController* display) { display_ = display; }
    void cycleLoupeMagnification() override {
        if (cycle_) cycle_->cycleLoupeMagnification();
    }
    bool loupeDisplayHasOutput() const override { return display_ && display_->hasOutput(); }
    void stopLoupeDisplay() override {
        if (display_) display_->stop();
    }
    void reconnectLoupeDisplay() override {
        if (display_) display_->reconnect();
    }

private:
    LoupeZoomCycleSetting* cycle_ = nullptr;
    LoupeDisplayController* display_ = nullptr;
};

}  // namespace selvarin::app
