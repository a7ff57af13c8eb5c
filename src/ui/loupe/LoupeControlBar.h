// The docked loupe's control bar, drawn from its model: the standard
// magnification buttons, the low-magnification menu, the Space-key cycle
// menu, the lock button and the details button with its popover; and the
// two pieces used elsewhere too, the live zoom label and the
// low-magnification menu. The widgets follow the store's changes and the
// live loupe state on their own. Main thread only.
#pragma once

#include "workspace/loupe/LoupeControlBarModel.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <vector>

class QSlider;
class QPushButton;

namespace selvarin {
class LoupeDisplay;
class StoreCore;
class LoupeZoomCycleSetting;
class WorkspaceInterfaceSeam;
}  // namespace selvarin

namespace selvarin::ui {

// The effective magnification as "100%".
class LoupeZoomLabel final : public QLabel {
    Q_OBJECT
public:
    // `store` must outlive the label.
    LoupeZoomLabel(StoreCore& core, LoupeDisplay& loupe, QWidget* parent = nullptr);
    ~LoupeZoomLabel() override;
    void refresh();

private:
    StoreCore& core_;
    LoupeLiveMagnification reading_;
    std::uint64_t observer_ = 0;
};

// "低倍率" or the current percentage, with the three wide magnifications.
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

class LoupeControlBar final : public QWidget {
    Q_OBJECT
public:
    // Every reference must outlive the bar; `cycle` may be null (no cycle menu).
    LoupeControlBar(StoreCore& core, LoupeDisplay& loupe, LoupeControlBarModel& model, LoupeZoomCycleSetting* cycle,
                    const WorkspaceInterfaceSeam& interface, QWidget* parent = nullptr);
    ~LoupeControlBar() override;
    void refresh();

    QToolButton* presetButton(std::size_t index) const { return presets_.at(index); }
    LoupeLowZoomMenu* lowZoomMenu() const { return lowZoom_; }
    QToolButton* lockButton() const { return lock_; }
    QToolButton* detailsButton() const { return details_; }
    // The details popover; null until it was first opened.
    QFrame* popover() const { return popover_; }
    QSlider* popoverSlider() const { return slider_; }
    // The popover's buttons by their title: the wide magnifications, the centre reset and the redraw.
    QPushButton* popoverButton(const QString& title) const;
    // What of the bar stands at its present width.
    const LoupeBarFit& fit() const noexcept { return fit_; }
    // The horizontal padding each preset keeps either side of its text now.
    double presetPadding() const;

    // As narrow as its narrowest arrangement: the presets, the lock's symbol and the details button.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openDetails();
    void buildPopover();
    void refreshPopover();
    void refreshLock();
    // Shows what fits the bar's width, narrowest arrangement last.
    void fitToWidth();
    int presetTextWidth(const QToolButton* button) const;

    StoreCore& core_;
    LoupeDisplay& loupe_;
    LoupeControlBarModel& model_;
    LoupeZoomCycleSetting* cycle_;
    const WorkspaceInterfaceSeam& interface_;
    std::uint64_t observer_ = 0;
    std::vector<QToolButton*> presets_;
    LoupeLowZoomMenu* lowZoom_ = nullptr;
    QToolButton* cycleButton_ = nullptr;
    QToolButton* lock_ = nullptr;
    QLabel* lockSymbol_ = nullptr;
    QLabel* lockTitle_ = nullptr;
    QLabel* lockHint_ = nullptr;
    QToolButton* details_ = nullptr;
    QFrame* popover_ = nullptr;
    LoupeZoomLabel* popoverZoom_ = nullptr;
    QSlider* slider_ = nullptr;
    QPushButton* centre_ = nullptr;
    QPushButton* redraw_ = nullptr;
    std::vector<QPushButton*> wide_;
    QWidget* presetGroup_ = nullptr;
    int lockFullWidth_ = 0;  // 0: the title does not fit the lock's own maximum
    LoupeBarFit fit_;
    LoupeBarWidths widths_;
    bool refreshing_ = false;
};

}  // namespace selvarin::ui
