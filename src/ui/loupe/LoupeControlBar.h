// The docked loupe's control bar, drawn from its model: the standard
// magnification buttons, the low-magnification menu, the Space-key cycle
// menu, the lock button and the details button with its popover (with the
// live zoom label). It follows the store's changes and the live loupe state
// on its own. Main thread only.
#pragma once

#include "store/core/StoreObservation.h"
#include "ui/loupe/LoupeLowZoomMenu.h"
#include "workspace/loupe/LoupeControlBarModel.h"
#include "workspace/loupe/LoupeZoomCycleSetting.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

class LoupeZoomLabel;

class LoupeControlBar final : public QWidget {
    Q_OBJECT
public:
    // Every reference must outlive the bar; `observation` is the store's change
    // notification it redraws on, `core` what its pop-over's zoom reading reads;
    // `cycle` may be null (no cycle menu).
    LoupeControlBar(StoreObservation& observation, const StoreCore& core, LoupeDisplay& loupe,
                    LoupeControlBarModel& model, LoupeZoomCycleSetting* cycle, const WorkspaceInterfaceSeam& interface,
                    QWidget* parent = nullptr);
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

    StoreObservation& observation_;
    const StoreCore& core_;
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
    // What the bar showed at its last refresh (none before the first).
    struct Shown {
        std::vector<LoupePresetButton> presets;
        QRgb accent = 0;
        double magnification = 0;
        bool hints = false;
        std::string sequence;
        std::vector<LoupeZoomCycleSetting::Toggle> toggles;
        LoupeLockButton lock;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
};

}  // namespace selvarin::ui
