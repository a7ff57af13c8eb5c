// The operations behind the comparison toolbar's controls, as plain values:
// the navigation buttons, the loupe row's toggles and magnification group
// (the standard magnifications and the low-magnification menu), the position popover
// (saved positions, their name, the loupe size slider and the typed size),
// the adjustment row's sliders and toggles, the batch commit, the face
// controls and the face status row, and the legacy page's and filmstrip's
// few actions. Each control names the store operation it calls; a refused
// operation reports through the store. The popover's flag and its typed
// size are the window's own fields, kept here. Main thread only.
#pragma once

#include "model/ProjectSettings.h"
#include "workspace/loupe/LoupeControlBarModel.h"
#include "workspace/comparison/StatusBarModel.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceSeams.h"
#include "workspace/shell/MainMenuModel.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class ComparisonWorkflow;
class DisplaySettings;
class FaceMode;
class LoupeDisplay;
class ReviewDecisions;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class ComparisonPaging;
class WorkspaceCommands;

// The slices the toolbar's rows read and their controls write; they outlive the model.
struct WorkspaceToolbarSlices {
    StoreCore& core;
    ComparisonPaging& paging;
    WorkspaceCommands& commands;
    ComparisonWorkflow& comparison;
    ReviewDecisions& decisions;
    DisplaySettings& display;
    FaceMode& faceMode;
    LoupeDisplay& loupe;
    ReviewNavigation& navigation;
    StagedDecisions& staged;
    ComparisonViewEdits& viewEdits;
    ReviewOverviewSlices overview;  // the overview button's rule and opening

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices, …).
    template <class Slices>
    static WorkspaceToolbarSlices of(const Slices& s) {
        return {s.core,    s.paging,   s.commands, s.comparison, s.decisions, s.display,  s.faceMode,
                s.loupe,   s.navigation, s.staged,   s.viewEdits, ReviewOverviewSlices::of(s)};
    }
};

struct ToolbarButton {
    std::string title;
    std::string symbol;
    std::string help;
    bool enabled = true;
    friend bool operator==(const ToolbarButton&, const ToolbarButton&) = default;
};

struct ToolbarToggle {
    std::string title;
    bool on = false;
    bool enabled = true;
    std::optional<std::string> keyHint;  // shown after the title while key hints are on
    std::string help;
    friend bool operator==(const ToolbarToggle&, const ToolbarToggle&) = default;
};

struct ToolbarSlider {
    double value = 0;
    double minimum = 0;
    double maximum = 1;
    double reset = 0;
    std::string symbol;
    std::string help;
    std::string text;  // the value as the row shows it, where it shows one
    friend bool operator==(const ToolbarSlider&, const ToolbarSlider&) = default;
};

// One of the loupe row's standard magnification buttons.
struct ToolbarMagnificationButton {
    double value = 1;
    std::string title;     // "100%"
    bool current = false;  // drawn in mint while the stored magnification is exactly this, gray otherwise
    friend bool operator==(const ToolbarMagnificationButton&, const ToolbarMagnificationButton&) = default;
};

// The loupe row's magnification group: 100 %, 200 %, 400 % and the
// low-magnification menu, both over the stored magnification.
struct ToolbarMagnificationGroup {
    static constexpr const char* kHelp = "原寸画素に対する倍率。連続変更は各虫眼鏡の直下で操作できます。";
    static constexpr double kSpacing = 4;
    std::vector<ToolbarMagnificationButton> buttons;
    LoupeLowZoomMenuModel lowZoom;
    friend bool operator==(const ToolbarMagnificationGroup&, const ToolbarMagnificationGroup&) = default;
};

struct PositionSetRow {
    platform::Uuid id;
    std::string name;
    friend bool operator==(const PositionSetRow&, const PositionSetRow&) = default;
};

struct SyncModeChoice {
    SyncMode mode = SyncMode::coordinate;
    std::string title;  // "同一座標", "手動アンカー"
    friend bool operator==(const SyncModeChoice&, const SyncModeChoice&) = default;
};

