// The docked loupe's control bar as plain values: the standard
// magnification buttons with the current one highlighted, the low
// magnification menu, the lock button and the details popover (fine
// slider, wide magnifications, centre reset, gesture help, redraw), each
// with the store operation it calls. The magnification every piece shows
// is the last live value seen through the live loupe state's listeners,
// else the live value, else the stored one; `LoupeLiveMagnification` keeps
// that reading for the bar and for each zoom label. Main thread only.
#pragma once

#include "store/display/LiveLoupeState.h"
#include "workspace/loupe/DockLoupe.h"
#include "workspace/loupe/LoupeSeams.h"
#include "workspace/comparison/WorkspaceSeams.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class LoupeDisplay;
class StoreCore;
class WorkspaceCommands;

struct LoupeMagnificationText {
    // The integer part of the value times 100 (10 for 0.1, 200 for 2).
    static std::int64_t presetPercent(double value);
    // The value times 100 rounded to the nearest integer, then "%".
    static std::string zoomLabel(double value);
    // The value times 100 in "%.0f%%".
    static std::string percent(double value);
};

// The effective magnification of one view: the last live magnification seen
// through the change notification when set, else the store's live value,
// else the stored setting.
class LoupeLiveMagnification {
public:
    // The slices must outlive the reading; it listens to the live loupe state.
    LoupeLiveMagnification(const StoreCore& core, LoupeDisplay& loupe);
    ~LoupeLiveMagnification();
    LoupeLiveMagnification(const LoupeLiveMagnification&) = delete;
    LoupeLiveMagnification& operator=(const LoupeLiveMagnification&) = delete;

    double effective() const;
    const std::optional<double>& seen() const noexcept { return seen_; }
    // Called after `seen` changed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    const StoreCore& core_;
    LoupeDisplay& loupe_;
    LiveLoupeState::ListenerID listener_ = 0;
    std::optional<double> seen_;
    std::function<void()> onChange_;
};

struct LoupePresetButton {
    double value = 1;
    std::string title;          // "100%"
    bool highlighted = false;   // the effective magnification is within 0.005 of the value
    std::string help;           // "原寸に戻す（100%）", "虫眼鏡を200%にする"
    std::string accessibility;  // "虫眼鏡の倍率 100パーセント"
    friend bool operator==(const LoupePresetButton&, const LoupePresetButton&) = default;
};

struct LoupeMenuChoice {
    double value = 0;
    std::string title;
    friend bool operator==(const LoupeMenuChoice&, const LoupeMenuChoice&) = default;
};

// The low-magnification menu, for the magnification it shows as current.
struct LoupeLowZoomMenuModel {
    static constexpr const char* kIdentifier = "loupe.low-zoom";
    static constexpr const char* kAccessibilityLabel = "低倍率を選ぶ";
    static constexpr const char* kHelp = "10%・25%・50%へ切り替えて、より広い範囲を見ます";

    std::string title;               // "低倍率" on a standard preset exactly, else "25%"
    std::vector<LoupeMenuChoice> items;  // "10%で広く見る" …
    std::string accessibilityValue;  // "%.0f%%"

    static LoupeLowZoomMenuModel of(double current);
    friend bool operator==(const LoupeLowZoomMenuModel&, const LoupeLowZoomMenuModel&) = default;
};

struct LoupeLockButton {
    bool locked = false;
    std::string title;                   // "固定中" / "追従"
    std::string symbol;                  // "lock.fill" / "cursorarrow.motionlines"
    std::optional<std::string> keyHint;  // shown only while hints are on and a key exists
    double maximumWidth = 80;            // 125 while key hints are shown
    std::string accessibility;
    std::string help;
    static constexpr double kSymbolOnlyWidth = 18;
    friend bool operator==(const LoupeLockButton&, const LoupeLockButton&) = default;
};

struct LoupeDetailControls {
    static constexpr const char* kHeading = "虫眼鏡の調整";
    static constexpr const char* kWideCaption = "広く見る";
    static constexpr const char* kGestureHelp = "ドラッグで位置移動\nピンチ・ホイールで倍率変更\nダブルクリックで100% ↔ 200%";
    static constexpr double kSliderMinimum = 0.1;
    static constexpr double kSliderMaximum = 4.0;
    static constexpr double kSliderReset = 1.0;
    static constexpr double kWidth = 290;

