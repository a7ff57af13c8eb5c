/*
 * Turns a theme and a brightness into what Qt draws with. Colours are looked up by role and feed
 * both a QPalette and a style sheet, with translucent looks mixed into opaque colours beforehand.
 * The sheet selects widgets by dynamic properties and object names, so the property names and
 * values set by dividerLine and setFriendlyStyle must match its selectors. One shared ThemeColors
 * holds the current theme; setting it only replaces the stored value, and handing the palette and
 * sheet to Qt is left to the caller.
 */
#include "ui/appearance/ThemePalette.h"

#include <QFrame>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

namespace selvarin::ui {
namespace {

// Created on first use, so it does not depend on the order of static initialisation. Until a theme
// is set it holds the defaults of ThemeColors.
ThemeColors& current() {
    static ThemeColors colors;
    return colors;
}

// Gives #rrggbb, which drops alpha; a see-through colour has to be mixed with over() before it
// comes here.
QString css(const QColor& color) { return color.name(QColor::HexRgb); }

// Ties a tone to its property value and its role. The style sheet, setFriendlyStyle and
// friendlyForeground all read this table, so a tone without a row would get no name and fall back
// to the text colour.
struct ToneName {
    FriendlyTone tone;
    const char* name;
    SelvarinColorRole role;
};
constexpr ToneName kToneNames[] = {{FriendlyTone::keep, "keep", SelvarinColorRole::keep},
                                   {FriendlyTone::reject, "reject", SelvarinColorRole::reject},
                                   {FriendlyTone::caution, "caution", SelvarinColorRole::caution},
                                   {FriendlyTone::hold, "hold", SelvarinColorRole::hold}};

}  // namespace

// Mixes each channel in proportion and adds 0.5 so that the cast rounds to nearest. At opacity
// 0.4, a channel of 200 over 100 gives 80 + 60 + 0.5, cut to 140. Opacity 1.0 returns the channels
// unchanged. The result is opaque, and any alpha in `color` is ignored.
QColor ThemeColors::over(const QColor& color, double opacity) const {
    const QColor under = (*this)(SelvarinColorRole::background);
    auto mix = [opacity](int top, int bottom) { return static_cast<int>(opacity * top + (1.0 - opacity) * bottom + 0.5); };
    return QColor(mix(color.red(), under.red()), mix(color.green(), under.green()), mix(color.blue(), under.blue()));
}

QColor ThemeColors::faded(const QColor& color) const { return over(color, kDisabledOpacity); }

// Reads 0xRRGGBB and ignores the bits above: 0xFF9500 becomes 255, 149, 0.
QColor colorOf(std::uint32_t hex) {
    return QColor(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
                  static_cast<int>(hex & 0xFF));
}

QColor ThemeColors::operator()(SelvarinColorRole role) const { return colorOf(themeHex(theme, role, dark)); }

QColor ThemeColors::segmentedTint() const { return colorOf(themeHex(theme, SelvarinColorRole::accent, false)); }
QColor ThemeColors::onSegmentedTint() const { return colorOf(themeHex(theme, SelvarinColorRole::onAccent, false)); }

// setColor without a group writes the active, inactive and disabled groups alike, so the disabled
// colours have to be set last or they would be overwritten. Roles with no disabled line of their
// own, such as Window or Link, look the same in every group.
QPalette ThemeColors::palette() const {
    const ThemeColors& c = *this;
    using R = SelvarinColorRole;
    QPalette palette;
    const QColor text = c(R::text);
    const QColor secondary = c(R::secondaryText);
    palette.setColor(QPalette::Window, c(R::background));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, c(R::panel));
    palette.setColor(QPalette::AlternateBase, c(R::sidebar));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, c(R::panel));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, c(R::onAccent));
    palette.setColor(QPalette::Highlight, c(R::accent));
    palette.setColor(QPalette::HighlightedText, c(R::onAccent));
    palette.setColor(QPalette::ToolTipBase, c(R::panel));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::Link, c(R::accent));
    // The bevel shades are derived from panel and border rather than being roles of their own. The
    // factors are percentages of brightness: darker(130) divides by 1.3, so a grey of 130 becomes
    // about 100.
    palette.setColor(QPalette::Light, c(R::panel).lighter(110));
    palette.setColor(QPalette::Midlight, c(R::border).lighter(105));
    palette.setColor(QPalette::Mid, c(R::border));
    palette.setColor(QPalette::Dark, c(R::border).darker(130));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    // A disabled control is drawn as if at 40 % opacity over the screen's
    // background, its text, fill and outline alike, so it reads as
    // unavailable at a glance in both brightness modes.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.faded(text));
    palette.setColor(QPalette::Disabled, QPalette::Button, c.faded(c(R::panel)));
    palette.setColor(QPalette::Disabled, QPalette::Base, c.faded(c(R::panel)));
    // The shade is taken first and then faded, so the disabled bevel is the normal one at reduced
    // opacity.
    palette.setColor(QPalette::Disabled, QPalette::Light, c.faded(c(R::panel).lighter(110)));
    palette.setColor(QPalette::Disabled, QPalette::Midlight, c.faded(c(R::border).lighter(105)));
    palette.setColor(QPalette::Disabled, QPalette::Mid, c.faded(c(R::border)));
    palette.setColor(QPalette::Disabled, QPalette::Dark, c.faded(c(R::border).darker(130)));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c.faded(c(R::accent)));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, c.faded(c(R::onAccent)));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, c.faded(secondary));
    return palette;
}

