/*
 * Checks, loads and steps through the magnification cycle, and builds the menu's texts and toggles
 * from it. Every list, whether from the preferences, a caller or a toggle, passes through
 * normalized(), so the cycle in force is sorted, free of duplicates and at least two values long.
 * A refused list leaves the cycle as it was, or gives the default on loading.
 */
#include "workspace/loupe/LoupeZoomCycle.h"

#include "store/core/StoreCore.h"
#include "workspace/loupe/LoupeRegion.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

const std::vector<double>& LoupeZoomCycle::defaultCycle() {
    static const std::vector<double> cycle{0.25, 1, 2, 4};
    return cycle;
}

// With 1 and 2 as presets, {2, 1, 2} gives {1, 2}, while {2, 2} gives none because one value is
// left. The length limit counts duplicates, and presets are matched exactly, without tolerance.
std::optional<std::vector<double>> LoupeZoomCycle::normalized(const std::vector<double>& values) {
    if (values.size() > LoupeMagnification::presets.size()) return std::nullopt;
    for (const double v : values)
        if (!std::isfinite(v) ||
            std::find(LoupeMagnification::presets.begin(), LoupeMagnification::presets.end(), v) ==
                LoupeMagnification::presets.end())
            return std::nullopt;
    std::vector<double> out = values;
    // Sorting comes first because std::unique drops only equal neighbours.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (out.size() < 2) return std::nullopt;
    return out;
}

std::vector<double> LoupeZoomCycle::load(const platform::PreferenceStore& defaults) {
    const auto stored = defaults.value(kPreferenceKey);
    if (!stored || !stored->ifArray()) return defaultCycle();
    std::vector<double> values;
    for (const auto& item : *stored->ifArray()) {
        // Whole numbers may be stored as integers, so both forms count. One item of another type
        // rejects the whole list.
        if (const double* d = item.ifDouble()) values.push_back(*d);
        else if (const std::int64_t* i = item.ifInteger()) values.push_back(static_cast<double>(*i));
        else return defaultCycle();
    }
    return normalized(values).value_or(defaultCycle());
}

double LoupeZoomCycle::next(double current, const std::vector<double>& values) {
    const std::vector<double> cycle = normalized(values).value_or(defaultCycle());
    for (const double v : cycle)
        if (current + 0.0001 < v) return v;
    return cycle.front();
}

LoupeZoomCycleSetting::LoupeZoomCycleSetting(platform::PreferenceStore& defaults, StoreCore& core,
                                             LiveLoupeState& live, LoupeDisplayControls& controls)
    : defaults_(defaults), core_(core), live_(live), controls_(controls), cycle_(LoupeZoomCycle::load(defaults)) {}

void LoupeZoomCycleSetting::setZoomCycle(const std::vector<double>& values) {
    const auto cycle = LoupeZoomCycle::normalized(values);
    if (!cycle) return;
    cycle_ = *cycle;
    platform::PreferenceValue::Array stored;
    for (const double v : cycle_) stored.emplace_back(v);
    defaults_.setValue(LoupeZoomCycle::kPreferenceKey, std::move(stored));
}

void LoupeZoomCycleSetting::cycleLoupeMagnification() {
    if (!core_.project()) return;
    const double current = live_.magnification().value_or(core_.displaySettings().magnification);
    controls_.commitMagnification(LoupeZoomCycle::next(current, cycle_));
}

namespace {
// The cast cuts off decimals and does not round; 0.25 gives "25".
std::string percent(double value) { return std::to_string(static_cast<long long>(value * 100)); }
}  // namespace

std::string LoupeZoomCycleSetting::sequence() const {
    std::string text;
    for (std::size_t i = 0; i < cycle_.size(); ++i) {
        if (i > 0) text += " → ";
        text += percent(cycle_[i]);
    }
    return text + "%";
}

std::vector<LoupeZoomCycleSetting::Toggle> LoupeZoomCycleSetting::toggles() const {
    std::vector<Toggle> out;
    for (const double v : LoupeMagnification::presets) {
        const bool on = std::find(cycle_.begin(), cycle_.end(), v) != cycle_.end();
        // Turning off one of the last two values would leave a list that normalized() refuses, so
        // those two rows are disabled.
        out.push_back(Toggle{v, percent(v) + "%", on, !(cycle_.size() == 2 && on)});
    }
    return out;
}

// The new value may go at the end, as setZoomCycle() sorts. Turning off 2 in {1, 2} changes
// nothing, since {1} is refused.
void LoupeZoomCycleSetting::setToggle(double value, bool on) {
    std::vector<double> values = cycle_;
    if (on) values.push_back(value);
    else std::erase(values, value);
    setZoomCycle(values);
}

}  // namespace selvarin
