/*
 * Draws a clickable face box: a rounded outline whose colour tells selected from unselected, no
 * fill inside, and a numbered tag in the corner. Faces count from 0 in the object name and from 1
 * in what the user sees or hears.
 */
#include "ui/faces/FaceBoxButton.h"

#include <QPainter>

namespace selvarin::ui {

FaceBoxButton::FaceBoxButton(std::int64_t face, bool selected, QWidget* parent)
    : QAbstractButton(parent), face_(face), selected_(selected) {
    setObjectName(QStringLiteral("faceReview.box.%1").arg(face));
    // "顔 " + number + "を確認", joined without spaces.
    setAccessibleName(QStringLiteral("顔%1を確認").arg(face + 1));
    setCursor(Qt::PointingHandCursor);
}

void FaceBoxButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline = selected_ ? QColor::fromRgbF(0.62f, 0.83f, 0.70f) : QColor::fromRgbF(0.91f, 0.67f, 0.56f);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide straddles its path, so an inset of 1 keeps the whole line inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    // The number at the top-left corner, white and bold on black at 70 %.
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.75);
    font.setBold(true);
    painter.setFont(font);
    const QString number = QString::number(face_ + 1);
    // These bounds are relative to the text's baseline, so only their size is used: 8 by 10 gives
    // a tag of 14 by 16.
    const QRect text = QFontMetrics(font).boundingRect(number).adjusted(-3, -3, 3, 3);
    const QRect tag(0, 0, text.width(), text.height());
    painter.fillRect(tag, QColor(0, 0, 0, 179));
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, number);
}

}  // namespace selvarin::ui
