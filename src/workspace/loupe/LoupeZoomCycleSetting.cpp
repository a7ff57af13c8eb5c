/*
 * Builds the cycle menu from the display settings' state and sends changes back to them. No copy
 * of the cycle is kept here, so each call reads the one in force at that moment.
 */
#include "workspace/loupe/LoupeZoomCycleSetting.h"

#include "store/display/DisplaySettings.h"
#include "store/display/LoupeMagnification.h"

#include <algorithm>

namespace selvarin {

namespace {
std::string percent(double value) { return std::to_string(static_cast<long long>(value * 100)); }
}  // namespace

const std::vector<double>& LoupeZoomCycleSetting::zoomCycle() const noexcept {
    return display_.state().loupeZoomCycle;
}

void LoupeZoomCycleSetting::setZoomCycle(const std::vector<double>& values) { display_.setLoupeZoomCycle(values); }

std::string LoupeZoomCycleSetting::sequence() const {
    const std::vector<double>& cycle = zoomCycle();
    std::string text;
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        if (i > 0) text += " → ";
        text += percent(cycle[i]);
    }
    return text + "%";
}

std::vector<LoupeZoomCycleSetting::Toggle> LoupeZoomCycleSetting::toggles() const {
    const std::vector<double>& cycle = zoomCycle();
    std::vector<Toggle> out;
    for (const double v : LoupeMagnification::presets) {
        const bool on = std::find(cycle.begin(), cycle.end(), v) != cycle.end();
        // In a cycle of two, the rows that are on are disabled, because a cycle needs at least two
        // values; rows that are off can still be added.
        out.push_back(Toggle{v, percent(v) + "%", on, !(cycle.size() == 2 && on)});
    }
    return out;
}

void LoupeZoomCycleSetting::setToggle(double value, bool on) {
    // Works on a copy, so the cycle in force changes only through the settings' own setter.
    std::vector<double> values = zoomCycle();
    if (on) values.push_back(value);
    else std::erase(values, value);
    setZoomCycle(values);
}

}  // namespace selvarin
