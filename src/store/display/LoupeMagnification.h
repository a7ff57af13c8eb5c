// The loupe magnifications offered wherever one is chosen from the full list,
// and the range a magnification is kept within. Pure; any thread.
#pragma once

#include <array>

namespace selvarin {

// The magnifications offered wherever one is chosen from the full list.
struct LoupeMagnification {
    static constexpr std::array<double, 3> widePresets{0.1, 0.25, 0.5};
    static constexpr std::array<double, 3> standardPresets{1, 2, 4};
    static constexpr std::array<double, 6> presets{0.1, 0.25, 0.5, 1, 2, 4};
    static constexpr double minimum = 0.1;
    static constexpr double maximum = 4.0;
};

}  // namespace selvarin
