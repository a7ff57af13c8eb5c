// Drawing the decoded photos with Qt: the pixels wrapped without a copy, a
// plan's y-up rectangle turned into the widget's y-down one, and a magnified
// image drawn only where it shows. Main thread only.
#pragma once

#include "imaging/Image.h"
#include "workspace/canvas/Geometry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace selvarin::ui {

// The decoded pixels as Qt draws them, without a copy: valid while `image` lives.
QImage wrap(const imaging::Image& image);

// A rectangle of a plan (y upward) in the coordinates of a widget `height` high.
inline QRectF flipped(const Rect& r, double height) { return QRectF(r.x, height - r.y - r.height, r.width, r.height); }

// Draws `image` as if all of it filled `destination`, only where `clip` is:
// the source is cut to the visible part first, so a magnified 24-megapixel
// image costs what the aperture shows.
void drawClipped(QPainter& painter, const QImage& image, const QRectF& destination, const QRectF& clip);

// Fills `shape` with `image` as if all of it filled `destination`: the part
// under the shape is cut out and scaled to the device pixels it covers
// (`ratio` per point; `smooth` or nearest-neighbour), then painted as the
// shape's brush, which costs far less than a clip path.
void fillWithPart(QPainter& painter, const QPainterPath& shape, const QImage& image, const QRectF& destination,
                  qreal ratio, bool smooth);

}  // namespace selvarin::ui
