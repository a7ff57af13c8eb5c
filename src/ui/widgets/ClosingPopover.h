// A popover frame that tells its owner whenever it is hidden, however it
// closes (a click outside, Escape, a choice). Main thread only.
#pragma once

#include <QFrame>

#include <functional>

namespace selvarin::ui {

class ClosingPopover final : public QFrame {
public:
    ClosingPopover(std::function<void()> closed, QWidget* parent)
        : QFrame(parent, Qt::Popup), closed_(std::move(closed)) {}

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> closed_;
};

}  // namespace selvarin::ui
