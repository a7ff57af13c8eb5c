#include "ui/widgets/FlowBoxLayout.h"

#include "workspace/comparison/AdaptiveFlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {

FlowBoxLayout::FlowBoxLayout(double horizontalSpacing, double verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowBoxLayout::~FlowBoxLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowBoxLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

int FlowBoxLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowBoxLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowBoxLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

Qt::Orientations FlowBoxLayout::expandingDirections() const { return {}; }

bool FlowBoxLayout::hasHeightForWidth() const { return true; }

int FlowBoxLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowBoxLayout::sizeHint() const {
    // One row of everything shown.
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    width += static_cast<int>(std::ceil(horizontal_ * std::max(shown - 1, 0)));
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowBoxLayout::minimumSize() const {
    // As narrow as the widest item; the height then comes from heightForWidth.
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize least = item->minimumSize();
        width = std::max(width, least.width());
        height = std::max(height, least.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowBoxLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowBoxLayout::arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect inner = rect.marginsRemoved(m);
    std::vector<QLayoutItem*> shown;
    std::vector<FlowChild> children;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        shown.push_back(item);
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        FlowChild child{Size{static_cast<double>(hint.width()), static_cast<double>(hint.height())}, {}};
        if (item->hasHeightForWidth()) {
            child.fitting = [item](double width) {
                const int w = static_cast<int>(std::floor(width));
                return Size{static_cast<double>(w), static_cast<double>(item->heightForWidth(w))};
            };
        }
        children.push_back(std::move(child));
    }
    const AdaptiveFlowLayout flow{horizontal_, vertical_};
    const double width = std::max(inner.width(), 1);
    if (place) {
        const std::vector<Rect> frames =
            flow.place(Rect{static_cast<double>(inner.x()), static_cast<double>(inner.y()), width, 0}, children);
        for (std::size_t i = 0; i < shown.size() && i < frames.size(); ++i)
            shown[i]->setGeometry(QRectF(frames[i].x, frames[i].y, frames[i].width, frames[i].height).toRect());
    }
    return static_cast<int>(std::ceil(flow.sizeThatFits(width, children).height)) + m.top() + m.bottom();
}

}  // namespace selvarin::ui
