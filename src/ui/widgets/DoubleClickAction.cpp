#include "ui/widgets/DoubleClickAction.h"

#include <QEvent>

namespace selvarin::ui {

bool DoubleClickAction::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    action_();
    return true;
}

}  // namespace selvarin::ui
