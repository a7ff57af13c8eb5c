// The small controls of the review screen, each a thin view over the
// workspace controls model: the page strip, the photo brightness row, the
// end-of-session panel and the keyboard guide. Each refresh() re-reads the
// model; each action calls it. Main thread only.
#pragma once

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace selvarin {
class DisplaySettings;
class WorkspaceControls;
}

namespace selvarin::ui {

class RealSlider;

// "総n枚・全nページ・現在n/n" and one button per page to jump to; hidden without pages.
class PageStrip final : public QWidget {
    Q_OBJECT
public:
    explicit PageStrip(WorkspaceControls& controls, QWidget* parent = nullptr);
    void refresh();

private:
    WorkspaceControls& controls_;
    QLabel* text_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QString shown_;
};

// "明るさ", the slider from −3 to 3 EV and the value text.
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

// The session has run out of pages: what is left and the one next step.
class EndOfSessionView final : public QWidget {
    Q_OBJECT
public:
    explicit EndOfSessionView(WorkspaceControls& controls, QWidget* parent = nullptr);
    void refresh();

private:
    WorkspaceControls& controls_;
    QLabel* counts_ = nullptr;
    QPushButton* button_ = nullptr;
};

// The keys of the workspace with what each does, and under them the switch
// for the buttons' key hints.
class KeyboardGuideView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 350;
    static constexpr int kKeyColumn = 118;  // at least; a longer key widens the column

    explicit KeyboardGuideView(WorkspaceControls& controls, QWidget* parent = nullptr);
    void refresh();
    QCheckBox* hintToggle() const { return hints_; }
    QLabel* hintKey() const { return hintKey_; }

private:
    WorkspaceControls& controls_;
    QGridLayout* rows_ = nullptr;
    QCheckBox* hints_ = nullptr;
    QLabel* hintKey_ = nullptr;
};

}  // namespace selvarin::ui
