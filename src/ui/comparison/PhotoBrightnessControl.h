// The photo brightness row of the review screen, a thin view over the
// workspace controls model: "明るさ", the slider from −3 to 3 EV (a double
// click puts it back to 0) and the value text. refresh() re-reads the model
// and the display settings; the slider calls the model. Main thread only.
#pragma once

#include <QWidget>

class QLabel;

namespace selvarin {
class DisplaySettings;
class WorkspaceControls;
}

namespace selvarin::ui {

class RealSlider;

class PhotoBrightnessControl final : public QWidget {
    Q_OBJECT
public:
    PhotoBrightnessControl(WorkspaceControls& controls, const DisplaySettings& display, QWidget* parent = nullptr);
    void refresh();
    RealSlider* slider() const { return slider_; }
    QLabel* valueText() const { return value_; }

private:
    WorkspaceControls& controls_;
    const DisplaySettings& display_;
    RealSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
};

}  // namespace selvarin::ui
