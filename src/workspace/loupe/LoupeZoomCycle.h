// The Space-key magnification cycle: a short ascending list of two to six of
// the magnification presets that the user picks, kept in this computer's user
// preferences under "Selvarin.loupeZoomCycle.v1". `LoupeZoomCycle` holds the
// pure rules; `LoupeZoomCycleSetting` the cycle in force (read once when made)
// with its change and the step of the loupe to the next value, and the texts
// and toggle states of its menu. Main thread only.
#pragma once

#include "platform/PreferenceStore.h"
#include "store/LiveLoupeState.h"
#include "workspace/loupe/LoupeSeams.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class StoreCore;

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

class LoupeZoomCycleSetting {
public:
    // `defaults`, `store`, `live` and `controls` must outlive the setting.
    LoupeZoomCycleSetting(platform::PreferenceStore& defaults, StoreCore& core, LiveLoupeState& live,
                          LoupeDisplayControls& controls);

    const std::vector<double>& zoomCycle() const noexcept { return cycle_; }
    // Replaces and stores the cycle when `values` make a valid one; else nothing.
    void setZoomCycle(const std::vector<double>& values);
    // Moves the loupe to the next magnification of the cycle, from the live
    // magnification when a drag is in progress; nothing without a project.
    void cycleLoupeMagnification();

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
    platform::PreferenceStore& defaults_;
    StoreCore& core_;
    LiveLoupeState& live_;
    LoupeDisplayControls& controls_;
    std::vector<double> cycle_;
};

}  // namespace selvarin
