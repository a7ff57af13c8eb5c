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

#include <optional>

class QFrame;
class QPushButton;
class QWidget;

namespace selvarin::ui {

struct ThemeColors {
    // How much of a disabled control shows over the background behind it.
    static constexpr double kDisabledOpacity = 0.4;
    // How much of a friendly button shows while it is pressed.
    static constexpr double kPressedOpacity = 0.72;

    SelvarinTheme theme = SelvarinTheme::apricot;
    bool dark = false;

    QColor operator()(SelvarinColorRole role) const;
    // `color` as a disabled control draws it: at kDisabledOpacity over the background.
    QColor faded(const QColor& color) const;
    // The chosen segment of a segmented picker: the palette's light accent in
    // both brightness modes, with the light text on it.
    QColor segmentedTint() const;
    QColor onSegmentedTint() const;
    // `color` drawn at `opacity` over the background.
    QColor over(const QColor& color, double opacity) const;
    // The application palette of the Fusion style in these colours; its
    // disabled group is faded.
    QPalette palette() const;
    // The style sheet of the elements with colours of their own: prominent
    // buttons (property "prominent", faded when disabled), the friendly
    // buttons of the simple interface (property "friendly": "prominent", on
    // the accent, or "ordinary", on the panel with an outline, its text in
    // the tone of property "friendlyTone" — "keep", "reject", "caution" or
    // "hold" — or the text colour; drawn at 0.72 while pressed and at 0.4
    // when disabled), cards (property "card"), the sidebar, the focus view's
    // strip, captions (property "secondary").
    QString styleSheet() const;
};

QColor colorOf(std::uint32_t hex);

// The theme the window draws with now.
const ThemeColors& currentTheme();
void setCurrentTheme(const ThemeColors& colors);

// A horizontal rule in the style sheet's divider colour.
QFrame* dividerLine(QWidget* parent);

// The two forms of the friendly buttons of the simple interface, and the
// tones an ordinary one may draw its title in.
enum class FriendlyForm { prominent, ordinary };
enum class FriendlyTone { keep, reject, caution, hold };

// Gives `button` the friendly style of the style sheet in `form`; an
// ordinary button draws its title in `tone` when given, else in the text
// colour (a prominent one ignores the tone).
void setFriendlyStyle(QPushButton& button, FriendlyForm form, std::optional<FriendlyTone> tone = std::nullopt);
// The colour `button` draws its title in under the current theme: for a
// friendly button its form's (and tone's) colour, for any other the text colour.
QColor friendlyForeground(const QPushButton& button);

}  // namespace selvarin::ui
