#include "ui/widgets/RealSlider.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {

RealSlider::RealSlider(double minimum, double maximum, int steps, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(maximum), steps_(std::max(steps, 1)) {
    setRange(0, steps_);
    // A click or drag leaves the keyboard where it was (with the photos, for
    // the culling keys); only Tab gives the slider the keys.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (!setting_ && changed) changed(real());
    });
    // A drag ends on release; a step by key or click ends at once.
    connect(this, &QSlider::sliderReleased, this, [this] {
        if (ended) ended();
    });
    connect(this, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || isSliderDown()) return;
        // The value moves after this signal; report the end once it has.
        QMetaObject::invokeMethod(
            this, [this] {
                if (!isSliderDown() && ended) ended();
            },
            Qt::QueuedConnection);
    });
}

void RealSlider::setReal(double value) {
    if (isSliderDown()) return;  // the knob under the pointer is not moved from outside
    const double clamped = std::clamp(value, minimum_, maximum_);
    const int position = static_cast<int>(std::lround((clamped - minimum_) / (maximum_ - minimum_) * steps_));
    setting_ = true;
    setValue(position);
    setting_ = false;
}

void RealSlider::setRealRange(double minimum, double maximum, int steps) {
    if (minimum == minimum_ && maximum == maximum_ && steps == steps_) return;
    minimum_ = minimum;
    maximum_ = std::max(maximum, minimum + 1e-9);
    steps_ = std::max(steps, 1);
    setting_ = true;
    setRange(0, steps_);
    setting_ = false;
}

double RealSlider::real() const {
    return minimum_ + (maximum_ - minimum_) * static_cast<double>(value()) / static_cast<double>(steps_);
}

void RealSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && reset) {
        reset();
        event->accept();
        return;
    }
    QSlider::mouseDoubleClickEvent(event);
}

}  // namespace selvarin::ui
