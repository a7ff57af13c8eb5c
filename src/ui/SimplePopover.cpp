#include "ui/SimplePopover.h"

#include <algorithm>

namespace selvarin::ui {

SimplePopover::SimplePopover(QWidget* anchor, const char* objectName) : QFrame(anchor->window()), anchor_(anchor) {
    setObjectName(objectName);
    setProperty("card", true);
    setAutoFillBackground(true);
    hide();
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
    const QSize size = sizeHint();
    const QPoint below = anchor_->mapTo(host, QPoint(0, anchor_->height() + 4));
    int x = std::clamp(below.x(), 4, std::max(4, host->width() - size.width() - 4));
    int y = below.y();
    if (y + size.height() > host->height() - 4) y = anchor_->mapTo(host, QPoint(0, 0)).y() - size.height() - 4;
    setGeometry(QRect(QPoint(x, std::max(4, y)), size));
    show();
    raise();
}

}  // namespace selvarin::ui
