// A pop-over of the simple interface: a child panel of the window hung from
// the control it belongs to, shown while its owner says so. Given a dismiss
// action, it is closed as a pop-over is: by Escape, or by a press elsewhere
// in its window (the press still reaches what was pressed; one on its own
// control is left to that control, which opens and closes it); its owner's
// flag does the rest.
// It opens below its control, or above it when there is more room there,
// and never over a widget that keeps its controls in reach (one whose
// property kKeepClear is true, such as the selection bar): it stops short
// of such a widget and, when the room left is too small, gets shorter. It
// moves aside, left or right, off a widget that must stay in sight (one whose
// property kKeepUncovered is true, such as the loupe it adjusts) where the
// window has the room, or else gets shorter to stop short of it, down to its
// least height.
// Main thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

namespace selvarin::ui {

class SimplePopover final : public QFrame {
    Q_OBJECT
public:
    static constexpr const char* kKeepClear = "popoverKeepsClear";
    static constexpr const char* kKeepUncovered = "popoverKeepsUncovered";
    static constexpr int kGap = 4;

    // `anchor` is the control it hangs from; the panel lives in the anchor's window.
    SimplePopover(QWidget* anchor, const char* objectName);
    ~SimplePopover() override;
    // Shows the panel by its anchor, or hides it.
    void present(bool shown);
    // What Escape or a press elsewhere runs while the panel is shown; it is
    // to turn the owner's flag off. None: the panel stays until its owner says.
    void setDismiss(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }

    // Where a panel of `size` goes in a window of `host` size, hung from
    // `anchor`, keeping clear of `keepClear` and off `keepUncovered` where it
    // can (all in window coordinates).
    static QRect placement(const QSize& size, const QSize& minimum, const QRect& anchor, const QSize& host,
                           const std::vector<QRect>& keepClear, const std::vector<QRect>& keepUncovered = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Whether `widget` is this panel or lies in it, a pop-up of it included.
    bool holds(const QWidget* widget) const;
    void watch(bool on);

    QPointer<QWidget> anchor_;
    std::function<void()> dismiss_;
    bool watching_ = false;
};

}  // namespace selvarin::ui
