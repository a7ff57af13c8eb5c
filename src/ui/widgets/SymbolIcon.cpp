#include "ui/widgets/SymbolIcon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace selvarin::ui {
namespace {

// 24 by 24 drawings; "C" stands for the colour.
const QHash<QString, QString>& drawings() {
    static const QHash<QString, QString> table{
        {"square.stack.3d.up.fill",
         "<path d='M12 2 L22 7 L12 12 L2 7 Z' fill='C'/>"
         "<path d='M2 11.5 L12 16.5 L22 11.5' fill='none' stroke='C' stroke-width='2' stroke-linejoin='round'/>"
         "<path d='M2 16 L12 21 L22 16' fill='none' stroke='C' stroke-width='2' stroke-linejoin='round'/>"},
        {"square.stack.3d.up",
         "<path d='M12 2.5 L21.5 7 L12 11.5 L2.5 7 Z' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
         "<path d='M2.5 11.5 L12 16 L21.5 11.5' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
         "<path d='M2.5 16 L12 20.5 L21.5 16' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"},
        {"viewfinder",
         "<path d='M3 8 V3 H8 M16 3 H21 V8 M21 16 V21 H16 M8 21 H3 V16' fill='none' stroke='C' stroke-width='2'/>"
         "<circle cx='12' cy='12' r='3' fill='none' stroke='C' stroke-width='1.8'/>"},
        {"viewfinder.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M7 10 V7 H10 M14 7 H17 V10 M17 14 V17 H14 M10 17 H7 V14' fill='none' stroke='C' stroke-width='1.6'/>"},
        {"checkmark.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M7 12.5 L10.5 16 L17 8.5' fill='none' stroke='C' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"checkmark.circle.fill",
         "<circle cx='12' cy='12' r='11' fill='C'/>"
         "<path d='M7 12.5 L10.5 16 L17 8.5' fill='none' stroke='white' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"square.and.arrow.up",
         "<path d='M8 9 H5 V21 H19 V9 H16' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
         "<path d='M12 2.5 V14 M8 6.5 L12 2.5 L16 6.5' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"paintpalette",
         "<path d='M12 2.5 C6.5 2.5 2.5 6.6 2.5 11.6 C2.5 16.8 6.6 21.5 11.6 21.5 C13.2 21.5 13.6 20.3 12.9 19.2 "
         "C12.1 18 12.7 16.6 14.2 16.6 H16.6 C19.4 16.6 21.5 14.5 21.5 11.6 C21.5 6.6 17.3 2.5 12 2.5 Z' fill='none' "
         "stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
         "<circle cx='7.5' cy='11' r='1.6' fill='C'/><circle cx='10' cy='6.8' r='1.6' fill='C'/>"
         "<circle cx='14.8' cy='6.8' r='1.6' fill='C'/><circle cx='17.4' cy='11' r='1.6' fill='C'/>"},
        {"display",
         "<rect x='2.5' y='3.5' width='19' height='13' rx='1.8' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M12 16.5 V20.5 M7.5 20.5 H16.5' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"},
        {"display.2",
         "<rect x='1.5' y='3.5' width='12.5' height='9' rx='1.4' fill='none' stroke='C' stroke-width='1.6'/>"
         "<rect x='10' y='8.5' width='12.5' height='9' rx='1.4' fill='none' stroke='C' stroke-width='1.6'/>"
         "<path d='M16.25 17.5 V20.5 M13 20.5 H19.5' fill='none' stroke='C' stroke-width='1.6' stroke-linecap='round'/>"},
        {"rectangle.split.3x1",
         "<rect x='2.5' y='5.5' width='19' height='13' rx='1.8' fill='none' stroke='C' stroke-width='1.7'/>"
         "<path d='M8.8 5.5 V18.5 M15.2 5.5 V18.5' stroke='C' stroke-width='1.6'/>"},
        {"textformat.123",
         "<path d='M2.5 8.5 L5 6.5 V17.5 M8.5 8.8 C8.5 6.2 13 6 13 8.6 C13 11 8.5 13.5 8.5 17.5 H13.3 "
         "M15.8 6.8 H20.5 L17.8 11 C20.2 10.8 21.5 12.3 21.5 14.3 C21.5 17.3 17.6 18.4 15.6 16.6' fill='none' "
         "stroke='C' stroke-width='1.7' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"scope",
         "<circle cx='12' cy='12' r='7.5' fill='none' stroke='C' stroke-width='1.8'/>"
         "<circle cx='12' cy='12' r='1.8' fill='C'/>"
         "<path d='M12 1.5 V5.5 M12 18.5 V22.5 M1.5 12 H5.5 M18.5 12 H22.5' stroke='C' stroke-width='1.8' "
         "stroke-linecap='round'/>"},
        {"arrow.counterclockwise",
         "<path d='M5.2 9.5 A7.5 7.5 0 1 1 4.5 13' fill='none' stroke='C' stroke-width='1.9' stroke-linecap='round'/>"
         "<path d='M4.5 4.5 V9.8 H9.8' fill='none' stroke='C' stroke-width='1.9' stroke-linecap='round' "
         "stroke-linejoin='round'/>"},
        {"checklist",
         "<path d='M3 6 L4.8 7.8 L8 4.5 M3 12.5 L4.8 14.3 L8 11 M3 19 L4.8 20.8 L8 17.5' fill='none' stroke='C' "
         "stroke-width='1.7' stroke-linecap='round' stroke-linejoin='round'/>"
         "<path d='M11 6.2 H21 M11 12.7 H21 M11 19.2 H21' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"},
        {"keyboard",
         "<rect x='1.5' y='5.5' width='21' height='13' rx='2' fill='none' stroke='C' stroke-width='1.7'/>"
         "<path d='M5 9.5 H6 M8.5 9.5 H9.5 M12 9.5 H13 M15.5 9.5 H16.5 M19 9.5 H19.5 M5 12.5 H6 M8.5 12.5 H9.5 "
         "M12 12.5 H13 M15.5 12.5 H16.5 M19 12.5 H19.5 M7.5 15.5 H16.5' fill='none' stroke='C' stroke-width='1.6' "
         "stroke-linecap='round'/>"},
        {"photo",
         "<rect x='2.5' y='4.5' width='19' height='15' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<circle cx='8' cy='9.5' r='1.8' fill='C'/>"
         "<path d='M3.5 18 L9.5 12.5 L13 16 L16 13 L20.5 17.5' fill='none' stroke='C' stroke-width='1.6' stroke-linejoin='round'/>"},
        {"eye",
         "<path d='M1.8 12 C5 6.5 9 4.5 12 4.5 C15 4.5 19 6.5 22.2 12 C19 17.5 15 19.5 12 19.5 C9 19.5 5 17.5 1.8 12 Z' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
         "<circle cx='12' cy='12' r='3.6' fill='C'/>"},
        {"lock.fill",
         "<rect x='4.5' y='10.5' width='15' height='11' rx='2' fill='C'/>"
         "<path d='M8 10.5 V7.5 A4 4 0 0 1 16 7.5 V10.5' fill='none' stroke='C' stroke-width='2'/>"},
        {"lock.open",
         "<rect x='4.5' y='10.5' width='15' height='11' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M8 10.5 V6.5 A4 4 0 0 1 15.8 5.2' fill='none' stroke='C' stroke-width='2' stroke-linecap='round'/>"},
        {"cursorarrow.motionlines",
         "<path d='M10 4 L20 13.5 L15 14.2 L17.8 19.8 L15.6 20.8 L12.9 15.2 L10 18.5 Z' fill='C'/>"
         "<path d='M2.5 9 H7 M3.5 13 H7.5 M5 17 H8' stroke='C' stroke-width='1.6' stroke-linecap='round'/>"},
        {"ellipsis.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<circle cx='7.5' cy='12' r='1.4' fill='C'/><circle cx='12' cy='12' r='1.4' fill='C'/>"
         "<circle cx='16.5' cy='12' r='1.4' fill='C'/>"},
        {"ellipsis",
         "<circle cx='5' cy='12' r='1.9' fill='C'/><circle cx='12' cy='12' r='1.9' fill='C'/>"
         "<circle cx='19' cy='12' r='1.9' fill='C'/>"},
        {"rectangle.grid.3x2",
         "<rect x='2.5' y='5' width='5.5' height='6' rx='1' fill='none' stroke='C' stroke-width='1.6'/>"
         "<rect x='9.25' y='5' width='5.5' height='6' rx='1' fill='none' stroke='C' stroke-width='1.6'/>"
         "<rect x='16' y='5' width='5.5' height='6' rx='1' fill='none' stroke='C' stroke-width='1.6'/>"
         "<rect x='2.5' y='13' width='5.5' height='6' rx='1' fill='none' stroke='C' stroke-width='1.6'/>"
         "<rect x='9.25' y='13' width='5.5' height='6' rx='1' fill='none' stroke='C' stroke-width='1.6'/>"
         "<rect x='16' y='13' width='5.5' height='6' rx='1' fill='none' stroke='C' stroke-width='1.6'/>"},
        {"chevron.left",
         "<path d='M15 4 L7 12 L15 20' fill='none' stroke='C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"chevron.right",
         "<path d='M9 4 L17 12 L9 20' fill='none' stroke='C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"chevron.up",
         "<path d='M4 15 L12 7 L20 15' fill='none' stroke='C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"chevron.down",
         "<path d='M4 9 L12 17 L20 9' fill='none' stroke='C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"exclamationmark.circle",
         "<circle cx='12' cy='12' r='9.5' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M12 6.5 V13.5' stroke='C' stroke-width='2.2' stroke-linecap='round'/>"
         "<circle cx='12' cy='17.2' r='1.3' fill='C'/>"},
        {"person.crop.rectangle.stack",
         "<rect x='3' y='6' width='16' height='15' rx='2.5' fill='none' stroke='C' stroke-width='1.7'/>"
         "<path d='M6 3 H19.5 A2 2 0 0 1 21.5 5 V17' fill='none' stroke='C' stroke-width='1.5' stroke-linecap='round'/>"
         "<circle cx='11' cy='11.5' r='2.8' fill='none' stroke='C' stroke-width='1.6'/>"
         "<path d='M6 19 C6.8 16 8.8 15 11 15 C13.2 15 15.2 16 16 19' fill='none' stroke='C' stroke-width='1.6' stroke-linecap='round'/>"},
        {"sun.max",
         "<circle cx='12' cy='12' r='4' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M12 2 V4.5 M12 19.5 V22 M2 12 H4.5 M19.5 12 H22 M4.9 4.9 L6.7 6.7 M17.3 17.3 L19.1 19.1 "
         "M4.9 19.1 L6.7 17.3 M17.3 6.7 L19.1 4.9' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"},
        {"arrow.triangle.2.circlepath",
         "<path d='M4.5 11 A7.5 7.5 0 0 1 18 7' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"
         "<path d='M19.5 13 A7.5 7.5 0 0 1 6 17' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"
         "<path d='M19 3 V8 H14' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"
         "<path d='M5 21 V16 H10' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"},
        {"circle.dotted",
         "<circle cx='12' cy='12' r='9.5' fill='none' stroke='C' stroke-width='2' stroke-dasharray='1.6 3' stroke-linecap='round'/>"},
        {"xmark.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"},
        {"xmark.circle.fill",
         "<circle cx='12' cy='12' r='11' fill='C'/>"
         "<path d='M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5' stroke='white' stroke-width='2.2' stroke-linecap='round'/>"},
        {"gearshape",
         "<circle cx='12' cy='12' r='3.2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M12 2.5 V5.5 M12 18.5 V21.5 M2.5 12 H5.5 M18.5 12 H21.5 M5.3 5.3 L7.4 7.4 M16.6 16.6 L18.7 18.7 "
         "M5.3 18.7 L7.4 16.6 M16.6 7.4 L18.7 5.3' stroke='C' stroke-width='2' stroke-linecap='round'/>"
         "<circle cx='12' cy='12' r='7' fill='none' stroke='C' stroke-width='1.6'/>"},
        {"cross.case",
         "<rect x='2.5' y='6.5' width='19' height='14' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M9 6.5 V4 H15 V6.5 M12 10.5 V16.5 M9 13.5 H15' fill='none' stroke='C' stroke-width='1.8'/>"},
        {"externaldrive.badge.checkmark",
         "<rect x='2' y='9' width='15' height='9' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<circle cx='13.5' cy='13.5' r='1.1' fill='C'/>"
         "<path d='M16 6 L18 8 L22 3.5' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"externaldrive.badge.exclamationmark",
         "<rect x='2' y='9' width='15' height='9' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<circle cx='13.5' cy='13.5' r='1.1' fill='C'/>"
         "<path d='M20 2.5 V7.5' stroke='C' stroke-width='2' stroke-linecap='round'/><circle cx='20' cy='10.2' r='1.1' fill='C'/>"},
        {"rectangle.stack.badge.checkmark",
         "<rect x='2.5' y='7' width='15' height='12' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M5 4 H18 A2 2 0 0 1 20 6 V14' fill='none' stroke='C' stroke-width='1.6'/>"
         "<path d='M6 13 L8.5 15.5 L13.5 10.5' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'/>"},
    };
    return table;
}

}  // namespace

