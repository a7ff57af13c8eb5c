// The application's own small symbol set, drawn from SVG in one colour, under
// the symbol names the screens use ("checkmark.circle", "photo", …). An
// unknown name draws nothing. Main thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace selvarin::ui {

// The symbol at `size` device-independent pixels in `color`.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, int size, const QColor& color);
bool hasSymbol(const QString& name);

}  // namespace selvarin::ui