struct AlignmentPopover {
    static constexpr const char* kTitle = "確認する位置を合わせる";
    static constexpr const char* kNote = "手動アンカーを選び、各写真の同じ目元などをクリック。";
    static constexpr const char* kSyncTitle = "同期方法";
    std::vector<SyncModeChoice> syncModes;  // in the order coordinate, anchor
    SyncMode syncMode = SyncMode::coordinate;
    ToolbarToggle anchorEditing;       // "クリックでアンカー設定"
    std::vector<PositionSetRow> sets;  // "保存位置", in stored order
    platform::Uuid selection;          // the active set's, else a fresh one that matches no row
    std::string name;                  // "位置名": the active set's, empty without one
    ToolbarButton addSet;              // "位置を追加": at most three sets
    ToolbarButton deleteSet;           // "位置を削除"
    ToolbarButton resetAnchors;        // "アンカー解除"
    ToolbarSlider size;                // 80 … 2000, reset 220
    std::string sizeDraft;             // "希望サイズ (pt)"
    static constexpr const char* kSizeLabel = "希望サイズ (pt)";
    static constexpr const char* kSizePlaceholder = "80〜2000";
    static constexpr double kSizeFieldWidth = 90;
    static constexpr const char* kApply = "適用";
    static constexpr const char* kSizeNote = "タイルが小さい時だけ表示サイズを制限します。希望サイズは保持されます。";
    // The floating placement, below a divider: its title, its reset button and two notes.
    static constexpr const char* kPlacementTitle = "フローティング配置";
    static constexpr const char* kPlacementReset = "初期位置に戻す";
    static constexpr const char* kPlacementNote =
        "虫眼鏡をドラッグして写真枠の外へ移動できます。他の虫眼鏡も一緒に動き、ウインドウの端でそれぞれ止まります。"
        "『虫眼鏡を戻す』で配置をリセットできます。";
    static constexpr const char* kLensNote =
        "虫眼鏡の中を動かしても確認位置は追従します。右下の青いハンドルはサイズ変更、直下のスライダーは倍率変更です。";
};

// The row between the loupe row and the adjustment row while anchors are being set.
struct AlignmentBanner {
    static constexpr const char* kText = "位置合わせ中：各写真の同じ場所をクリック。";  // orange
    static constexpr const char* kDone = "位置合わせを完了";
};

struct BatchControls {
    std::string caption;       // "1〜8で選択 ／ 0：全不採用"
    ToolbarButton commit;      // "3枚を確定して次へ ↵"
    ToolbarToggle rejectUnchosen;
    friend bool operator==(const BatchControls&, const BatchControls&) = default;
};

struct FaceControls {
    ToolbarButton previous;  // "←"
    std::string person;      // "人 2/3"
    ToolbarButton next;      // "→"
    friend bool operator==(const FaceControls&, const FaceControls&) = default;
};

struct FaceStatusRow {
    std::string status;
    ToolbarButton redetect;  // "再検出"
    friend bool operator==(const FaceStatusRow&, const FaceStatusRow&) = default;
};

// One entry of a toolbar menu or picker: its title, the value it stands for
// and whether it is the one in force (ticked).
struct ToolbarChoice {
    std::string title;
    std::int64_t value = 0;
    bool current = false;
    friend bool operator==(const ToolbarChoice&, const ToolbarChoice&) = default;
};

// The header row of the floating page's toolbar, item by item. The page
// buttons, the keyboard guide, the photo information menu and the loupe
// destination menu are the docked header's own (over the workspace controls).
struct ToolbarHeader {
    static constexpr const char* kNoGroupTitle = "比較";
    static constexpr const char* kCountSymbol = "rectangle.split.3x1";
    static constexpr const char* kCountHelp =
        "比較する写真の枚数。別ディスプレイに虫眼鏡を表示中は最大12枚を選べます";
    static constexpr const char* kPresentationTitle = "表示";
    static constexpr double kPresentationWidth = 105;
    static constexpr const char* kDestinationTitle = "虫眼鏡の表示先";
    static constexpr const char* kDestinationHelp = "この画面のドック、または別ディスプレイに同期虫眼鏡を表示";
    static constexpr const char* kRefreshHelp = "表示を安全に再構築します。採否・Undo・原写真・出力は変更しません。";
    static constexpr const char* kFinishHelp =
        "この候補で未判定の写真だけを不採用にして選別済みにします。採用・保留・元写真・EXIF・出力コピーは変更せず、Ctrl+Zで戻せます。";
    static constexpr const char* kRestartTitle = "選別初期化";
    static constexpr const char* kSettingsTitle = "設定";
    static constexpr const char* kSettingsHelp = "選別・表示・書き出し・仕上げ・保存の設定";

