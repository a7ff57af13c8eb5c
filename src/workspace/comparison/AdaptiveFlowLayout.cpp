/*
 * Places children in one pass, tracking the right end, top and height of the current row. The size
 * query and the placement both run this pass, so they agree when given the same width and
 * children.
 */
#include "workspace/comparison/AdaptiveFlowLayout.h"

#include <algorithm>

namespace selvarin {

AdaptiveFlowPlan AdaptiveFlowLayout::plan(double width, const std::vector<FlowChild>& children) const {
    const double m = std::max(width, 1.0);
    const double hs = std::max(horizontalSpacing, 0.0);
    const double vs = std::max(verticalSpacing, 0.0);
    AdaptiveFlowPlan out;
    if (children.empty()) {
        out.size = Size{m, 0};
        return out;
    }
    double rowEnd = 0, rowTop = 0, rowHeight = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Size s = children[i].ideal;
        // Only a child wider than the offer is measured again; its width is then capped, but the
        // height it answers with is kept.
        if (s.width > width) {
            const Size again = children[i].fitting ? children[i].fitting(width) : s;
            s = Size{std::min(again.width, width), again.height};
        }
        s = Size{std::clamp(s.width, 0.0, m), std::max(s.height, 0.0)};
        double x = 0;
        if (i == 0) {
            rowHeight = s.height;
        } else if (rowEnd == 0) {
            x = 0;
        } else if (rowEnd + hs + s.width <= m) {
            x = rowEnd + hs;
        } else {
            // With width 100 and spacings of 10 across and 5 down, children 40×20 and 50×30 fill
            // the row exactly (40 + 10 + 50); a third, 30×10, moves to top 35 and the total height
            // is 45.
            rowTop += rowHeight + vs;
            rowHeight = 0;
        }
        out.frames.push_back(Rect{x, rowTop, s.width, s.height});
        rowEnd = x + s.width;
        rowHeight = std::max(rowHeight, s.height);
    }
    out.size = Size{m, rowTop + rowHeight};
    return out;
}

Size AdaptiveFlowLayout::sizeThatFits(std::optional<double> proposedWidth,
                                      const std::vector<FlowChild>& children) const {
    double w = 0;
    if (proposedWidth) {
        w = *proposedWidth;
    } else {
        for (const auto& child : children) w += child.ideal.width;
        // The count is made signed before subtracting, because an empty list would otherwise wrap
        // to a huge number of gaps.
        w += horizontalSpacing * static_cast<double>(std::max<std::ptrdiff_t>(
                                     static_cast<std::ptrdiff_t>(children.size()) - 1, 0));
    }
    return plan(std::max(w, 1.0), children).size;
}

std::vector<Rect> AdaptiveFlowLayout::place(const Rect& bounds, const std::vector<FlowChild>& children) const {
    const AdaptiveFlowPlan p = plan(std::max(bounds.width, 1.0), children);
    std::vector<Rect> out;
    for (const Rect& f : p.frames) out.push_back(Rect{bounds.x + f.x, bounds.y + f.y, f.width, f.height});
    return out;
}

}  // namespace selvarin
