// The simple interface's header without drawing: the choice of review way,
// the number-key option of the single-shot check, the two buttons beside it,
// the photo display and colour pop-overs' flags, and the "ツール" menu with
// every less frequent feature. It decides nothing itself: each item calls one
// store operation or sets one published flag. Main thread only.
#pragma once

#include "workspace/shell/MainMenuModel.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class SimpleWorkspaceContext;
class ComparisonWorkflow;
class FaceReviewControls;
class InspectionReview;
class KeepCopyControls;
class ReviewDecisions;
class ReviewNavigation;
class StoreCore;

// The slices the header reads and its controls write; they outlive the header.
struct SimpleWorkspaceHeaderSlices {
    const StoreCore& core;
    ComparisonWorkflow& comparison;
    ReviewNavigation& navigation;
    ReviewDecisions& decisions;
    InspectionReview& inspection;
    FaceReviewControls& faceReview;
    KeepCopyControls& fileOperations;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static SimpleWorkspaceHeaderSlices of(const Slices& s) {
        return {s.core, s.comparison, s.navigation, s.decisions, s.inspection, s.faceReview, s.fileOperations};
    }
};

struct SimpleHeaderContent {
    static constexpr const char* kPickerTitle = "選び方";
    static constexpr const char* kCompare = "似た写真を比較";
    static constexpr const char* kOneByOne = "1枚ずつ確認";
    static constexpr const char* kNumberKeepTitle = "番号を押すと採用";
    static constexpr const char* kNumberKeepHelp =
        "未判定の写真：ONなら番号1回目で採用、OFFなら不採用。判定済みは押すたび採否を切り替え。設定は次回も保持します";
    static constexpr const char* kNumberKeepIdentifier = "workspace.inspectionNumberMeansKeep";
    static constexpr const char* kDisplayButton = "写真表示";
    static constexpr const char* kDisplaySymbol = "slider.horizontal.3";
    static constexpr const char* kToolsTitle = "ツール";
    static constexpr const char* kToolsSymbol = "ellipsis.circle";
    static constexpr const char* kToolsHelp = "顔・AI、写真一覧、Lightroom連携、保存・設定";

    bool singleShotReview = false;              // which segment is selected
    std::optional<bool> numberMeansKeep;        // the toggle, only in the single-shot check
    bool adjustmentsOpen = false;
    bool appearanceOpen = false;
    std::vector<MenuItem> tools;
    friend bool operator==(const SimpleHeaderContent&, const SimpleHeaderContent&) = default;
};

class SimpleWorkspaceHeaderModel {
public:
    // `store` and `context` must outlive the model. The pop-overs start closed.
    SimpleWorkspaceHeaderModel(const SimpleWorkspaceHeaderSlices& store, SimpleWorkspaceContext& context)
        : store_(store), context_(context) {}

    SimpleHeaderContent content() const;

    // The picker: the store decides whether the way really changes.
    void chooseReviewWay(bool singleShot);
    void setNumberMeansKeep(bool on);
    void toggleAdjustments() { adjustments_ = !adjustments_; }
    void closeAdjustments() { adjustments_ = false; }
    void closeAppearance() { appearance_ = false; }
    // Runs the tools menu item `id` when it is present and enabled.
    void activate(const std::string& id);

private:
    SimpleWorkspaceHeaderSlices store_;
    SimpleWorkspaceContext& context_;
    bool adjustments_ = false;
    bool appearance_ = false;
};

}  // namespace selvarin