// Builds the sheet as plain text with the colours already filled in, so it describes the theme at
// the time of the call and has to be built and applied again after a change.
QString ThemeColors::styleSheet() const {
    const ThemeColors& c = *this;
    using R = SelvarinColorRole;
    QString sheet;
    sheet += QStringLiteral("QPushButton[prominent=\"true\"] { background: %1; color: %2; border: none; "
                            "border-radius: 6px; padding: 6px 14px; font-weight: 600; }\n")
                 .arg(css(c(R::accent)), css(c(R::onAccent)));
    sheet += QStringLiteral("QPushButton[prominent=\"true\"]:disabled { background: %1; color: %2; }\n")
                 .arg(css(c.faded(c(R::accent))), css(c.faded(c(R::onAccent))));
    sheet += QStringLiteral("QPushButton[prominent=\"true\"]:pressed { background: %1; }\n")
                 .arg(css(c(R::accent).darker(115)));
    sheet += QStringLiteral("QPushButton[tint=\"mint\"] { background: %1; color: %2; border: none; "
                            "border-radius: 6px; padding: 5px 10px; text-align: left; }\n")
                 .arg(css(c(R::keep)), css(c(R::onAccent)));
    sheet += QStringLiteral("QPushButton[tint=\"gray\"] { background: %1; color: %2; border: none; "
                            "border-radius: 6px; padding: 5px 10px; text-align: left; }\n")
                 .arg(css(c(R::border)), css(c(R::text)));
    // The friendly buttons: rounded 12, padded 16 by 10, 13 px semibold.
    const QString friendly = QStringLiteral("QPushButton[friendly=\"%1\"]%2 { background: %3; color: %4; border: 1px solid %5; "
                                            "border-radius: 12px; padding: 10px 16px; font-size: 13px; font-weight: 600; }\n");
    struct Look {
        const char* state;
        double opacity;
    };
    // Writes the whole friendly rule set once per state, with every colour mixed at that state's
    // opacity; the empty state is the normal look, at full strength.
    for (const Look look : {Look{"", 1.0}, Look{":pressed", kPressedOpacity}, Look{":disabled", kDisabledOpacity}}) {
        auto at = [&](const QColor& color) { return css(over(color, look.opacity)); };
        sheet += friendly.arg(QStringLiteral("prominent"), QString::fromLatin1(look.state), at(c(R::accent)),
                              at(c(R::onAccent)), at(c(R::accent)));
        sheet += friendly.arg(QStringLiteral("ordinary"), QString::fromLatin1(look.state), at(c(R::panel)),
                              at(c(R::text)), at(c(R::border)));
        // Repeated for each state on purpose. The ordinary :pressed and :disabled rules are as
        // specific as a tone rule without a state and come later, so they would win and put the
        // text colour back; the tone rule with the same state is more specific and keeps the tone.
        for (const ToneName& tone : kToneNames)
            sheet += QStringLiteral("QPushButton[friendly=\"ordinary\"][friendlyTone=\"%1\"]%2 { color: %3; }\n")
                         .arg(QString::fromLatin1(tone.name), QString::fromLatin1(look.state), at(c(tone.role)));
    }
    sheet += QStringLiteral("QWidget#sidebar, QScrollArea#sidebarScroll, QWidget#sidebarContent { background: %1; }\n")
                 .arg(css(c(R::sidebar)));
    sheet += QStringLiteral("QFrame[card=\"true\"] { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
                 .arg(css(c(R::panel)), css(c(R::border)));
    sheet += QStringLiteral("QLabel[secondary=\"true\"] { color: %1; }\n").arg(css(c(R::secondaryText)));
    sheet += QStringLiteral("QFrame[divider=\"true\"] { color: %1; }\n").arg(css(c(R::border)));
    sheet += QStringLiteral("QLabel[accent=\"true\"] { color: %1; }\n").arg(css(c(R::accent)));
    // The dot belongs to the object name. Unescaped, it would start a class selector and the rule
    // would not match.
    sheet += QStringLiteral("QFrame#focusWorkspace\\.strip { background: %1; }\n").arg(css(c(R::panel)));
    sheet += QStringLiteral("QWidget#statusBar { background: %1; border-top: 1px solid %2; }\n")
                 .arg(css(c(R::panel)), css(c(R::border)));
    sheet += QStringLiteral("QProgressBar { border: 1px solid %1; border-radius: 3px; background: %2; "
                            "max-height: 6px; text-align: center; }\n"
                            "QProgressBar::chunk { background: %3; border-radius: 3px; }\n")
                 .arg(css(c(R::border)), css(c(R::panel)), css(c(R::accent)));
    return sheet;
}

// Returns the shared object itself, so a reference kept by a caller shows the new theme after
// setCurrentTheme; copy it to hold on to the old one.
const ThemeColors& currentTheme() { return current(); }
void setCurrentTheme(const ThemeColors& colors) { current() = colors; }

QFrame* dividerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("divider", true);
    return line;
}