    std::string title;                  // the group's, verbatim; "比較" without one
    std::string counts;                 // "4 / 12 ショット · 採用 1 · 不採用 2 · 残り 9"
    std::optional<std::string> keyLine;  // while key hints are on
    std::string countTitle;             // "比較：自動", "比較：4枚"
    std::vector<ToolbarChoice> countChoices;  // 1枚 … the maximum, then 自動 (value 0)
    std::vector<ToolbarChoice> presentations; // "拡大", "全体"
    std::string refreshTitle;           // "虫眼鏡を再描画" / "虫眼鏡を再接続"
    std::optional<std::string> focusKey;  // the key badge under the focus symbol, while key hints are on
    std::string focusHelp;              // "集中モード（Tab）：余計なパネルを隠して比較する"
    std::string infoTitle;              // "情報：" and the overlay's mode
    std::optional<FinishButton> finish;  // a group is selected
    bool restart = false;               // a group is selected
    friend bool operator==(const ToolbarHeader&, const ToolbarHeader&) = default;
};

struct ABChoice {
    std::string title;  // "A を表示", "B を表示"
    platform::Uuid assetID;
    friend bool operator==(const ABChoice&, const ABChoice&) = default;
};

class WorkspaceToolbarModel {
public:
    static constexpr double kInitialLoupeSize = 220;

    // Every reference must outlive the model.
    WorkspaceToolbarModel(const WorkspaceToolbarSlices& store, WorkspaceControls& controls, WorkspaceSeams seams)
        : store_(store), controls_(controls), seams_(seams), lock_(store.core, store.decisions) {}

    // --- The settings binding: reads the display settings, writes the one
    // field through the settings path.
    // `field` is a member of ProjectSettings or of the display preferences it is built on.
    template <class T, class Owner>
    T setting(T Owner::*field) const {
        static_assert(std::is_base_of_v<Owner, ProjectSettings>);
        return displaySettings().*field;
    }
    template <class T, class Owner>
    void setSetting(T Owner::*field, T value) {
        static_assert(std::is_base_of_v<Owner, ProjectSettings>);
        updateSettings([field, &value](ProjectSettings& settings) { settings.*field = value; });
    }

    // --- Header row ---
    ToolbarHeader header();
    // The count menu's choice (0: automatic); the store refuses while decisions are staged.
    void chooseComparisonCount(std::int64_t count);
    // "拡大" or "全体" (the value of a ComparisonPresentation); the live hover is reset after it.
    void choosePresentation(std::int64_t presentation);
    // The loupe destination menu's items and choice, as the docked header has them.
    std::vector<MenuItem> destinations() const;
    void chooseDestination(const std::string& id);
    void refreshLoupe();
    void toggleFocusMode();
    void finish() { controls_.finish(); }
    // Every decision of the selected group back to unreviewed.
    void restart();
    void backToSimpleInterface() { controls_.backToSimpleInterface(); }
    void openSettings() { controls_.openSettings(); }
    WorkspaceControls& controls() noexcept { return controls_; }
    const WorkspaceToolbarSlices& slices() const noexcept { return store_; }

    // --- Navigation row ---
    ToolbarButton overviewButton() const;
    ToolbarButton previousButton() const;
    ToolbarButton nextButton() const;
    void showOverview();
    void previous();
    void next();

