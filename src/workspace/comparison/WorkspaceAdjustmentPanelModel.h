// The photo display panel without drawing: five sections of settings that
// change how the photos and the loupe are shown (the loupe, the docked
// loupe's layout, the photograph, faces and alignment, the comparison).
// It owns no setting: every value is read from the store at each redraw and
// every change goes through one store operation, so a value changed
// elsewhere shows here at once and a refused change leaves the value in
// force. The only state it keeps is the section on show. Main thread only.
#pragma once

#include "model/LoupeEnums.h"
#include "model/RawTextEnum.h"
#include "workspace/shell/MainMenuModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class ComparisonWorkflow;
class DisplaySettings;
class FaceMode;
class GroupEdits;
class LoupeDisplay;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class WorkspaceWindowSeam;

// The slices the panel reads and its settings write; they outlive the model.
struct WorkspaceAdjustmentSlices {
    StoreCore& core;
    DisplaySettings& display;
    ComparisonViewEdits& viewEdits;
    LoupeDisplay& loupe;
    FaceMode& faceMode;
    ReviewNavigation& navigation;
    const ComparisonWorkflow& comparison;
    StagedDecisions& staged;
    GroupEdits& groups;

    // The same slices of any set that names them so (WorkspaceSlices, …).
    template <class Slices>
    static WorkspaceAdjustmentSlices of(const Slices& s) {
        return {s.core,       s.display,    s.viewEdits, s.loupe, s.faceMode,
                s.navigation, s.comparison, s.staged,    s.groups};
    }
};

enum class WorkspaceAdjustmentSection { loupe, layout, photograph, faces, comparison };
template <>
struct RawTextEnum<WorkspaceAdjustmentSection> {
    static constexpr std::array<std::pair<WorkspaceAdjustmentSection, std::string_view>, 5> cases{{
        {WorkspaceAdjustmentSection::loupe, "loupe"},
        {WorkspaceAdjustmentSection::layout, "layout"},
        {WorkspaceAdjustmentSection::photograph, "photograph"},
        {WorkspaceAdjustmentSection::faces, "faces"},
        {WorkspaceAdjustmentSection::comparison, "comparison"},
    }};
};
const char* sectionLabel(WorkspaceAdjustmentSection section);

// One option of a picker: its label and whether it is the value in force.
struct AdjustmentOption {
    std::string label;
    bool chosen = false;
    friend bool operator==(const AdjustmentOption&, const AdjustmentOption&) = default;
};

class WorkspaceAdjustmentPanelModel {
public:
    static constexpr const char* kTitle = "写真表示と虫眼鏡";
    static constexpr const char* kSubtitle = "項目を切り替えて、見たい設定だけを調整できます。";
    static constexpr const char* kSectionsTitle = "設定項目";
    static constexpr const char* kFooter = "元写真・Lightroomの現像は変更しません。";
    static constexpr const char* kClose = "閉じる";
    static constexpr int kWidth = 580;
    static constexpr int kHeight = 500;
    // The least height it shrinks to, to leave the loupe in sight in a short window.
    static constexpr int kLeastHeight = 260;
    static constexpr double kPhotoScaleMinimum = 0.5;
    static constexpr double kPhotoScaleMaximum = 1.5;
    static constexpr double kPhotoScaleReset = 1.0;
    static constexpr double kExposureMinimum = -3.0;
    static constexpr double kExposureMaximum = 3.0;
    static constexpr double kFractionReset = 0.5;
    static constexpr std::array<std::int64_t, 4> kBatchSizes{2, 4, 6, 8};

    // Loupe section.
    static constexpr const char* kLoupeToggle = "虫眼鏡を表示";
    static constexpr const char* kMagnificationTitle = "倍率";
    static constexpr const char* kDestinationHeading = "虫眼鏡の表示先";
    static constexpr const char* kDestinationNote = "別ディスプレイを選ぶと、写真はこの画面に残して虫眼鏡だけを表示します。";
    // The loupe section's note says what changes the magnification: the wheel always; a touchpad's pinch
    // only where the window system delivers it to the program (a touchpad it reports).
    static constexpr const char* kLoupeNote =
        "倍率・位置固定は虫眼鏡の下でも変更できます。ドラッグで位置移動、ホイールで拡大できます。";
    static constexpr const char* kLoupeNoteWithPinch =
        "倍率・位置固定は虫眼鏡の下でも変更できます。ドラッグで位置移動、ホイールかタッチパッドのピンチで拡大できます。";
    static constexpr const char* loupeNote(bool pinchReaches) { return pinchReaches ? kLoupeNoteWithPinch : kLoupeNote; }
    // Layout section.
    static constexpr const char* kLayoutTitle = "写真と虫眼鏡の配分";
    static constexpr const char* kAutomaticFraction = "画面に合わせて自動配分";
    static constexpr const char* kFractionPhotos = "写真を広く";
    static constexpr const char* kFractionLoupe = "虫眼鏡を広く";
    static constexpr const char* kSideTitle = "配置";
    static constexpr const char* kShapeTitle = "形";
    static constexpr const char* kShapeHelp = "倍率や写真の縦横比を変えず、表示欄全体を虫眼鏡に使います";
    static constexpr const char* kLayoutNote = "境界線のドラッグでも配分を変えられます。倍率はそのままです。";
    // Photograph section.
    static constexpr const char* kPresentationTitle = "写真の表示";
    static constexpr const char* kPhotoScaleTitle = "写真の表示サイズ";
    static constexpr const char* kFitPhoto = "全体に合わせる";
    static constexpr const char* kBrightnessTitle = "明るさ";
    static constexpr const char* kBrightnessHelp =
        "写真と虫眼鏡の表示の明るさ。ダブルクリックで0に戻します。元写真やLightroomの現像は変更しません。";
    static constexpr const char* kBrightnessSlider = "写真の表示の明るさ";
    static constexpr const char* kExposureForAll = "次の候補にも同じ明るさ";
    static constexpr const char* kCyclePhotoInfo = "写真情報の表示を切り替える";
    static constexpr const char* kPhotographNote = "明るさやサイズは、Selvarinで確認するための表示調整です。";
    // Faces section.
    static constexpr const char* kFaceMode = "顔・目を確認";
    static constexpr const char* kAnchorEditing = "クリックして位置を合わせる";
    static constexpr const char* kSyncTitle = "同期位置";
    static constexpr const char* kFacesNote =
        "「同一座標」は写真の同じ位置を拡大します。「手動アンカー」は写真ごとに合わせた位置を使います。";
    // Comparison section.
    static constexpr const char* kCountTitle = "比較する写真";
    static constexpr const char* kBatchTitle = "1枚ずつ確認するときの表示枚数";
    static constexpr const char* kDecisionModeTitle = "採用操作";
    static constexpr const char* kSeparateOrientation = "縦横を別候補にする";
    static constexpr const char* kRegroup = "現在の候補を縦横で再解析";
    static constexpr const char* kComparisonNote = "9〜12枚の比較は、別ディスプレイへ虫眼鏡を表示している間に選べます。";

