#include "ui/agent/AgentPanelLabels.h"

#include "ui/widgets/QtStrings.h"

#include <QLabel>

#include <algorithm>

namespace selvarin::ui::AgentPanelLabels {

QLabel* caption(QWidget* parent, double step, bool secondary, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - step));
    label->setFont(font);
    if (secondary) label->setProperty("secondary", true);
    return label;
}

QLabel* text(QWidget* parent, double step, bool secondary, bool bold) {
    QLabel* label = caption(parent, step, secondary);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QLabel* fixed(QWidget* parent, const char* words, double step, bool secondary, bool bold) {
    QLabel* label = text(parent, step, secondary, bold);
    label->setText(qs(words));
    return label;
}

}  // namespace selvarin::ui::AgentPanelLabels
