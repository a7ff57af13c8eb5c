/*
 * Small builders behind the sheet's labels: one makes a word-wrapping plain-text label, one
 * colours a label through both its palette and its style sheet, and one hands back a bold font,
 * leaving the caller's own unchanged.
 */
#include "ui/faces/FaceReviewSheetControls.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace selvarin::ui::FaceReviewSheetControls {

QLabel* plain(const QString& text, QWidget* parent, double scale, bool secondary) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The scale multiplies the label's own point size, so 0.9 turns 10 points into 9.
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    if (secondary) label->setProperty("secondary", true);
    return label;
}

void colour(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace selvarin::ui::FaceReviewSheetControls
