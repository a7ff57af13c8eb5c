// A pop-over of the simple interface: a child panel of the window placed
// under the control it belongs to, shown while its owner says so. Clicking
// elsewhere in the window does not close it; its owner's flag does.
// Main thread only.
#pragma once

#include <QFrame>
#include <QPointer>

namespace selvarin::ui {

class SimplePopover final : public QFrame {
    Q_OBJECT
public:
    // `anchor` is the control it hangs from; the panel lives in the anchor's window.
    SimplePopover(QWidget* anchor, const char* objectName);
    // Shows the panel under (or, near the window's bottom, over) the anchor, or hides it.
    void present(bool shown);

private:
    QPointer<QWidget> anchor_;
};

}  // namespace selvarin::ui