    // `store` (and `window`, when given) must outlive the model.
    // `showsShortcutHints` reads the key-hint preference; `window` offers the
    // other displays for the loupe (none: no other display is offered).
    WorkspaceAdjustmentPanelModel(const WorkspaceAdjustmentSlices& store, std::function<bool()> showsShortcutHints,
                                  WorkspaceWindowSeam* window = nullptr);

    WorkspaceAdjustmentSection selected() const noexcept { return selected_; }
    void select(WorkspaceAdjustmentSection section) { selected_ = section; }

    // --- Loupe ---
    bool loupeEnabled() const;
    void setLoupeEnabled(bool on);
    std::optional<std::string> loupeKeyHint() const;  // "L" while key hints are on
    // The presets (10% … 400%), then the stored value when it is none of them.
    std::vector<double> magnificationValues() const;
    std::vector<AdjustmentOption> magnificationOptions() const;
    void chooseMagnification(std::size_t index);
    std::string destinationTitle() const;
    // "この画面の虫眼鏡ドック", the displays, "旧フローティング表示（互換）".
    std::vector<MenuItem> destinationMenu() const;
    void chooseDestination(const std::string& id);
    std::string refreshTitle() const;
    void refreshLoupe();

    // --- Layout of the docked loupe ---
    bool automaticFraction() const;
    void setAutomaticFraction(bool on);
    // The share shown by the slider: the preview, else the layout's, else 0.5.
    double fractionShown() const;
    void previewFraction(double value);
    void commitFraction(double value);
    std::vector<AdjustmentOption> sideOptions() const;
    void chooseSide(std::size_t index);
    std::vector<AdjustmentOption> shapeOptions() const;
    void chooseShape(std::size_t index);

    // --- Photograph ---
    std::vector<AdjustmentOption> presentationOptions() const;
    // Ignored during the single-shot check.
    void choosePresentation(std::size_t index);
    // The live scale while one is being previewed, else the stored one.
    double photoScaleShown() const;
    void previewPhotoScale(double value);
    // The slider's editing report: an end commits the scale shown.
    void photoScaleEditing(bool editing);
    void fitPhoto();
    double exposureShown() const;
    std::string exposureText() const;
    void previewExposure(double value);
    void exposureEditing(bool editing);
    bool exposureForAll() const;
    void setExposureForAll(bool on);
    void cyclePhotoInfo();

    // --- Faces and alignment ---
    bool faceMode() const;
    void setFaceMode(bool on);
    bool anchorEditing() const;
    void setAnchorEditing(bool on);
    std::vector<AdjustmentOption> syncOptions() const;
    void chooseSync(std::size_t index);

    // --- Comparison ---
    std::vector<std::int64_t> countValues() const;
    std::vector<AdjustmentOption> countOptions() const;
    void chooseCount(std::size_t index);
    std::vector<AdjustmentOption> batchOptions() const;
    // Through `resize` (the single-shot check's, when given), else into the workflow.
    void chooseBatch(std::size_t index);
    std::function<bool(std::int64_t)> resizeInspectionBatch;
    std::vector<AdjustmentOption> decisionModeOptions() const;
    void chooseDecisionMode(std::size_t index);
    bool separateOrientation() const;
    void setSeparateOrientation(bool on);
    bool regroupEnabled() const;
    void regroup();

private:
    WorkspaceAdjustmentSlices store_;
    std::function<bool()> showsShortcutHints_;
    WorkspaceWindowSeam* window_;
    WorkspaceAdjustmentSection selected_ = WorkspaceAdjustmentSection::loupe;
};

}  // namespace selvarin
