#include "ui/widgets/FlowBox.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {

FlowBox::FlowBox(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), flow_{static_cast<double>(horizontalSpacing), static_cast<double>(verticalSpacing)} {
    setContentsMargins(0, 0, 0, 0);
}

FlowBox::~FlowBox() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowBox::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowBox::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowBox::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<FlowChild> FlowBox::children() const {
    std::vector<FlowChild> out;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;  // a hidden widget takes no place
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        out.push_back(FlowChild{Size{static_cast<double>(hint.width()), static_cast<double>(hint.height())}, {}});
    }
    return out;
}

int FlowBox::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const Size size = flow_.sizeThatFits(std::max(width - m.left() - m.right(), 1), children());
    return static_cast<int>(std::ceil(size.height)) + m.top() + m.bottom();
}

QSize FlowBox::sizeHint() const {
    // Every item on one row.
    const QMargins m = contentsMargins();
    const Size size = flow_.sizeThatFits(std::nullopt, children());
    return QSize(static_cast<int>(std::ceil(size.width)) + m.left() + m.right(),
                 static_cast<int>(std::ceil(size.height)) + m.top() + m.bottom());
}

QSize FlowBox::minimumSize() const {
    // As narrow as the widest item; the height follows the width given.
    QSize widest;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) widest = widest.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return QSize(widest.width() + m.left() + m.right(), widest.height() + m.top() + m.bottom());
}

void FlowBox::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const std::vector<Rect> frames = flow_.place(
        Rect{static_cast<double>(inner.x()), static_cast<double>(inner.y()), static_cast<double>(inner.width()), 0},
        children());
    std::size_t next = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty() || next >= frames.size()) continue;
        const Rect& f = frames[next++];
        item->setGeometry(QRectF(f.x, f.y, f.width, f.height).toRect());
    }
}

}  // namespace selvarin::ui
