// The application's own small symbol set, drawn from SVG in one colour, under
// the symbol names the screens use ("checkmark.circle", "photo", …). An
// unknown name draws nothing. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace selvarin::ui {

// The symbol at `size` device-independent pixels in `color`.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, int size, const QColor& color);
bool hasSymbol(const QString& name);

// The one renderer of both symbol sets (this one and the simple interface's):
// `drawing` is the body of a 24 by 24 SVG in which 'C' stands for the colour;
// an empty drawing gives a transparent pixmap. The icon holds it at 1x and 2x.
QPixmap drawnSymbol(const QString& drawing, int size, const QColor& color, qreal devicePixelRatio);
QIcon drawnSymbolIcon(const QString& drawing, int size, const QColor& color);

// Sets `icon` on `button` unless it shows that very icon already (a new icon
// lays the button out again).
void showIcon(QAbstractButton& button, const QIcon& icon);

}  // namespace selvarin::ui
