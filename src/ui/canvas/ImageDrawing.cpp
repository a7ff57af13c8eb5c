/*
 * Turns decoded pixels into Qt images and draws the visible part of a large one. Both drawing
 * functions work alike: they cut the destination to what shows, map that back to source pixels,
 * copy just that part and convert it to a format Qt paints quickly. drawClipped() lets the painter
 * scale the piece, while fillWithPart() scales it first and uses it as a brush.
 */
#include "ui/canvas/ImageDrawing.h"

namespace selvarin::ui {

QImage wrap(const imaging::Image& image) {
    return QImage(image.data(), image.width(), image.height(), static_cast<qsizetype>(image.stride()),
                  image.format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

void drawClipped(QPainter& painter, const QImage& image, const QRectF& destination, const QRectF& clip) {
    const QRectF target = destination.intersected(clip);
    if (target.isEmpty() || destination.width() <= 0 || destination.height() <= 0) return;
    // Source pixels per point: a photo 6000 pixels wide over 1500 points gives 4, so a target
    // starting 100 points in begins at pixel 400.
    const double kx = image.width() / destination.width(), ky = image.height() / destination.height();
    const QRectF source((target.x() - destination.x()) * kx, (target.y() - destination.y()) * ky,
                        target.width() * kx, target.height() * ky);
    // Only the part shown is copied out (in the backing store's format), never the whole photo.
    const QRect part = source.toAlignedRect().intersected(image.rect());
    if (part.isEmpty()) return;
    const QImage piece = image.copy(part).convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                : QImage::Format_RGB32);
    // The part was rounded outward to whole pixels, so the exact source keeps its fraction inside
    // it: a source from 400.5 in a part from 400 starts at 0.5. Without this the photo would
    // jitter as it moves.
    painter.drawImage(target, piece, source.translated(-part.topLeft()));
}

void fillWithPart(QPainter& painter, const QPainterPath& shape, const QImage& image, const QRectF& destination,
                  qreal ratio, bool smooth) {
    const QRectF target = destination.intersected(shape.boundingRect());
    if (target.isEmpty() || destination.width() <= 0 || destination.height() <= 0 || image.isNull()) return;
    const double kx = image.width() / destination.width(), ky = image.height() / destination.height();
    const QRectF source((target.x() - destination.x()) * kx, (target.y() - destination.y()) * ky,
                        target.width() * kx, target.height() * ky);
    const QRect part = source.toAlignedRect().intersected(image.rect());
    if (part.isEmpty()) return;
    // The part's own place in points, so that its pixels land where the whole image would put them.
    const QRectF placed(destination.x() + part.x() / kx, destination.y() + part.y() / ky, part.width() / kx,
                        part.height() / ky);
    // At least one pixel each way, since the brush transform divides by these sizes.
    const QSize pixels = (placed.size() * ratio).toSize().expandedTo(QSize(1, 1));
    const QImage piece = image.copy(part)
                             .scaled(pixels, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation)
                             .convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_RGB32);
    QBrush brush(piece);
    // Shrinks the brush's pixels back to points and moves its origin to the part: 100 points at a
    // ratio of 2 are 200 pixels, a scale of 0.5.
    brush.setTransform(QTransform(placed.width() / pixels.width(), 0, 0, placed.height() / pixels.height(), placed.x(),
                                  placed.y()));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    // The brush repeats beyond the part: where the shape passes the photo's edge, only the part is filled.
    if (placed.contains(shape.boundingRect())) {
        painter.drawPath(shape);
    } else {
        QPainterPath area;
        area.addRect(placed);
        painter.drawPath(shape.intersected(area));
    }
    painter.restore();
}

}  // namespace selvarin::ui
