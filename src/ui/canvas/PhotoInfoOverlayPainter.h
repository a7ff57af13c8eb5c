// Draws a photo's information overlay into a tile's rectangle: the label's
// lines in white on a rounded black plate, in the overlay's corner. The
// hosting tile decides whether there is an overlay and where the tile is.
// Main thread only.
#pragma once

#include "workspace/comparison/PhotoInfoOverlay.h"

#include <QFont>
#include <QRectF>

class QPaintDevice;
class QPainter;

namespace selvarin::ui {

// The type the overlay's lines are set in.
QFont photoInfoOverlayFont(const PhotoInfoOverlay& overlay, const QFont& base);
// The plate's rectangle for `overlay` inside `tile`, measured for `device` (the screen when null).
QRectF photoInfoOverlayRect(const PhotoInfoOverlay& overlay, const QRectF& tile, const QFont& base,
                            QPaintDevice* device = nullptr);
void paintPhotoInfoOverlay(QPainter& painter, const QRectF& tile, const PhotoInfoOverlay& overlay);

}  // namespace selvarin::ui
