#include "ui/widgets/ResettableSlider.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {

ResettableSlider::ResettableSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, kSteps);
    // A click or drag leaves the keyboard where it was (with the photos, for
    // the culling keys); only Tab gives the slider the keys.
    setFocusPolicy(Qt::TabFocus);
    setTracking(true);  // an action on every change during a drag
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!pushing_) model_.changed(doubleValue());
    });
}

int ResettableSlider::position(double value) const {
    if (maximum_ <= minimum_) return 0;
    const double fraction = std::clamp((value - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * kSteps));
}

double ResettableSlider::doubleValue() const {
    return minimum_ + (maximum_ - minimum_) * static_cast<double>(value()) / kSteps;
}

void ResettableSlider::setDoubleValue(double value) {
    pushing_ = true;
    setValue(position(value));
    pushing_ = false;
}

void ResettableSlider::update(double minimum, double maximum, double resetValue, double boundValue,
                              ResettableSliderBinding binding) {
    // The slider's value in the new range before any push.
    const double current = doubleValue();
    minimum_ = minimum;
    maximum_ = maximum;
    reset_ = resetValue;
    if (const auto pushed = model_.update(std::move(binding), current, boundValue)) setDoubleValue(*pushed);
}

void ResettableSlider::mousePressEvent(QMouseEvent* event) {
    model_.beginTracking();
    QSlider::mousePressEvent(event);
}

void ResettableSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (model_.tracking()) model_.endTracking();
}

void ResettableSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click resets; the platform's own handling of it does not run.
    event->accept();
    setDoubleValue(reset_);
    model_.reset(doubleValue());
}

}  // namespace selvarin::ui
