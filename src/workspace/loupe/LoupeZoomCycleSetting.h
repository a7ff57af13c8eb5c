// The menu of the Space-key magnification cycle, without drawing: its
// sequence text, one toggle per preset, and the changes the menu makes, all
// over the display settings' cycle in force (which also takes the Space
// key's step and keeps the cycle in this computer's preferences). Main
// thread only.
#pragma once

#include "store/display/LoupeZoomCycle.h"

#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;

class LoupeZoomCycleSetting {
public:
    // `display` must outlive the setting.
    explicit LoupeZoomCycleSetting(DisplaySettings& display) : display_(display) {}

    const std::vector<double>& zoomCycle() const noexcept;
    // Replaces and stores the cycle when `values` make a valid one; else nothing.
    void setZoomCycle(const std::vector<double>& values);

    // The menu: "25 → 100 → 200 → 400%" for the default cycle.
    std::string sequence() const;
    struct Toggle {
        double value = 0;
        std::string title;  // "10%" …
        bool on = false;
        bool enabled = true;
        friend bool operator==(const Toggle&, const Toggle&) = default;
    };
    // One per preset, in preset order; the two values of a two-value cycle cannot be turned off.
    std::vector<Toggle> toggles() const;
    void setToggle(double value, bool on);

private:
    DisplaySettings& display_;
};

}  // namespace selvarin
