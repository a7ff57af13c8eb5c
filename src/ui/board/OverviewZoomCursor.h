// The pointer over a board tile's photo: a magnifying glass with a plus sign,
// drawn 26 × 26 points (white strokes on black outlines, so it reads on light
// and dark photos alike) with its hot spot at the lens's centre, (9, 10) from
// the top left. It says that a click enlarges the photo; it never takes a
// click itself. Main thread.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>

namespace selvarin::ui {

namespace OverviewZoomCursor {

constexpr int kSide = 26;
inline constexpr QPoint kHotSpot{9, 10};

// The cursor's picture, `ratio` device pixels to the point.
QImage image(qreal ratio);
// The cursor for a display of `ratio`; made once per ratio and kept.
const QCursor& cursor(qreal ratio);

}  // namespace OverviewZoomCursor

}  // namespace selvarin::ui
