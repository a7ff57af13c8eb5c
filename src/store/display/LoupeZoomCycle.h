// The rules of the Space-key magnification cycle: a short ascending list of
// two to six of the magnification presets that the user picks, kept in this
// computer's user preferences under "Selvarin.loupeZoomCycle.v1". The cycle
// in force and the Space key's step are the display settings' (see
// DisplaySettings). Pure; any thread.
#pragma once

#include "platform/PreferenceStore.h"

#include <optional>
#include <vector>

namespace selvarin {

struct LoupeZoomCycle {
    static constexpr const char* kPreferenceKey = "Selvarin.loupeZoomCycle.v1";
    static const std::vector<double>& defaultCycle();
    // The valid cycle made from `values` (distinct presets, sorted), or none
    // for more than six values, a value that is not a preset, or fewer than two.
    static std::optional<std::vector<double>> normalized(const std::vector<double>& values);
    // The stored cycle, or the default when it is missing or not acceptable.
    static std::vector<double> load(const platform::PreferenceStore& defaults);
    // The first value of the cycle above `current` + 0.0001, else its smallest.
    static double next(double current, const std::vector<double>& values);
};

}  // namespace selvarin
