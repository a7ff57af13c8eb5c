// An event filter that runs its action on a double click of the object it
// filters (a slider reset to its default, say) and eats the click. Main
// thread only.
#pragma once

#include <QObject>

#include <functional>

namespace selvarin::ui {

class DoubleClickAction final : public QObject {
public:
    DoubleClickAction(std::function<void()> action, QObject* parent)
        : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> action_;
};

}  // namespace selvarin::ui