// Records the look as dynamic properties that the sheet selects on. Qt does not restyle a widget
// when such a property changes, so the button is unpolished and polished again at the end, after
// both properties are set.
void setFriendlyStyle(QPushButton& button, FriendlyForm form, std::optional<FriendlyTone> tone) {
    button.setProperty("friendly", form == FriendlyForm::prominent ? QStringLiteral("prominent")
                                                                    : QStringLiteral("ordinary"));
    QString toneName;
    if (tone && form == FriendlyForm::ordinary)
        for (const ToneName& t : kToneNames)
            if (t.tone == *tone) toneName = QString::fromLatin1(t.name);
    // An invalid QVariant removes the property, so a button that goes from ordinary with a tone to
    // prominent, or to no tone, keeps no trace of the earlier one.
    button.setProperty("friendlyTone", toneName.isEmpty() ? QVariant() : QVariant(toneName));
    // A button already polished takes its new look now.
    button.style()->unpolish(&button);
    button.style()->polish(&button);
}

// Works backwards from the properties set by setFriendlyStyle, so it needs no state of its own. An
// absent or unknown tone matches no row and falls through to the text colour. The colour is the
// full-strength one, even while the button is pressed or disabled.
QColor friendlyForeground(const QPushButton& button) {
    const ThemeColors& c = currentTheme();
    const QString form = button.property("friendly").toString();
    if (form == QStringLiteral("prominent")) return c(SelvarinColorRole::onAccent);
    if (form == QStringLiteral("ordinary")) {
        const QString tone = button.property("friendlyTone").toString();
        for (const ToneName& t : kToneNames)
            if (tone == QString::fromLatin1(t.name)) return c(t.role);
    }
    return c(SelvarinColorRole::text);
}

}  // namespace selvarin::ui
