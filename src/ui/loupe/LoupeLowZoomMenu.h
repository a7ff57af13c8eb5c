// The loupe's low-magnification menu: "低倍率" or the current percentage,
// with the three wide magnifications; a choice is handed to its owner to
// commit. Used by the loupe control bar and the comparison toolbar. Main
// thread only.
#pragma once

#include "workspace/loupe/LoupeControlBarModel.h"

#include <QToolButton>

#include <cstddef>
#include <functional>

namespace selvarin::ui {

class LoupeLowZoomMenu final : public QToolButton {
    Q_OBJECT
public:
    using Commit = std::function<void(double)>;
    LoupeLowZoomMenu(Commit commit, double current, QWidget* parent = nullptr);
    void setCurrent(double current);
    double current() const noexcept { return current_; }
    // Chooses the item `index` as a click on it would.
    void choose(std::size_t index);

private:
    Commit commit_;
    double current_ = 1;
    LoupeLowZoomMenuModel model_;
};

}  // namespace selvarin::ui
