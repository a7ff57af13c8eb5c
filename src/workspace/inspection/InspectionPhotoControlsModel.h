// The inspection page's two small controls as plain values: the keep and
// reject pair under each photo of the page (with hold and back-to-unreviewed
// in its menu), which saves that one shot's decision at once, and the page's
// progress line with the jump to the next kept shot still waiting for its
// check at original size. Both hold no state: they are derived from the store
// on every call and each press calls one inspection operation. Used by the
// tiles of both interfaces and by the simple interface's selection bar.
// Main thread only.
#pragma once

#include "model/ReviewState.h"
#include "platform/Uuid.h"

#include <array>
#include <string>

namespace selvarin {

class InspectionReview;
class StoreCore;

// A fixed sRGB colour, not one of the palette's.
struct InspectionControlColour {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const InspectionControlColour&, const InspectionControlColour&) = default;
};

struct InspectionDecisionButton {
    ReviewState decision = ReviewState::keep;
    std::string title;       // "採用", "不採用"
    std::string symbol;      // filled when chosen
    std::string identifier;  // "inspection.photo.keep." or ".reject." + the shot's ID
    InspectionControlColour colour;
    bool chosen = false;
    double fillOpacity = 0.06;     // 0.22 when chosen
    double outlineOpacity = 0.25;  // 0.85 when chosen
    friend bool operator==(const InspectionDecisionButton&, const InspectionDecisionButton&) = default;
};

struct InspectionPhotoDecisionButtons {
    static constexpr const char* kHelp =
        "この写真だけ採否を保存します。Ctrl+Zで取消。Enterの処理は下の「次へ」ボタンに表示します";
    static constexpr const char* kHold = "保留にする";
    static constexpr const char* kUnreviewed = "未確認に戻す";
    static constexpr InspectionControlColour kBackground{39, 40, 42};
    static constexpr int kMinimumButtonHeight = 26;

    platform::Uuid shotID;
    std::array<InspectionDecisionButton, 2> buttons;  // keep, then reject

    // The pair for `shotID`: a button is chosen when the review catalog's
    // effective state of the shot is its decision.
    static InspectionPhotoDecisionButtons of(const StoreCore& core, const platform::Uuid& shotID);
    // A button or a menu item: saves `state` for the shot alone as its own step.
    static void press(InspectionReview& inspection, const platform::Uuid& shotID, ReviewState state);
    friend bool operator==(const InspectionPhotoDecisionButtons&, const InspectionPhotoDecisionButtons&) = default;
};

struct InspectionProgressControl {
    static constexpr const char* kNextOriginalCheck = "未確認の採用を拡大";
    static constexpr const char* kNextOriginalCheckHelp =
        "採用した写真のうち、まだ原寸表示できていない写真へ移動します。採否は変えません";
    static constexpr const char* kNextOriginalCheckIdentifier = "inspection.nextOriginalCheck";
    static constexpr int kGuidanceLines = 2;

    std::string guidance;
    bool showsNextOriginalCheck = false;  // while a kept shot waits for its original-size check

    static InspectionProgressControl of(const InspectionReview& inspection);
    // The jump button.
    static void nextOriginalCheck(InspectionReview& inspection);
    friend bool operator==(const InspectionProgressControl&, const InspectionProgressControl&) = default;
};

}  // namespace selvarin
