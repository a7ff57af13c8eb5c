// The review screen's small controls as view-models over the store: the
// header and decision row's texts and enable rules, the page buttons, the
// dock share and comparison count sliders (previewed while dragged,
// committed on release, a double click commits the reset value), the photo
// brightness row, the end-of-session panel and the keyboard guide. Each
// action calls one store operation, or the owning feature's interface where
// the store does not carry it. Main thread only.
#pragma once

#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/comparison/WorkspaceSeams.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class ComparisonWorkflow;
class DisplaySettings;
class InspectionReview;
class LoupeDisplay;
class ReviewDecisions;
class ReviewNavigation;
class StoreCore;
class ComparisonPaging;
class WorkspaceCommands;

// The slices the controls read and their actions write; they outlive the controls.
struct WorkspaceControlsSlices {
    StoreCore& core;
    ComparisonPaging& paging;
    WorkspaceCommands& commands;
    ComparisonWorkflow& comparison;
    ComparisonViewEdits& viewEdits;
    ReviewNavigation& navigation;
    ReviewDecisions& decisions;
    InspectionReview& inspection;
    DisplaySettings& display;
    LoupeDisplay& loupe;
    ReviewOverviewSlices overview;  // the end-of-session panel's board button

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices, …).
    template <class Slices>
    static WorkspaceControlsSlices of(const Slices& s) {
        return {s.core,      s.paging,    s.commands,  s.comparison, s.viewEdits, s.navigation,
                s.decisions, s.inspection, s.display,   s.loupe,     ReviewOverviewSlices::of(s)};
    }
};

struct PageButton {
    std::int64_t number = 1;   // from 1
    bool gapBefore = false;    // "…" before it
    bool current = false;      // mint and disabled
    std::string accessibility;
    friend bool operator==(const PageButton&, const PageButton&) = default;
};

struct PageNavigation {
    std::string text;
    std::vector<PageButton> buttons;
    friend bool operator==(const PageNavigation&, const PageNavigation&) = default;
};

struct FinishButton {
    std::string title;
    bool enabled = false;
    std::string help;
    friend bool operator==(const FinishButton&, const FinishButton&) = default;
};

struct EndOfSessionPanel {
    std::string counts;
    std::string button;
    friend bool operator==(const EndOfSessionPanel&, const EndOfSessionPanel&) = default;
};

struct GuideRow {
    std::string key;
    std::string description;
    friend bool operator==(const GuideRow&, const GuideRow&) = default;
};

// The single-shot check's decision items of the header: the keep and reject
// buttons for the shots a decision applies to, the selection count and the
// progress over the single shots.
struct SingleShotDecisions {
    static constexpr const char* kKeepHelp =
        "選択中の写真を採用して保存する。Ctrl+クリックで追加、Shiftクリックで範囲選択できます。";
    static constexpr const char* kRejectHelp =
        "選択中の写真を不採用にして保存する。Ctrl+クリックで追加、Shiftクリックで範囲選択できます。";
    std::string keep;       // "P 採用 2枚", the keys only while key hints are on
    std::string reject;     // "X 不採用 2枚"
    std::string selection;  // "選択 1枚"
    std::string progress;   // "全 10 ショット · 採用 2 · 不採用 1 · 残り 7"
    friend bool operator==(const SingleShotDecisions&, const SingleShotDecisions&) = default;
};

// The single-shot check's page buttons of the header.
struct SingleShotPages {
    static constexpr const char* kBack = "比較候補へ";
    static constexpr const char* kPrevious = "‹ 前のグループへ";
    std::string next;  // the inspection's own title for its next step
    friend bool operator==(const SingleShotPages&, const SingleShotPages&) = default;
};

// The keyboard guide's last row: the switch that shows or hides the
// buttons' key hints, with the key that does the same from the menus.
struct GuideHintToggle {
    std::string title;  // "ボタンのキーガイド"
    bool on = false;
    std::string key;    // "Ctrl+Shift+K"
    friend bool operator==(const GuideHintToggle&, const GuideHintToggle&) = default;
};

