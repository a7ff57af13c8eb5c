#include "ui/widgets/ClosingPopover.h"

#include <QHideEvent>

namespace selvarin::ui {

void ClosingPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    closed_();
}

}  // namespace selvarin::ui
