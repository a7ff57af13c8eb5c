// The editing rule of the resettable slider, without drawing: a double-click
// puts the value back to its reset value, and the editing callback hears one
// begin and one end around a whole drag, a keyboard step or a reset, never a
// second begin nor an end without a begin. While a drag is tracked the bound
// value is not pushed into the slider. Main thread only.
#pragma once

#include <functional>
#include <optional>

namespace selvarin {

struct ResettableSliderBinding {
    std::function<void(double)> setValue;         // writes the bound value
    std::function<void(bool)> onEditingChanged;   // true at a begin, false at its end
};

class ResettableSliderModel {
public:
    static constexpr double kPushTolerance = 1e-6;

    explicit ResettableSliderModel(ResettableSliderBinding binding) : binding_(std::move(binding)) {}

    // The caller's view was rebuilt: the newest binding is kept, and the value
    // the slider should now show is returned, or none to leave it (while a
    // drag is tracked, or within the tolerance of the bound value).
    std::optional<double> update(ResettableSliderBinding binding, double sliderValue, double boundValue);

    // A single press (or the first of a double-click) begins a tracked drag;
    // the release ends it.
    void beginTracking();
    void endTracking();
    // The slider's value changed (dragging, a key, anything else).
    void changed(double sliderValue);
    // A double-click set the slider to its reset value.
    void reset(double resetValue);

    bool tracking() const noexcept { return tracking_; }
    bool editing() const noexcept { return editing_; }

private:
    void begin();
    void end();

    ResettableSliderBinding binding_;
    bool editing_ = false;
    bool tracking_ = false;
};

}  // namespace selvarin
