#include "ui/help/HelpWidgets.h"

#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::ui {

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(style.wrap);
    QFont font = label->font();
    if (style.scale != 1.0) font.setPointSizeF(font.pointSizeF() * style.scale);
    if (style.bold) font.setWeight(QFont::Bold);
    if (style.semibold) font.setWeight(QFont::DemiBold);
    label->setFont(font);
    if (style.secondary) label->setProperty("secondary", true);
    if (style.selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void tintLabel(QLabel& label, SelvarinColorRole role) {
    label.setProperty("secondary", false);
    label.setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme()(role).name()));
}

QFrame* sectionCard(const QString& title, const QString& symbol, QVBoxLayout*& content, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    content = new QVBoxLayout(card);
    content->setContentsMargins(14, 14, 14, 14);
    content->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    if (hasSymbol(symbol)) {
        auto* icon = new QLabel(card);
        icon->setPixmap(symbolPixmap(symbol, 15, currentTheme()(SelvarinColorRole::text), card->devicePixelRatioF()));
        heading->addWidget(icon);
    }
    heading->addWidget(plainLabel(title, {1.05, false, true}, card));
    heading->addStretch(1);
    content->addLayout(heading);
    return card;
}

QVBoxLayout* scrollingColumn(QWidget* page, int spacing) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

}  // namespace selvarin::ui