bool hasSymbol(const QString& name) { return drawings().contains(name); }

// The drawing rendered anew.
static QPixmap renderedSymbol(const QString& drawing, int size, const QColor& color, qreal devicePixelRatio) {
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    if (!drawing.isEmpty()) {
        QString body = drawing;
        body.replace(QStringLiteral("'C'"), QStringLiteral("'%1'").arg(color.name(QColor::HexRgb)));
        const QString svg =
            QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>%1</svg>")
                .arg(body);
        QSvgRenderer renderer(svg.toUtf8());
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap drawnSymbol(const QString& drawing, int size, const QColor& color, qreal devicePixelRatio) {
    // Each symbol, size and colour is rendered once: the screens ask for the
    // same few again at every refresh, and an SVG render is not cheap.
    // Never destroyed: pixmaps must not outlive the application object at exit.
    static auto& drawn = *new QHash<QString, QPixmap>;
    const QString key = drawing + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(devicePixelRatio);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
    if (drawn.size() >= 1024) drawn.clear();  // a bound: a long session's themes and sizes
    QPixmap pixmap = renderedSymbol(drawing, size, color, devicePixelRatio);
    drawn.insert(key, pixmap);
    return pixmap;
}

QIcon drawnSymbolIcon(const QString& drawing, int size, const QColor& color) {
    // One icon per symbol, size and colour, as its pixmaps: the same icon
    // again (the same cacheKey) lets a refresh see that a button's icon did
    // not change. Never destroyed, as the pixmaps.
    static auto& made = *new QHash<QString, QIcon>;
    const QString key = drawing + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16);
    if (const auto found = made.constFind(key); found != made.constEnd()) return *found;
    if (made.size() >= 512) made.clear();  // a bound, as the pixmaps'
    QIcon icon;
    icon.addPixmap(drawnSymbol(drawing, size, color, 1.0));
    icon.addPixmap(drawnSymbol(drawing, size, color, 2.0));
    made.insert(key, icon);
    return icon;
}

void showIcon(QAbstractButton& button, const QIcon& icon) {
    if (button.icon().cacheKey() != icon.cacheKey()) button.setIcon(icon);
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    return drawnSymbol(drawings().value(name), size, color, devicePixelRatio);
}

QIcon symbolIcon(const QString& name, int size, const QColor& color) {
    return drawnSymbolIcon(drawings().value(name), size, color);
}

}  // namespace selvarin::ui
