// The palette of the current colour theme and brightness as Qt draws it: the
// role colours, the application palette of the Fusion style and the style
// sheet of the few elements drawn in role colours of their own (prominent
// buttons, the sidebar, cards). The window sets the current theme; views
// read it while they draw, so a change recolours everything at the next
// repaint. Main thread only.
#pragma once

#include "model/SelvarinTheme.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QFrame;
class QWidget;

namespace selvarin::ui {

struct ThemeColors {
    SelvarinTheme theme = SelvarinTheme::apricot;
    bool dark = false;

    QColor operator()(SelvarinColorRole role) const;
    // The application palette of the Fusion style in these colours.
    QPalette palette() const;
    // The style sheet of the elements with colours of their own: prominent
    // buttons (property "prominent"), cards (property "card"), the sidebar,
    // captions (property "secondary").
    QString styleSheet() const;
};

QColor colorOf(std::uint32_t hex);

// The theme the window draws with now.
const ThemeColors& currentTheme();
void setCurrentTheme(const ThemeColors& colors);

// A horizontal rule in the style sheet's divider colour.
QFrame* dividerLine(QWidget* parent);

}  // namespace selvarin::ui
