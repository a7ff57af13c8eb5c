// A horizontal slider over a range of real numbers that reports each value
// while its knob is dragged (or stepped by keys or a click on the groove),
// the end of the edit, and a double click, which the owner turns into its
// reset value committed at once. Main thread only.
#pragma once

#include <QSlider>

#include <functional>

namespace selvarin::ui {

class RealSlider final : public QSlider {
    Q_OBJECT
public:
    // `steps` positions between `minimum` and `maximum`.
    RealSlider(double minimum, double maximum, int steps, QWidget* parent = nullptr);

    void setReal(double value);  // moves the knob without reporting
    void setRealRange(double minimum, double maximum, int steps);
    double real() const;

    std::function<void(double)> changed;
    std::function<void()> ended;
    std::function<void()> reset;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double minimum_;
    double maximum_;
    int steps_;
    bool setting_ = false;
};

}  // namespace selvarin::ui
