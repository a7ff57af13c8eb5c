#include "ui/widgets/SimplePopover.h"

#include <algorithm>

namespace selvarin::ui {

SimplePopover::SimplePopover(QWidget* anchor, const char* objectName) : QFrame(anchor->window()), anchor_(anchor) {
    setObjectName(objectName);
    setProperty("card", true);
    setAutoFillBackground(true);
    hide();
}

QRect SimplePopover::placement(const QSize& size, const QSize& minimum, const QRect& anchor, const QSize& host,
                               const std::vector<QRect>& keepClear) {
    const int width = std::min(size.width(), std::max(minimum.width(), host.width() - 2 * kGap));
    const int x = std::clamp(anchor.left(), kGap, std::max(kGap, host.width() - width - kGap));
    const auto overlapsColumn = [&](const QRect& r) { return r.left() < x + width && r.right() >= x; };

    // Below the anchor: from under it down to the window's edge or the first kept-clear widget.
    const int belowTop = anchor.bottom() + 1 + kGap;
    int belowBottom = host.height() - kGap;
    // Above the anchor: up from it (and from any kept-clear widget above it) to the window's top.
    int aboveBottom = anchor.top() - kGap;
    for (const QRect& r : keepClear) {
        if (!overlapsColumn(r) || r.intersects(anchor)) continue;
        if (r.top() >= anchor.bottom()) belowBottom = std::min(belowBottom, r.top() - kGap);
        if (r.top() < aboveBottom && r.bottom() >= aboveBottom - size.height()) aboveBottom = std::min(aboveBottom, r.top() - kGap);
    }
    const int aboveTop = kGap;
    const int belowRoom = belowBottom - belowTop;
    const int aboveRoom = aboveBottom - aboveTop;
    const bool below = belowRoom >= size.height() || belowRoom >= aboveRoom;
    const int room = std::max(below ? belowRoom : aboveRoom, minimum.height());
    const int height = std::min(size.height(), room);
    const int y = below ? belowTop : aboveBottom - height;
    return {x, std::max(kGap, y), width, height};
}

void SimplePopover::present(bool shown) {
    if (!shown || !anchor_) {
        hide();
        return;
    }
    // The anchor may have moved to another window since the panel was made.
    if (parentWidget() != anchor_->window()) setParent(anchor_->window());
    adjustSize();
    QWidget* host = parentWidget();
    std::vector<QRect> keepClear;
    for (QWidget* widget : host->findChildren<QWidget*>()) {
        if (widget == this || !widget->property(kKeepClear).toBool() || !widget->isVisible()) continue;
        keepClear.emplace_back(widget->mapTo(host, QPoint(0, 0)), widget->size());
    }
    const QRect anchor(anchor_->mapTo(host, QPoint(0, 0)), anchor_->size());
    setGeometry(placement(sizeHint(), minimumSizeHint(), anchor, host->size(), keepClear));
    show();
    raise();
}

}  // namespace selvarin::ui
