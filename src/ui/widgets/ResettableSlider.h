// A horizontal value slider over doubles whose double-click puts the value
// back to its reset value, reporting one begin and one end of editing around
// a whole drag, a key step or a reset (the editing rule is the model's).
// Main thread only.
#pragma once

#include "workspace/comparison/ResettableSliderModel.h"

#include <QSlider>

namespace selvarin::ui {

class ResettableSlider final : public QSlider {
    Q_OBJECT
public:
    static constexpr int kSteps = 1000;

    explicit ResettableSlider(QWidget* parent = nullptr);

    // The caller's values, given again whenever its view is rebuilt: the
    // range, the reset value, the bound value and the binding.
    void update(double minimum, double maximum, double resetValue, double boundValue, ResettableSliderBinding binding);
    double doubleValue() const;
    double resetValue() const { return reset_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int position(double value) const;
    void setDoubleValue(double value);

    ResettableSliderModel model_{{}};
    double minimum_ = 0;
    double maximum_ = 1;
    double reset_ = 0;
    bool pushing_ = false;
};

}  // namespace selvarin::ui
