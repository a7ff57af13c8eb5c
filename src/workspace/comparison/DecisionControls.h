// What the decision mode picker and the keep and reject buttons under a photo
// show, read from the store: texts, symbols, help and accessibility texts,
// and the store operation each choice calls. The views draw these and hold no
// state of their own. Main thread only.
#pragma once

#include "model/ReviewState.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class StagedDecisions;
class StoreCore;

struct DecisionModePickerModel {
    static constexpr const char* kAccessibilityIdentifier = "workspace.decisionMode";
    static constexpr int kWidth = 222;
    static constexpr const char* kCaption = "採用操作";
    static constexpr const char* kHintKey = "Ctrl+Shift+B";
    static constexpr const char* kHintText = "で切替";
    static constexpr const char* kInstantOption = "番号で即決";
    static constexpr const char* kExplicitOption = "選んでEnter";

    bool showsHint = false;    // the key chip and "で切替" beside the caption
    bool explicitMode = false;  // the option selected: "選んでEnter" when true
    bool enabled = false;
    std::string help;

    // `showsShortcutHints`: the user's key-hint preference.
    static DecisionModePickerModel of(const StoreCore& core, const StagedDecisions& staged,
                                      bool showsShortcutHints);
    // The user chose an option: the store switches (or refuses and keeps its mode).
    static void choose(StagedDecisions& staged, bool explicitMode);
};

struct PhotoDecisionButtonModel {
    ReviewState decision = ReviewState::keep;  // keep or reject
    bool chosen = false;                        // staged for the photo now
    std::string title;                          // "採用" or "不採用"
    std::string symbol;                         // "checkmark", "xmark" or their ".circle.fill" forms
    bool bold = false;
    std::string help;
    std::string accessibilityLabel;
    std::string accessibilityIdentifier;  // "photo.<ID>.keep" or "photo.<ID>.reject"
    friend bool operator==(const PhotoDecisionButtonModel&, const PhotoDecisionButtonModel&) = default;
};

struct PhotoDecisionButtonsModel {
    std::vector<PhotoDecisionButtonModel> buttons;  // keep, then reject
    // "変更前：" and the saved decision's word while a decision is staged.
    std::optional<std::string> savedNote;
    friend bool operator==(const PhotoDecisionButtonsModel&, const PhotoDecisionButtonsModel&) = default;

    static PhotoDecisionButtonsModel of(const StagedDecisions& staged, const platform::Uuid& assetID);
    // A button press: stages the decision for the photo, or unstages it when it is the staged one.
    static void press(StagedDecisions& staged, const platform::Uuid& assetID, ReviewState decision);
};

}  // namespace selvarin
