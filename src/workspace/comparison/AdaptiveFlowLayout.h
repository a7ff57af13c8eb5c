// A flow of children set side by side, left to right, starting a new row
// whenever the next child would not fit the width offered. No state between
// passes: the size query and the placement plan the same way from the
// children's own sizes. Frames are relative to the container's top-left
// corner, y downward. Pure.
#pragma once

#include "workspace/canvas/Geometry.h"

#include <functional>
#include <optional>
#include <vector>

namespace selvarin {

// One child as the layout measures it.
struct FlowChild {
    Size ideal;  // its size for an unspecified proposal
    // Its size for a proposed width and an open height; none: the ideal size.
    std::function<Size(double width)> fitting;
};

struct AdaptiveFlowPlan {
    std::vector<Rect> frames;  // one per child, in child order
    Size size;
    friend bool operator==(const AdaptiveFlowPlan&, const AdaptiveFlowPlan&) = default;
};

struct AdaptiveFlowLayout {
    double horizontalSpacing = 0;
    double verticalSpacing = 0;

    AdaptiveFlowPlan plan(double width, const std::vector<FlowChild>& children) const;
    // The container's size for a proposed width, or, without one, for the
    // width that puts every child on one row.
    Size sizeThatFits(std::optional<double> proposedWidth, const std::vector<FlowChild>& children) const;
    // Where each child goes within `bounds` (top-leading corner and size).
    std::vector<Rect> place(const Rect& bounds, const std::vector<FlowChild>& children) const;
};

}  // namespace selvarin
