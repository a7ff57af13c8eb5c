// Empties a layout that is drawn again from its model: every item goes, its
// widgets deleted on the next event-loop turn and its nested layouts emptied
// the same way. Main thread only.
#pragma once

#include <QLayout>
#include <QWidget>

namespace selvarin::ui {

inline void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

}  // namespace selvarin::ui
