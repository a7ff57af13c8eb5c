/*
 * Computes a grid of equal squares and places one slot's square in it. The constructor fixes
 * columns, rows, diameter and the slot's offset; lensRect then scales a placement to the canvas,
 * passes it through clampedBase and adds that offset. Lenses that belong together need the same
 * count, requested diameter and canvas, or their squares will not line up.
 */
#include "workspace/loupe/LoupeFormation.h"

#include <algorithm>

namespace selvarin {

LoupeFormation::LoupeFormation(std::int64_t slot_, std::int64_t count_, double requestedDiameter,
                               const Rect& canvas_)
    : slot(slot_), count(std::max<std::int64_t>(count_, 1)), canvas(canvas_) {
    const std::int64_t n = count;
    // Five lenses take 3 columns and, rounding up, (5 + 2) / 3 = 2 rows.
    columns = count_ < 3 ? n : (count_ <= 4 ? 2 : 3);
    rows = (n + columns - 1) / columns;
    const std::int64_t column = std::clamp<std::int64_t>(slot % columns, 0, columns - 1);
    const std::int64_t row = std::clamp<std::int64_t>(slot / columns, 0, rows - 1);
    const double rowLimit =
        (std::max(canvas.height - 64, 20.0) - static_cast<double>(rows - 1) * kRowGap) / static_cast<double>(rows);
    const double columnLimit = (std::max(canvas.width - 32, 20.0) - static_cast<double>(columns - 1) * kColumnGap) /
                               static_cast<double>(columns);
    // The minimum is applied last and can exceed both limits. Two lenses on a 400 by 300 canvas
    // have a row limit of 236 and a column limit of (368 - 18) / 2 = 175, so a request for 200
    // gives 175.
    diameter = std::max(std::min({rowLimit, columnLimit, requestedDiameter}), kMinimumDiameter);
    offsetX = (diameter + kColumnGap) * (static_cast<double>(column) - static_cast<double>(columns - 1) / 2);
    offsetY = (diameter + kRowGap) * (static_cast<double>(rows - 1) / 2 - static_cast<double>(row));
}

LoupePoint LoupeFormation::clampedBase(const LoupePoint& p) const {
    const double h = diameter / 2;
    const double spanX = static_cast<double>(columns - 1) * 0.5 * (diameter + kColumnGap);
    const double spanY = static_cast<double>(rows - 1) * 0.5 * (diameter + kRowGap);
    return LoupePoint{
        std::min(canvas.maxX() - kEdgeMargin - h - spanX, std::max(p.x, canvas.minX() + kEdgeMargin + h + spanX)),
        std::min(canvas.maxY() - kEdgeMargin - h - spanY, std::max(p.y, canvas.minY() + kMinimumYMargin + h + spanY)),
    };
}

Rect LoupeFormation::lensRect(const NormalizedPoint& placement) const {
    const LoupePoint base = clampedBase(LoupePoint{placement.x * canvas.width, placement.y * canvas.height});
    return Rect{base.x + offsetX - diameter / 2, base.y + offsetY - diameter / 2, diameter, diameter};
}

Rect unplacedLensRect(const Size& view, double loupeSize) {
    const double side = std::max(std::min(view.height - 62, std::min(view.width - 28, loupeSize)), 20.0);
    return Rect{(view.width - side) / 2, (view.height - side) / 2, side, side};
}

}  // namespace selvarin
