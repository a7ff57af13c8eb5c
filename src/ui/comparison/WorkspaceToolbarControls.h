// The controls the comparison toolbar's rows and its alignment popover both
// build from the toolbar model: a button with its title, help and symbol
// that runs an action, and a slider over doubles with the functions that
// wire it and set it. Main thread only.
#pragma once

#include <functional>

class QPushButton;
class QSlider;
class QWidget;

namespace selvarin {
struct ToolbarButton;
struct ToolbarSlider;
}  // namespace selvarin

namespace selvarin::ui::WorkspaceToolbarControls {

QPushButton* plain(const ToolbarButton& b, QWidget* parent, std::function<void()> action);

// A slider over doubles in steps of 1/scale, previewing while dragged,
// committing once when the drag ends, and resetting on a double-click.
struct SliderWiring {
    double scale;
    std::function<void(double)> changed;
    std::function<void(bool)> editing;
    std::function<void()> reset;
};

QSlider* makeSlider(const ToolbarSlider& s, const SliderWiring& wiring, const bool& refreshing, QWidget* parent);
// The slider shows `value` unless it is being dragged, without a change signal.
void setSlider(QSlider* slider, double value, double scale);

}  // namespace selvarin::ui::WorkspaceToolbarControls
