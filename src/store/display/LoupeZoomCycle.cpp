// The zoom cycle's rules, and the display settings' cycle in force with the
// Space key's step through it.
#include "store/display/LoupeZoomCycle.h"

#include "platform/PreferenceStore.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/display/LoupeMagnification.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::vector<double>& LoupeZoomCycle::defaultCycle() {
    static const std::vector<double> cycle{0.25, 1, 2, 4};
    return cycle;
}

std::optional<std::vector<double>> LoupeZoomCycle::normalized(const std::vector<double>& values) {
    // The count is taken before duplicates are removed, so seven values are refused even when only
    // two of them differ.
    if (values.size() > LoupeMagnification::presets.size()) return std::nullopt;
    // Values must equal a preset exactly: 0.25 passes, 0.3 makes the whole list invalid.
    for (const double v : values)
        if (!std::isfinite(v) ||
            std::find(LoupeMagnification::presets.begin(), LoupeMagnification::presets.end(), v) ==
                LoupeMagnification::presets.end())
            return std::nullopt;
    std::vector<double> out = values;
    // std::unique drops only neighbouring equals, so the sort has to come first. {2, 1, 2} becomes
    // {1, 2}, while {2, 2} shrinks to one value and is refused.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (out.size() < 2) return std::nullopt;
    return out;
}

std::vector<double> LoupeZoomCycle::load(const platform::PreferenceStore& defaults) {
    const auto stored = defaults.value(kPreferenceKey);
    if (!stored || !stored->ifArray()) return defaultCycle();
    std::vector<double> values;
    // Whole numbers may be stored as integers, so both kinds are read. One item of another type
    // discards the whole list.
    for (const auto& item : *stored->ifArray()) {
        if (const double* d = item.ifDouble()) values.push_back(*d);
        else if (const std::int64_t* i = item.ifInteger()) values.push_back(static_cast<double>(*i));
        else return defaultCycle();
    }
    return normalized(values).value_or(defaultCycle());
}

double LoupeZoomCycle::next(double current, const std::vector<double>& values) {
    const std::vector<double> cycle = normalized(values).value_or(defaultCycle());
    // With 0.25, 1, 2, 4 a current 0.5 gives 1, and 4 wraps round to 0.25. The margin makes
    // 1.99995 count as 2, so the step goes to 4 and not to a barely different 2.
    for (const double v : cycle)
        if (current + 0.0001 < v) return v;
    return cycle.front();
}

std::vector<double> DisplaySettings::storedLoupeZoomCycle(const StoreCore& core) {
    const auto& defaults = core.environment().persistence.defaults;
    return defaults ? LoupeZoomCycle::load(*defaults) : LoupeZoomCycle::defaultCycle();
}

void DisplaySettings::setLoupeZoomCycle(const std::vector<double>& values) {
    const auto cycle = LoupeZoomCycle::normalized(values);
    // An invalid list changes neither the cycle in force nor the stored one.
    if (!cycle) return;
    state_.loupeZoomCycle = *cycle;
    if (const auto& defaults = core_.environment().persistence.defaults) {
        platform::PreferenceValue::Array stored;
        for (const double v : state_.loupeZoomCycle) stored.emplace_back(v);
        defaults->setValue(LoupeZoomCycle::kPreferenceKey, std::move(stored));
    }
}

void DisplaySettings::cycleLoupeMagnification() {
    if (!core_.project()) return;
    // The live magnification comes first, so the step starts from a temporary value when there is
    // one.
    const double current = loupeDisplay_.liveLoupe().magnification().value_or(core_.displaySettings().magnification);
    commitMagnification(LoupeZoomCycle::next(current, state_.loupeZoomCycle));
}

}  // namespace selvarin
