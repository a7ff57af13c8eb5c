// The arithmetic that splits the comparison workspace between the photo grid
// and the docked loupe strip and tiles the photos: for a given side and share
// (`plan`), or choosing side and share for the most readable photos and loupe
// views together (`readablePlan`). Frames are in the canvas's own space:
// origin top-left, y downward, points; only the canvas's size is used. Photo
// dimensions matter only by their ratio; missing ones count as 3 by 2. Pure.
#pragma once

#include "model/LoupeEnums.h"
#include "workspace/canvas/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace selvarin {

struct LayoutPlan {
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    bool loupeOnRight = false;
    Rect photoFrame;
    Rect loupeFrame;
    friend bool operator==(const LayoutPlan&, const LayoutPlan&) = default;
};

struct LayoutEngine {
    static LayoutPlan plan(std::int64_t count, const Rect& canvas, const std::vector<Size>& dimensions, bool dock,
                           DockSide side, double fraction);
    // `loupeCount` none: one loupe view per photo; `fraction` none: the engine
    // tries 0.30 … 0.60; `controlsHeight`: the loupe control bar inside the strip.
    static LayoutPlan readablePlan(std::int64_t count, std::optional<std::int64_t> loupeCount, const Rect& canvas,
                                   const std::vector<Size>& dimensions, bool dock, DockSide side,
                                   std::optional<double> fraction, double controlsHeight);
};

// The loupe grid of the docked strip and the second display.
struct LoupeGridLayout {
    // The loupe columns for `count` views in `size`: the c of 1 … min(count, 4)
    // with the least score (empty cells × 0.12 + |ln(cell aspect)|), the
    // smaller c on ties; 1 for a count of at most 1.
    static std::int64_t columns(std::int64_t count, const Size& size);
};

}  // namespace selvarin