class WorkspaceControls {
public:
    // The keyboard guide's fixed texts.
    static constexpr const char* kGuideTitle = "キーボード操作";
    static constexpr const char* kGuideNote = "オレンジの「判定対象」に適用されます。マウスを動かしても対象は変わりません。";
    static constexpr const char* kGuideHintKey = "Ctrl+Shift+K";
    static constexpr const char* kGuideFooter = "100%・200%は上部の倍率ボタンから選びます。";

    // The header's fixed help texts, with this computer's key names.
    static constexpr const char* kRestartHelp =
        "現在の候補を未判定に戻す。元写真・EXIF・既出力は変更せず、Ctrl+Zで戻せます。";
    static constexpr const char* kPhotoInfoHelp =
        "I：番号 → EXIF → カメラ・レンズ → 非表示。位置はメニューまたはAlt+Ctrl+1〜4で変更";
    static constexpr const char* kPhotoInfoCorners = "表示位置（Alt+Ctrl+1〜4）";

    // Every reference must outlive the controls.
    WorkspaceControls(const WorkspaceControlsSlices& store, WorkspaceLayoutModel& layout, WorkspaceSeams seams)
        : store_(store), layout_(layout), seams_(seams) {}

    // --- Header and decision row ---
    std::optional<std::string> modeLine() const;  // none while key hints are off
    std::optional<std::string> keyLine() const;   // comparison only
    bool rejectUnchosenOn() const;
    std::optional<FinishButton> finishButton();    // none without a current group
    std::string loupeRefreshTitle() const;
    std::vector<std::string> abButtonTitles() const;
    // "Alt+P" or "Tab", as the focus-mode shortcut is set.
    std::string focusKey() const;
    std::string focusHelp() const;
    void finish();
    void openSettings() { seams_.window.showSettings(); }
    // The header's way back to the simple interface (no symbol, no help).
    static constexpr const char* kBackToSimple = "シンプル表示に戻す";
    void backToSimpleInterface() { seams_.interface.setSimpleInterface(true); }
    // The same command as the Enter key.
    void nextInspectionPage();

    // --- The single-shot check's header items (none outside it) ---
    std::optional<SingleShotDecisions> singleShotDecisions();
    std::optional<SingleShotPages> singleShotPages() const;
    // The decision targets as they are at the click.
    void keepInspectionTargets();
    void rejectInspectionTargets();
    void endInspection();
    void previousInspectionPage();

    // --- Page buttons ---
    std::optional<PageNavigation> pageNavigation();
    void showPage(std::int64_t number);

    // --- Dock share ---
    double dockShare() const;
    std::string dockShareLabel() const;
    void dockShareChanged(double value);
    void dockShareEnded();
    void dockShareReset();

    // --- Comparison count ---
    std::int64_t comparisonCountValue() const;
    std::string comparisonCountLabel() const;
    std::string comparisonCountHelp() const;
    void comparisonCountChanged(double value);
    void comparisonCountEnded();
    void comparisonCountReset();

    // --- Photo brightness ---
    static std::string exposureText(double value);
    std::string brightnessText() const;
    void brightnessChanged(double value);
    void brightnessEnded();
    void brightnessReset();

    // --- End of session ---
    EndOfSessionPanel endOfSession();
    void endOfSessionAction();

    // --- Keyboard guide ---
    std::vector<GuideRow> keyboardGuide() const;
    GuideHintToggle guideHintToggle() const;
    // Every key hint redraws at once; the choice is kept for the next start.
    void setShowsShortcutHints(bool on) { seams_.interface.setShowsShortcutHints(on); }

private:
    WorkspaceControlsSlices store_;
    WorkspaceLayoutModel& layout_;
    WorkspaceSeams seams_;
    std::optional<double> countPreview_;
};

}  // namespace selvarin
