#include "ui/widgets/SimplePopover.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace selvarin::ui {

namespace {

// The panel's place under (or over) its anchor in the column from `x`.
QRect vertically(int x, int width, const QSize& size, const QSize& minimum, const QRect& anchor, const QSize& host,
                 const std::vector<QRect>& keepClear) {
    const int gap = SimplePopover::kGap;
    const auto overlapsColumn = [&](const QRect& r) { return r.left() < x + width && r.right() >= x; };
    // Below the anchor: from under it down to the window's edge or the first kept-clear widget.
    const int belowTop = anchor.bottom() + 1 + gap;
    int belowBottom = host.height() - gap;
    // Above the anchor: up from it (and from any kept-clear widget above it) to the window's top.
    int aboveBottom = anchor.top() - gap;
    for (const QRect& r : keepClear) {
        if (!overlapsColumn(r) || r.intersects(anchor)) continue;
        if (r.top() >= anchor.bottom()) belowBottom = std::min(belowBottom, r.top() - gap);
        if (r.top() < aboveBottom && r.bottom() >= aboveBottom - size.height()) aboveBottom = std::min(aboveBottom, r.top() - gap);
    }
    const int aboveTop = gap;
    const int belowRoom = belowBottom - belowTop;
    const int aboveRoom = aboveBottom - aboveTop;
    const bool below = belowRoom >= size.height() || belowRoom >= aboveRoom;
    const int room = std::max(below ? belowRoom : aboveRoom, minimum.height());
    const int height = std::min(size.height(), room);
    const int y = below ? belowTop : aboveBottom - height;
    return {x, std::max(gap, y), width, height};
}

}  // namespace

SimplePopover::SimplePopover(QWidget* anchor, const char* objectName) : QFrame(anchor->window()), anchor_(anchor) {
    setObjectName(objectName);
    setProperty("card", true);
    setAutoFillBackground(true);
    hide();
}

SimplePopover::~SimplePopover() { watch(false); }

QRect SimplePopover::placement(const QSize& size, const QSize& minimum, const QRect& anchor, const QSize& host,
                               const std::vector<QRect>& keepClear, const std::vector<QRect>& keepUncovered) {
    const int width = std::min(size.width(), std::max(minimum.width(), host.width() - 2 * kGap));
    const int lastX = std::max(kGap, host.width() - width - kGap);
    int x = std::clamp(anchor.left(), kGap, lastX);
    QRect placed = vertically(x, width, size, minimum, anchor, host, keepClear);
    for (const QRect& shown : keepUncovered) {
        if (!placed.intersects(shown)) continue;
        // Aside to the left where it fits, else to the right; else it stays.
        if (const int left = shown.left() - kGap - width; left >= kGap) x = left;
        else if (const int right = shown.right() + 1 + kGap; right <= lastX) x = right;
        else continue;
        placed = vertically(x, width, size, minimum, anchor, host, keepClear);
    }
    // Nowhere aside (a loupe across the window's width): shorter, stopping
    // short of it, while the panel keeps at least its least height.
    if (std::any_of(keepUncovered.begin(), keepUncovered.end(), [&](const QRect& r) { return placed.intersects(r); })) {
        std::vector<QRect> clear = keepClear;
        clear.insert(clear.end(), keepUncovered.begin(), keepUncovered.end());
        const QRect shorter = vertically(x, width, size, minimum, anchor, host, clear);
        const bool uncovers = std::none_of(keepUncovered.begin(), keepUncovered.end(),
                                           [&](const QRect& r) { return shorter.intersects(r); });
        if (uncovers && shorter.height() >= minimum.height()) placed = shorter;
    }
    return placed;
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
    std::vector<QRect> keepUncovered;
    for (QWidget* widget : host->findChildren<QWidget*>()) {
        if (widget == this || !widget->isVisible()) continue;
        const QRect rect(widget->mapTo(host, QPoint(0, 0)), widget->size());
        if (widget->property(kKeepClear).toBool()) keepClear.push_back(rect);
        if (widget->property(kKeepUncovered).toBool() && !rect.isEmpty()) keepUncovered.push_back(rect);
    }
    const QRect anchor(anchor_->mapTo(host, QPoint(0, 0)), anchor_->size());
    setGeometry(placement(sizeHint(), minimumSizeHint(), anchor, host->size(), keepClear, keepUncovered));
    show();
    raise();
    watch(static_cast<bool>(dismiss_));
}

void SimplePopover::hideEvent(QHideEvent* event) {
    watch(false);
    QFrame::hideEvent(event);
}

void SimplePopover::watch(bool on) {
    if (on == watching_ || !qApp) return;
    watching_ = on;
    if (on) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

bool SimplePopover::holds(const QWidget* widget) const {
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (at == this) return true;
    return false;
}

bool SimplePopover::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible() || !dismiss_) return false;
    // A menu or list opened from the panel closes itself first.
    if (QApplication::activePopupWidget()) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || QApplication::activeWindow() != window())
            return false;
        // Escape closes the panel and goes no further: the page behind does not act on it.
        event->accept();
        if (type == QEvent::KeyPress) {
            const auto dismiss = dismiss_;
            dismiss();
        }
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        auto* pressed = qobject_cast<QWidget*>(watched);
        if (!pressed || pressed->window() != window() || holds(pressed)) return false;
        if (anchor_ && (pressed == anchor_ || anchor_->isAncestorOf(pressed))) return false;
        const auto dismiss = dismiss_;
        dismiss();
    }
    return false;
}

}  // namespace selvarin::ui
