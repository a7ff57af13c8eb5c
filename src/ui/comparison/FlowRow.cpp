#include "ui/comparison/FlowRow.h"

#include "workspace/comparison/AdaptiveFlowLayout.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {
namespace {

std::vector<FlowChild> childrenOf(const std::vector<QWidget*>& widgets) {
    std::vector<FlowChild> children;
    for (QWidget* w : widgets) {
        // As a layout takes a widget: its hint, never below its minimums nor past its set maximum.
        const QSize hint =
            w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
        children.push_back(FlowChild{Size{static_cast<double>(hint.width()), static_cast<double>(hint.height())}, {}});
    }
    return children;
}

}  // namespace

FlowRow::FlowRow(double horizontalSpacing, double verticalSpacing, int padding, QWidget* parent)
    : QWidget(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing), padding_(padding) {}

std::vector<QWidget*> FlowRow::shownItems() const {
    std::vector<QWidget*> shown;
    for (QWidget* w : items_)
        if (!w->isHidden()) shown.push_back(w);
    return shown;
}

int FlowRow::heightForWidth(int width) const {
    const AdaptiveFlowLayout flow{horizontal_, vertical_};
    const Size size = flow.sizeThatFits(std::max(width - 2 * padding_, 1), childrenOf(shownItems()));
    return static_cast<int>(std::ceil(size.height)) + 2 * padding_;
}

QSize FlowRow::sizeHint() const { return QSize(800, heightForWidth(width() > 0 ? width() : 800)); }

QSize FlowRow::minimumSizeHint() const {
    // Never narrower than its widest item, which a line of its own holds whole.
    int widest = 0;
    for (const FlowChild& child : childrenOf(shownItems()))
        widest = std::max(widest, static_cast<int>(std::ceil(child.ideal.width)));
    return QSize(widest + 2 * padding_, heightForWidth(width() > 0 ? width() : 800));
}

bool FlowRow::event(QEvent* event) {
    // An item's size hint changed (its text, its children shown or rebuilt): the row has no layout of its
    // own to take the request, so it places its items again here.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

void FlowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void FlowRow::relayout() {
    const std::vector<QWidget*> shown = shownItems();
    const AdaptiveFlowLayout flow{horizontal_, vertical_};
    const std::vector<Rect> frames = flow.place(
        Rect{static_cast<double>(padding_), static_cast<double>(padding_), static_cast<double>(width() - 2 * padding_), 0},
        childrenOf(shown));
    for (std::size_t i = 0; i < shown.size() && i < frames.size(); ++i)
        shown[i]->setGeometry(QRectF(frames[i].x, frames[i].y, frames[i].width, frames[i].height).toRect());
    const int wanted = heightForWidth(width());
    if (minimumHeight() != wanted) setFixedHeight(wanted);
    // The layout holding the row asks again only when what it takes from the
    // row changed: a new height comes with the fixed height above, a new
    // widest item with the minimum size. A row told again at every refresh
    // would have the whole window laid out again each time.
    if (const QSize least = minimumSizeHint(); least != toldLeast_) {
        toldLeast_ = least;
        updateGeometry();
    }
}

}  // namespace selvarin::ui
