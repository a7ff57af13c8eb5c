#include "ui/ThemePalette.h"

#include <QFrame>

namespace selvarin::ui {
namespace {

ThemeColors& current() {
    static ThemeColors colors;
    return colors;
}

QString css(const QColor& color) { return color.name(QColor::HexRgb); }

}  // namespace

QColor colorOf(std::uint32_t hex) {
    return QColor(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
                  static_cast<int>(hex & 0xFF));
}

QColor ThemeColors::operator()(SelvarinColorRole role) const { return colorOf(themeHex(theme, role, dark)); }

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
    palette.setColor(QPalette::Light, c(R::panel).lighter(110));
    palette.setColor(QPalette::Midlight, c(R::border).lighter(105));
    palette.setColor(QPalette::Mid, c(R::border));
    palette.setColor(QPalette::Dark, c(R::border).darker(130));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondary);
    return palette;
}

QString ThemeColors::styleSheet() const {
    const ThemeColors& c = *this;
    using R = SelvarinColorRole;
    QString sheet;
    sheet += QStringLiteral("QPushButton[prominent=\"true\"] { background: %1; color: %2; border: none; "
                            "border-radius: 6px; padding: 6px 14px; font-weight: 600; }\n")
                 .arg(css(c(R::accent)), css(c(R::onAccent)));
    sheet += QStringLiteral("QPushButton[prominent=\"true\"]:disabled { background: %1; color: %2; }\n")
                 .arg(css(c(R::border)), css(c(R::secondaryText)));
    sheet += QStringLiteral("QPushButton[prominent=\"true\"]:pressed { background: %1; }\n")
                 .arg(css(c(R::accent).darker(115)));
    sheet += QStringLiteral("QPushButton[tint=\"mint\"] { background: %1; color: %2; border: none; "
                            "border-radius: 6px; padding: 5px 10px; text-align: left; }\n")
                 .arg(css(c(R::keep)), css(c(R::onAccent)));
    sheet += QStringLiteral("QPushButton[tint=\"gray\"] { background: %1; color: %2; border: none; "
                            "border-radius: 6px; padding: 5px 10px; text-align: left; }\n")
                 .arg(css(c(R::border)), css(c(R::text)));
    sheet += QStringLiteral("QWidget#sidebar, QScrollArea#sidebarScroll, QWidget#sidebarContent { background: %1; }\n")
                 .arg(css(c(R::sidebar)));
    sheet += QStringLiteral("QFrame[card=\"true\"] { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
                 .arg(css(c(R::panel)), css(c(R::border)));
    sheet += QStringLiteral("QLabel[secondary=\"true\"] { color: %1; }\n").arg(css(c(R::secondaryText)));
    sheet += QStringLiteral("QFrame[divider=\"true\"] { color: %1; }\n").arg(css(c(R::border)));
    sheet += QStringLiteral("QLabel[accent=\"true\"] { color: %1; }\n").arg(css(c(R::accent)));
    sheet += QStringLiteral("QWidget#statusBar { background: %1; border-top: 1px solid %2; }\n")
                 .arg(css(c(R::panel)), css(c(R::border)));
    sheet += QStringLiteral("QProgressBar { border: 1px solid %1; border-radius: 3px; background: %2; "
                            "max-height: 6px; text-align: center; }\n"
                            "QProgressBar::chunk { background: %3; border-radius: 3px; }\n")
                 .arg(css(c(R::border)), css(c(R::panel)), css(c(R::accent)));
    return sheet;
}

const ThemeColors& currentTheme() { return current(); }
void setCurrentTheme(const ThemeColors& colors) { current() = colors; }

QFrame* dividerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("divider", true);
    return line;
}

}  // namespace selvarin::ui
