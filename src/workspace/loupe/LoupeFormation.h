// The floating lenses of the comparison grid stand together as one
// formation over the window content: every lens of the formation gets the
// same diameter and its own offset from the formation's base point, and the
// base is kept far enough inside the content that the whole formation
// stays on screen. The formation does not assume which way y grows: row 0
// is the row with the largest y offset. Plain values.
#pragma once

#include "model/NormalizedPoint.h"
#include "workspace/canvas/Geometry.h"

#include <cstdint>

namespace selvarin {

struct LoupePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const LoupePoint&, const LoupePoint&) = default;
};

class LoupeFormation {
public:
    static constexpr double kColumnGap = 18;  // between the lenses of one row
    static constexpr double kRowGap = 44;     // between rows: room for each lens's magnification controls
    static constexpr double kMinimumDiameter = 20;
    static constexpr double kEdgeMargin = 16;       // on the maximum-y side and both x sides
    static constexpr double kMinimumYMargin = 40;   // on the minimum-y side

    // A count below 1 counts as 1; the slot is taken into the formation's columns and rows.
    LoupeFormation(std::int64_t slot, std::int64_t count, double requestedDiameter, const Rect& canvas);

    std::int64_t slot = 0;
    std::int64_t count = 1;
    double diameter = kMinimumDiameter;
    Rect canvas;
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    double offsetX = 0;  // this lens's centre relative to the base point
    double offsetY = 0;

    // The base point moved as far as needed to keep the whole formation in
    // the canvas; where the canvas is too small the maximum bound wins.
    LoupePoint clampedBase(const LoupePoint& p) const;
    // This lens's square in canvas coordinates for a placement given as a
    // fraction of the canvas size.
    Rect lensRect(const NormalizedPoint& placement) const;
};

// The lens of a view that is in no window: a square of at most the
// requested size, kept 62 points shorter than the view and 28 narrower,
// centred in the view's bounds.
Rect unplacedLensRect(const Size& view, double loupeSize);

}  // namespace selvarin
