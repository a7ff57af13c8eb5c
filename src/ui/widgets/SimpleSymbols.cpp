#include "ui/widgets/SimpleSymbols.h"

#include "ui/widgets/SymbolIcon.h"

#include <QHash>

namespace selvarin::ui {
namespace {

const QHash<QString, QString>& drawings() {
    static const QHash<QString, QString> table{
        {"info.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M12 11 V17' stroke='C' stroke-width='2' stroke-linecap='round'/><circle cx='12' cy='7.5' r='1.3' fill='C'/>"},
        {"exclamationmark.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M12 6.5 V13.5' stroke='C' stroke-width='2.2' stroke-linecap='round'/><circle cx='12' cy='17' r='1.3' fill='C'/>"},
        {"clock",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M12 6.5 V12 L15.5 14' fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"},
        {"checkmark",
         "<path d='M5 12.5 L10 17.5 L19 7' fill='none' stroke='C' stroke-width='2.4' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"xmark",
         "<path d='M6 6 L18 18 M18 6 L6 18' fill='none' stroke='C' stroke-width='2.4' stroke-linecap='round'/>"},
        {"chevron.right", "<path d='M9 5 L16 12 L9 19' fill='none' stroke='C' stroke-width='2.4' stroke-linecap='round' stroke-linejoin='round'/>"},
        {"arrow.uturn.backward",
         "<path d='M9 5 L4 10 L9 15' fill='none' stroke='C' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>"
         "<path d='M4 10 H14 A6 6 0 0 1 14 22 H10' fill='none' stroke='C' stroke-width='2' stroke-linecap='round'/>"},
        {"ellipsis.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<circle cx='7.5' cy='12' r='1.4' fill='C'/><circle cx='12' cy='12' r='1.4' fill='C'/><circle cx='16.5' cy='12' r='1.4' fill='C'/>"},
        {"questionmark.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M9 9.5 A3 3 0 1 1 13 12.3 C12.3 12.7 12 13.2 12 14' fill='none' stroke='C' stroke-width='1.9' stroke-linecap='round'/>"
         "<circle cx='12' cy='17.3' r='1.2' fill='C'/>"},
        {"hourglass",
         "<path d='M6 3 H18 M6 21 H18 M7 3 C7 9 12 10 12 12 C12 14 7 15 7 21 M17 3 C17 9 12 10 12 12 C12 14 17 15 17 21' "
         "fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>"},
        {"rectangle.grid.3x2",
         "<rect x='2.5' y='5' width='19' height='14' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M8.8 5 V19 M15.2 5 V19 M2.5 12 H21.5' stroke='C' stroke-width='1.5'/>"},
        {"slider.horizontal.3",
         "<path d='M3 6 H21 M3 12 H21 M3 18 H21' stroke='C' stroke-width='1.6' stroke-linecap='round'/>"
         "<circle cx='8' cy='6' r='2.2' fill='C'/><circle cx='15' cy='12' r='2.2' fill='C'/><circle cx='10' cy='18' r='2.2' fill='C'/>"},
        {"play.circle",
         "<circle cx='12' cy='12' r='10' fill='none' stroke='C' stroke-width='1.8'/><path d='M10 8 L16 12 L10 16 Z' fill='C'/>"},
        {"magnifyingglass",
         "<circle cx='10.5' cy='10.5' r='6.5' fill='none' stroke='C' stroke-width='2'/>"
         "<path d='M15.5 15.5 L21 21' stroke='C' stroke-width='2.2' stroke-linecap='round'/>"},
        {"folder",
         "<path d='M2.5 6 A1.5 1.5 0 0 1 4 4.5 H9.5 L11.5 7 H20 A1.5 1.5 0 0 1 21.5 8.5 V18 A1.5 1.5 0 0 1 20 19.5 H4 "
         "A1.5 1.5 0 0 1 2.5 18 Z' fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>"},
        {"line.3.horizontal.decrease",
         "<path d='M4 7 H20 M7 12 H17 M10 17 H14' stroke='C' stroke-width='2' stroke-linecap='round'/>"},
        {"photo.stack",
         "<rect x='5.5' y='2.5' width='16' height='13' rx='2' fill='none' stroke='C' stroke-width='1.6'/>"
         "<rect x='2.5' y='7.5' width='16' height='13' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<path d='M4 18.5 L9 13.5 L12 16.5 L14.5 14 L17 16.5' fill='none' stroke='C' stroke-width='1.5'/>"},
        {"person.crop.rectangle.stack",
         "<rect x='3' y='5' width='18' height='15' rx='2' fill='none' stroke='C' stroke-width='1.8'/>"
         "<circle cx='12' cy='11' r='2.8' fill='none' stroke='C' stroke-width='1.6'/>"
         "<path d='M7 18 C8 15 16 15 17 18 M6 2.5 H18' fill='none' stroke='C' stroke-width='1.6' stroke-linecap='round'/>"},
    };
    return table;
}

}  // namespace

bool hasSimpleSymbol(const QString& name) { return drawings().contains(name) || hasSymbol(name); }

QPixmap simpleSymbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    const auto found = drawings().find(name);
    if (found == drawings().end()) return symbolPixmap(name, size, color, devicePixelRatio);
    return drawnSymbol(*found, size, color, devicePixelRatio);
}

QIcon simpleSymbolIcon(const QString& name, int size, const QColor& color) {
    const auto found = drawings().find(name);
    if (found == drawings().end()) return symbolIcon(name, size, color);
    return drawnSymbolIcon(*found, size, color);
}

}  // namespace selvarin::ui
