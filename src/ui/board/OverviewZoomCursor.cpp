/*
 * Draws the magnifying-glass picture at a display's pixel ratio and wraps it as a cursor, which
 * cursor() keeps in a table so that each ratio is drawn once.
 */
#include "ui/board/OverviewZoomCursor.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace selvarin::ui::OverviewZoomCursor {

QImage image(qreal ratio) {
    const qreal r = std::max<qreal>(1, ratio);
    // Rounded up so that no part of a point is cut off: at a ratio of 1.25, 26 points need 32.5
    // pixels and get 33.
    QImage picture(QSize(static_cast<int>(std::ceil(kSide * r)), static_cast<int>(std::ceil(kSide * r))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(r);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Drawn with y downward: the lens's box (2, 3, 14, 14) centred on the hot spot,
    // the handle from its rim down to the lower right, the plus sign in the lens.
    const QRectF lens(2, 3, 14, 14);
    const QLineF handle(QPointF(14, 15), QPointF(23, 24));
    const auto stroke = [&painter](const QColor& colour, qreal width) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    };
    // Each white stroke follows a wider black one on the same path; in the other order the black
    // would cover it.
    stroke(Qt::black, 4);
    painter.drawEllipse(lens);
    stroke(Qt::white, 2);
    painter.drawEllipse(lens);
    stroke(Qt::black, 5);
    painter.drawLine(handle);
    stroke(Qt::white, 2.5);
    painter.drawLine(handle);
    stroke(Qt::white, 1.5);
    painter.drawLine(QPointF(6, 10), QPointF(12, 10));
    painter.drawLine(QPointF(9, 7), QPointF(9, 13));
    painter.end();
    return picture;
}

const QCursor& cursor(qreal ratio) {
    static QHash<int, QCursor> made;
    // Hundredths make a whole-number key: 1.25 becomes 125, and ratios below 1 share the key 100.
    const int key = static_cast<int>(std::lround(std::max<qreal>(1, ratio) * 100));
    auto found = made.find(key);
    if (found == made.end())
        found = made.insert(key, QCursor(QPixmap::fromImage(image(ratio)), kHotSpot.x(), kHotSpot.y()));
    return *found;
}

}  // namespace selvarin::ui::OverviewZoomCursor
