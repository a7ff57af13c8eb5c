// The symbols the simple interface adds to the application's set, drawn the
// same way (24 by 24 SVG in one colour); a name the simple set lacks is
// drawn from the application's set. Main thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace selvarin::ui {

QPixmap simpleSymbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon simpleSymbolIcon(const QString& name, int size, const QColor& color);
bool hasSimpleSymbol(const QString& name);

}  // namespace selvarin::ui