    // --- Loupe row ---
    ToolbarToggle syncLoupe() const;
    void setSyncLoupe(bool on) { setSetting(&ProjectSettings::loupeEnabled, on); }
    // "形": "○ 円", "□ 正方形" (the values of LoupeShape), 130 wide.
    static constexpr const char* kShapeTitle = "形";
    static constexpr double kPickerWidth = 130;
    std::vector<ToolbarChoice> shapes() const;
    void chooseShape(std::int64_t shape);
    ToolbarMagnificationGroup magnification() const;
    // The stored magnification, which the group shows as current.
    double displayedMagnification() const { return displaySettings().magnification; }
    // A button or menu item: ends a canvas's zoom, stores the value (kept
    // within 0.1 … 4.0) and clears the live magnification.
    void commitMagnification(double value);
    ToolbarToggle positionLock() const;
    // Locks on the live loupe point, as the loupe bar and the key do.
    void setPositionLock(bool on);
    ToolbarButton dockButton() const;
    void dock();
    // "虫眼鏡を戻す": the floating lenses back to their first place beside the photos.
    ToolbarButton resetPlacementButton() const;
    // Writes the default floating placement (x 0.82, y 0.62: each lens beside its own photo) and
    // clears the live one; also the position popover's "初期位置に戻す". Both are disabled while the
    // lenses stand there already.
    void resetPlacement();
    static constexpr NormalizedPoint kDefaultPlacement = kDefaultLoupePlacement;
    // Present only while anchors are being set; "位置合わせを完了" ends that.
    std::optional<AlignmentBanner> alignmentBanner() const;
    void finishAlignment();
    ToolbarToggle abToggle() const;
    // The value is not used: every change flips the mode once.
    void setAB(bool on);

    // --- The position popover ---
    bool showAlignment() const noexcept { return showAlignment_; }
    // Showing it fills the typed size with the loupe size as a whole number.
    void setShowAlignment(bool on);
    AlignmentPopover alignment() const;
    void choosePositionSet(const platform::Uuid& id);
    void renamePositionSet(const std::string& name);
    void addPositionSet();
    void deletePositionSet();
    void setSyncMode(SyncMode mode) { setSetting(&ProjectSettings::syncMode, mode); }
    void setAnchorEditing(bool on);
    void resetAnchors();
    void loupeSizeChanged(double size);
    // The end of a drag commits the size shown (live, else stored).
    void loupeSizeEnded();
    const std::string& sizeDraft() const noexcept { return sizeDraft_; }
    void setSizeDraft(std::string text) { sizeDraft_ = std::move(text); }
    // Submitting the field or "適用": a typed finite number becomes the
    // loupe size (80 … 2000) and the live size is cleared; anything else
    // changes nothing. The text stays as typed.
    void applySizeDraft();
    // The whole text as a number the way the standard conversion reads it:
    // none for an empty text, leading white space or anything after the number.
    static std::optional<double> number(const std::string& text);

    // --- Adjustment row ---
    // "選んでEnterで確定": choosing first and confirming with Enter, or deciding with number keys at once.
    ToolbarToggle explicitDecisions() const;
    void setExplicitDecisions(bool on);
    ToolbarSlider photoSize() const;
    void photoSizeChanged(double scale);
    void photoSizeEnded();
    ToolbarSlider exposure() const;
    void exposureChanged(double value) { controls_.brightnessChanged(value); }
    // Only the end of a drag commits.
    void exposureEditingChanged(bool editing);
    ToolbarToggle exposureForAll() const;
    void setExposureForAll(bool on);
    std::optional<BatchControls> batch() const;  // batch mode without explicit decisions
    void commitBatch();
    void setRejectUnchosen(bool on);
    ToolbarToggle faceMode() const;
    void setFaceMode(bool on);
    std::optional<FaceControls> faceControls() const;  // face mode only
    // The face controls' "注目" picker: "顔全体", "両目", "画面左の目", "画面右の目" (the values of EyeTarget).
    static constexpr const char* kEyeTargetTitle = "注目";
    std::vector<ToolbarChoice> eyeTargets() const;
    void chooseEyeTarget(std::int64_t target);
    void movePerson(std::int64_t step);
    std::optional<FaceStatusRow> faceStatus() const;   // face mode only
    void redetectFaces();

    // --- The legacy comparison page and the filmstrip ---
    std::vector<ABChoice> abChoices() const;  // A/B mode only
    void chooseAB(const platform::Uuid& assetID);
    void legacyNext();
    void filmstripClick(const platform::Uuid& assetID);

private:
    ProjectSettings displaySettings() const;
    void updateSettings(const std::function<void(ProjectSettings&)>& change);

    WorkspaceToolbarSlices store_;
    WorkspaceControls& controls_;
    WorkspaceSeams seams_;
    StatusBarModel lock_;  // the loupe-lock binding
    bool showAlignment_ = false;
    std::string sizeDraft_ = "220";
};

}  // namespace selvarin
