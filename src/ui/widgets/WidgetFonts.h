// The fonts of the screens' small controls over a widget's own font: at an
// exact pixel size, bold or not, or scaled from its point size (a caption at
// 0.85, say). Main thread only.
#pragma once

#include <QFont>

namespace selvarin::ui {

inline QFont pixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

inline QFont scaledFont(QFont font, double scale) {
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

}  // namespace selvarin::ui
