// The small turning wheel that says something is on its way: twelve spokes,
// the brightest one stepping round while the wheel is shown, still while it
// is hidden (its timer runs only on screen). Paints its own background, so
// turning repaints nothing beneath it. Main thread only.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace selvarin::ui {

class BusySpinner final : public QWidget {
public:
    static constexpr int kSpokes = 12;
    static constexpr int kStepMilliseconds = 80;  // one turn a little under a second

    // `background` is what the wheel stands on; `spokes` the spokes' colour.
    BusySpinner(QColor background, QColor spokes, QWidget* parent = nullptr);

    // Which spoke is brightest now; it moves on every step while shown.
    int step() const noexcept { return step_; }
    bool turning() const noexcept { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor background_;
    QColor spokes_;
    QTimer timer_;
    int step_ = 0;
};

}  // namespace selvarin::ui
