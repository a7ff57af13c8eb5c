// The store's loupe hooks in the application: the Space key steps through the
// user's zoom cycle. There is no second-display loupe yet, so its hooks keep
// their idle answers. Main thread only.
#pragma once

#include "store/AppStoreHooks.h"
#include "workspace/loupe/LoupeZoomCycle.h"

namespace selvarin::app {

class ZoomCycleLoupeHooks final : public StoreLoupeHooks {
public:
    // `cycle` must outlive the hooks' use; before it is attached Space does nothing.
    void attach(LoupeZoomCycleSetting& cycle) { cycle_ = &cycle; }
    void cycleLoupeMagnification() override {
        if (cycle_) cycle_->cycleLoupeMagnification();
    }

private:
    LoupeZoomCycleSetting* cycle_ = nullptr;
};

}  // namespace selvarin::app