    std::string zoomLabel;                // the popover's own zoom label
    double sliderValue = 1;               // the effective magnification
    std::vector<LoupeMenuChoice> wide;    // "10%", "25%", "50%"
    std::string centreTitle;              // "目元に戻す" / "中央に戻す"
    std::string refreshTitle;             // "虫眼鏡を再接続" / "虫眼鏡を再描画"
    friend bool operator==(const LoupeDetailControls&, const LoupeDetailControls&) = default;
};

// The widths of the bar's pieces, in points, as the toolkit measures them.
struct LoupeBarWidths {
    double presets = 0;        // the standard group at the buttons' full padding
    double presetsNarrow = 0;  // the same at the narrow padding, never less than the texts
    double lowZoom = 0;
    double cycle = 0;          // 0 without a cycle menu
    double lockFull = 0;       // the lock with its title; 0 when that exceeds the lock's own maximum
    double lockSymbol = 0;     // the lock as its symbol alone
    double details = 0;
    double spacing = 6;        // between neighbours
    double margins = 16;       // both ends together
};

// Which of the bar stands in a given width. When not all of it fits, first
// the lock drops its title and key (its symbol stays), then the
// low-magnification menu goes (its magnifications stay in the details
// popover), then the cycle menu (Space still steps the cycle), and last the
// presets narrow their padding; the presets and the details button always stand.
struct LoupeBarFit {
    bool lockTitle = true;
    bool lowZoom = true;
    bool cycle = true;
    bool narrowPresets = false;
    friend bool operator==(const LoupeBarFit&, const LoupeBarFit&) = default;

    // The first arrangement, in the order above, whose width is within `available`;
    // the last one when none is.
    static LoupeBarFit in(double available, const LoupeBarWidths& widths);
    // The width the arrangement takes.
    static double width(const LoupeBarFit& fit, const LoupeBarWidths& widths);
};

class LoupeControlBarModel {
public:
    static constexpr const char* kIdentifier = "loupe.primary-controls";
    static constexpr const char* kDetailsSymbol = "ellipsis.circle";
    static constexpr const char* kDetailsHelp = "細かな倍率・中心位置・再描画";
    static constexpr double kHeight = 34;
    static constexpr const char* kLockKey = "Shift+Space";
    // Each preset's horizontal padding either side of its text, full and narrow.
    static constexpr double kPresetPadding = 8;
    static constexpr double kNarrowPresetPadding = 4;

    // Every reference must outlive the model.
    LoupeControlBarModel(StoreCore& core, WorkspaceCommands& commands, DisplaySettings& display, LoupeDisplay& loupe,
                         LoupeDisplayControls& controls, DockLoupeOperations& dock,
                         const WorkspaceInterfaceSeam& interface);

    double effectiveMagnification() const { return reading_.effective(); }
    LoupeLiveMagnification& reading() noexcept { return reading_; }

    std::vector<LoupePresetButton> standardPresets() const;
    LoupeLowZoomMenuModel lowZoomMenu() const { return LoupeLowZoomMenuModel::of(effectiveMagnification()); }
    LoupeLockButton lockButton() const;
    // "Shift+Space" outside single-shot review; in it only when the docked loupe
    // follows the shot that is the session's selected one (the current
    // batch's first without a selection).
    std::optional<std::string> dockLockKeyHint() const;
    LoupeDetailControls details() const;
    bool detailsShown() const noexcept { return details_; }

    // Every preset button and menu item.
    void commitPreset(double value);
    void toggleDetails() { details_ = !details_; }
    void detailsClosed() { details_ = false; }
    // The popover's slider: every change previews; the end of an edit
    // commits the store's live value, else its stored one.
    void sliderChanged(double value);
    void sliderEditingChanged(bool editing);
    // Double-click: the reset value is previewed and committed.
    void sliderReset();
    // In single-shot review with a followed shot, that shot's own lock;
    // otherwise the comparison lock, taking the live point when it locks.
    void toggleLock();
    void resetCentre();
    void refreshLoupe();

private:
    StoreCore& core_;
    WorkspaceCommands& commands_;
    DisplaySettings& display_;
    LoupeDisplay& loupe_;
    LoupeDisplayControls& controls_;
    DockLoupeOperations& dock_;
    const WorkspaceInterfaceSeam& interface_;
    LoupeLiveMagnification reading_;
    bool details_ = false;
};

}  // namespace selvarin
