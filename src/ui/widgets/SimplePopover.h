// A pop-over of the simple interface: a child panel of the window hung from
// the control it belongs to, shown while its owner says so. Clicking
// elsewhere in the window does not close it; its owner's flag does.
// It opens below its control, or above it when there is more room there,
// and never over a widget that keeps its controls in reach (one whose
// property kKeepClear is true, such as the selection bar): it stops short
// of such a widget and, when the room left is too small, gets shorter.
// Main thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QRect>

#include <vector>

namespace selvarin::ui {

class SimplePopover final : public QFrame {
    Q_OBJECT
public:
    static constexpr const char* kKeepClear = "popoverKeepsClear";
    static constexpr int kGap = 4;

    // `anchor` is the control it hangs from; the panel lives in the anchor's window.
    SimplePopover(QWidget* anchor, const char* objectName);
    // Shows the panel by its anchor, or hides it.
    void present(bool shown);

    // Where a panel of `size` goes in a window of `host` size, hung from
    // `anchor`, keeping clear of `keepClear` (all in window coordinates).
    static QRect placement(const QSize& size, const QSize& minimum, const QRect& anchor, const QSize& host,
                           const std::vector<QRect>& keepClear);

private:
    QPointer<QWidget> anchor_;
};

}  // namespace selvarin::ui
