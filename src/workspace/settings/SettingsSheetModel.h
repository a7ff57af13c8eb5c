// The settings sheet without drawing: its six tabs, the grouping-time draft
// with its validation, the quick values and the regroup, the decision-input
// toggles, the loupe and information-overlay pickers, the keep-copy target,
// the finish-check preset and the file-management buttons. Every control
// writes through an operation of the store (a settings field through the one
// settings path, `updateSettings`); the sheet's own state is the window
// content's (the selected tab, the grouping draft and its error, the
// hand-over flag to the keep-copy plan), which it is given. It reads the
// store anew each time it is asked, so it never shows a stale value.
// Main thread only.
#pragma once

#include "model/SettingsEnums.h"
#include "model/LoupeEnums.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin {

class ComparisonViewEdits;
class DisplaySettings;
class GroupEdits;
class InspectionReview;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class WorkspaceCommands;
struct ProjectSettings;

// One tab of the sheet: what the selection holds, its label and its symbol.
struct SettingsTab {
    const char* id;
    const char* label;
    const char* symbol;
};

// The window content's state the sheet works on; it outlives the model.
struct SettingsSheetDrafts {
    std::string& settingsTab;
    std::string& groupingTimeDraft;
    std::optional<std::string>& groupingTimeError;
    bool& outputAfterSettings;
};

// What the sheet asks of the keep-copy and organisation feature, which sits
// above this layer: the window passes its operations in.
struct SettingsFileActions {
    std::function<void()> prepareOrganization;
    std::function<void()> createPortableRecords;
    std::function<void()> openSelectedFolder;
};

// The slices the sheet reads and writes; all outlive the model.
struct SettingsSheetSlices {
    StoreCore& core;
    DisplaySettings& display;
    GroupEdits& groups;
    StagedDecisions& staged;
    InspectionReview& inspection;
    WorkspaceCommands& commands;
    ComparisonViewEdits& viewEdits;
    ReviewNavigation& navigation;
};

struct SettingsSheetContent {
    std::string currentGroupingTime;  // "現在：2秒"
    std::optional<std::string> groupingTimeError;
    bool visualGrouping = true;
    bool separateOrientationGroups = true;
    bool preferInstantDecisions = true;
    bool explicitDecisionMode = false;
    bool inspectionNumberMeansKeep = false;
    FocusModeShortcut focusShortcut = FocusModeShortcut::tab;
    bool loupeEnabled = true;
    LoupeShape loupeShape = LoupeShape::circle;
    PhotoInfoOverlayCorner photoInfoOverlayCorner = PhotoInfoOverlayCorner::topLeft;
    std::string outputMode;  // the raw text as stored; an unknown one matches no option
    std::string presetName;  // "カスタム" without one
    bool fileManagementEnabled = true;  // "整理予定を確認…" and the explicit save
    std::optional<std::string> sampleNote;
    friend bool operator==(const SettingsSheetContent&, const SettingsSheetContent&) = default;
};

class SettingsSheetModel {
public:
    static constexpr std::array<SettingsTab, 6> kTabs{{
        {"見た目", "見た目", "paintpalette"},
        {"Lightroom", "Lightroom連携", "arrow.triangle.2.circlepath"},
        {"選別", "選別", "square.stack.3d.up"},
        {"表示", "表示", "display"},
        {"書き出し", "書き出し", "square.and.arrow.up"},
        {"仕上げ", "仕上げ・保存", "checklist"},
    }};

    static constexpr const char* kTitle = "設定";
    static constexpr const char* kHeaderNote = "元写真・EXIF・既出力はこの画面の操作では変更しません";
    static constexpr const char* kDone = "完了";

    // Tab "選別", group "候補の作り方".
    static constexpr const char* kGroupingTitle = "候補の作り方";
    static constexpr const char* kTimeLabel = "時間差";
    static constexpr const char* kTimePlaceholder = "秒";
    static constexpr const char* kApply = "適用";
    static constexpr const char* kTimeRange = "秒（0〜30）";
    static constexpr const char* kTimeError = "0〜30の数字を入力してください。現在の値は変更していません。";
    static constexpr const char* kQuickValuesLabel = "よく使う値";
    static constexpr std::array<double, 6> kQuickValues{0.5, 1, 2, 5, 10, 30};
    static constexpr double kMaxGroupingTime = 30;
    static constexpr const char* kVisualGrouping = "時刻＋色・構図で候補を分ける";
    static constexpr const char* kVisualGroupingNote =
        "新規案件はON。既存案件は設定を変えただけでは組み替えません。見た目を取得できない写真は別候補に残します。";
    static constexpr const char* kSeparateOrientation = "縦横を別候補にする（初期値）";
    static constexpr const char* kRegroup = "この設定で候補を作り直す";
    static constexpr const char* kRegroupNote =
        "再解析は候補構成だけを更新します。単独チェック中は通常選別へ戻る確認が出ます。Ctrl+Zで戻せます。";

