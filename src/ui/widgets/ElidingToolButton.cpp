#include "ui/widgets/ElidingToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

namespace selvarin::ui {
namespace {

// The caption's room inside the button drawn with `option`, its text left out.
int captionRoom(const QToolButton& button, const QStyleOptionToolButton& option) {
    QStyleOptionToolButton empty = option;
    empty.text.clear();
    const QSize frame = button.style()->sizeFromContents(QStyle::CT_ToolButton, &empty, QSize(0, 0), &button);
    return std::max(0, button.width() - frame.width());
}

}  // namespace

ElidingToolButton::ElidingToolButton(QWidget* parent) : QToolButton(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidingToolButton::minimumSizeHint() const {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = fontMetrics().elidedText(text(), Qt::ElideRight, fontMetrics().horizontalAdvance(QStringLiteral("顔…")));
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, option.fontMetrics.size(Qt::TextSingleLine,
                                                                                              option.text), this);
}

void ElidingToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = fontMetrics().elidedText(text(), Qt::ElideRight, captionRoom(*this, option));
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace selvarin::ui
