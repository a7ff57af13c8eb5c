#include "ui/widgets/TitledButton.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace selvarin::ui {

QFont captionFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QFont keyCapFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10.5);
    font.setWeight(QFont::Medium);
    return font;
}

TitledButton makeTitledButton(QWidget* parent, bool withSymbol, int spacing) {
    TitledButton b;
    b.button = new QToolButton(parent);
    auto* row = new QHBoxLayout(b.button);
    row->setSpacing(spacing);
    if (withSymbol) {
        b.symbol = new QLabel(b.button);
        row->addWidget(b.symbol);
    }
    b.title = new QLabel(b.button);
    b.title->setObjectName("title");
    b.keyHint = new QLabel(b.button);
    b.keyHint->setObjectName("keyHint");
    b.keyHint->setFont(keyCapFont());
    b.keyHint->setProperty("secondary", true);
    for (QLabel* part : {b.symbol, b.title, b.keyHint}) {
        if (!part) continue;
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (part != b.symbol) row->addWidget(part);
    }
    return b;
}

}  // namespace selvarin::ui
