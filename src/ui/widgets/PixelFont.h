// A font of the screens' small controls at an exact pixel size, bold or not,
// over the widget's own font. Main thread only.
#pragma once

#include <QFont>

namespace selvarin::ui {

inline QFont pixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace selvarin::ui
