/*
 * Lets Qt read an imaging::Image in place and draws the visible part of a picture at its scaled
 * position.
 */
#include "ui/loupe/ImageDrawing.h"

namespace selvarin::ui {

// The QImage points at the image's own pixels, so `image` must outlive it.
QImage wrap(const imaging::Image& image) {
    return QImage(image.data(), image.width(), image.height(), static_cast<qsizetype>(image.stride()),
                  image.format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

void drawClipped(QPainter& painter, const QImage& image, const QRectF& destination, const QRectF& clip) {
    const QRectF target = destination.intersected(clip);
    if (target.isEmpty() || destination.width() <= 0 || destination.height() <= 0) return;
    // Image pixels per unit of destination: 4000 pixels across 1000 units give 4.
    const double kx = image.width() / destination.width(), ky = image.height() / destination.height();
    const QRectF source((target.x() - destination.x()) * kx, (target.y() - destination.y()) * ky,
                        target.width() * kx, target.height() * ky);
    // Only the part shown is copied out (in the backing store's format), never the whole photo.
    const QRect part = source.toAlignedRect().intersected(image.rect());
    if (part.isEmpty()) return;
    const QImage piece = image.copy(part).convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                : QImage::Format_RGB32);
    // The piece starts at part's corner, so the source is shifted by it; its fractions remain, and
    // rounding outward does not move the photo.
    painter.drawImage(target, piece, source.translated(-part.topLeft()));
}

}  // namespace selvarin::ui
