#include "ui/faces/FaceCardFrame.h"

#include "ui/appearance/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace selvarin::ui {
namespace {

using R = SelvarinColorRole;

}  // namespace

void FaceCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = currentTheme()(R::text);
    fill.setAlphaF(0.04f);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(frame, 10, 10);
    painter.fillPath(path, fill);
    if (selected_) {
        painter.setPen(QPen(currentTheme()(R::accent), 2));
        painter.drawPath(path);
    }
}

void FaceCardFrame::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && choose_) choose_();
}

}  // namespace selvarin::ui