    // Tab "選別", group "採用操作".
    static constexpr const char* kDecisionTitle = "採用操作";
    static constexpr const char* kPreferInstant = "基本は番号で即決";
    static constexpr const char* kPreferInstantNote =
        "個別ボタンで選んでEnterに切り替えたときは、次の候補グループで即決に戻します。"
        "同じ候補の残りページではEnterを続けます。手動で選んだEnterは維持します。";
    static constexpr const char* kExplicitMode = "選んでEnterで確定";
    static constexpr const char* kNumberMeansKeep = "1枚ずつ確認：番号の1回目は採用";
    static constexpr const char* kNumberMeansKeepNote =
        "ON：未判定の番号1回目は採用。OFF：1回目は不採用。判定済みは番号で採否を切り替えます。開いただけの写真は未判定のままです。";

    // Tab "表示".
    static constexpr const char* kLoupeTitle = "同期虫眼鏡";
    static constexpr const char* kLoupeEnabled = "同期虫眼鏡";
    static constexpr const char* kLoupeShape = "形";
    static constexpr std::array<std::pair<LoupeShape, const char*>, 2> kLoupeShapes{{
        {LoupeShape::circle, "○ 円"},
        {LoupeShape::square, "□ 正方形"},
    }};
    static constexpr const char* kOverlayCorner = "情報の位置";
    static constexpr std::array<std::pair<PhotoInfoOverlayCorner, const char*>, 4> kOverlayCorners{{
        {PhotoInfoOverlayCorner::topLeft, "左上"},
        {PhotoInfoOverlayCorner::topRight, "右上"},
        {PhotoInfoOverlayCorner::bottomRight, "右下"},
        {PhotoInfoOverlayCorner::bottomLeft, "左下"},
    }};
    static constexpr const char* kDisplayNote =
        "I：番号 → EXIF → カメラ・レンズ → 非表示。表示回転は右クリック、複数指定はCtrl+クリックです。"
        "複数採用のマウス指定はCtrl+Shift+クリックです。";

    // Tab "書き出し".
    static constexpr const char* kOutputTarget = "対象";

    // Tab "仕上げ".
    static constexpr const char* kFinishTitle = "仕上げチェック";
    static constexpr const char* kPreset = "プリセット";
    static constexpr const char* kCustomPreset = "カスタム";
    static constexpr std::array<const char*, 3> kPresets{"カスタム", "ニューボーン", "家族・人物"};
    static constexpr const char* kOpenFinishCheck = "採用セットを仕上げチェック…";
    static constexpr const char* kFilesTitle = "ファイル管理・明示保存";
    static constexpr const char* kPrepareOrganization = "整理予定を確認…";
    static constexpr const char* kCreateRecords = "案件記録を作成／明示保存";
    static constexpr const char* kOpenSelectedFolder = "採用フォルダをファイルマネージャで開く";
    static constexpr const char* kSampleNote = "サンプルは読み取り専用です。";

    SettingsSheetModel(SettingsSheetSlices store, SettingsSheetDrafts drafts, SettingsFileActions files);

    SettingsSheetContent content() const;

    // The selected tab; an identifier that names no tab changes nothing.
    const std::string& selectedTab() const noexcept { return drafts_.settingsTab; }
    void selectTab(std::string_view id);

    // "完了" (and any other way of closing): the settings flag goes off.
    void done();

    // --- Tab "選別" -------------------------------------------------------------------
    const std::string& groupingTimeDraft() const noexcept { return drafts_.groupingTimeDraft; }
    void editGroupingTimeDraft(std::string text);
    // Return in the field and "適用": a number from 0 to 30 (a comma read as
    // a full stop, white space around it ignored) becomes the time window and
    // the draft shows it "%g"; anything else leaves draft and value and sets
    // the error. True when it was stored.
    bool commitGroupingTimeDraft();
    // A quick-value button: stores it, the draft shows it and the error clears.
    void chooseQuickValue(double seconds);
    void setVisualGrouping(bool on);
    void setSeparateOrientationGroups(bool on);
    // Closes the sheet, then asks the store to regroup (it may refuse or ask first).
    void regroup();
    // Sets the preference and stores it under "Selvarin.preferInstantDecisions".
    void setPreferInstantDecisions(bool on);
    // Asks the store to switch (not automatically); it may refuse.
    void setExplicitDecisionMode(bool on);
    void setInspectionNumberMeansKeep(bool on);
    void setFocusShortcut(FocusModeShortcut shortcut);

    // --- Tab "表示" -------------------------------------------------------------------
    void setLoupeEnabled(bool on);
    void setLoupeShape(LoupeShape shape);
    void setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner);

    // --- Tab "書き出し" ---------------------------------------------------------------
    void setOutputMode(OutputMode mode);
    // The naming editor saved its settings and asks for the keep-copy plan:
    // the sheet closes with the hand-over flag on.
    void requestOutputPreview();

    // --- Tab "仕上げ" -----------------------------------------------------------------
    void applyPreset(const std::string& name);
    // Closes the sheet, then shows the finish check.
    void openFinishCheck();
    // Nothing while the buttons are disabled (the read-only sample project).
    void prepareOrganization();
    void createPortableRecords();
    void openSelectedFolder();

    // "%g" of `seconds`, whatever the locale: 2 gives "2", 2.5 gives "2.5".
    static std::string formatSeconds(double seconds);
    // The draft as a grouping time, or none when it is not one from 0 to 30.
    static std::optional<double> parseGroupingTime(std::string_view draft);

private:
    void update(const std::function<void(ProjectSettings&)>& change);

    SettingsSheetSlices store_;
    SettingsSheetDrafts drafts_;
    SettingsFileActions files_;
};

}  // namespace selvarin
