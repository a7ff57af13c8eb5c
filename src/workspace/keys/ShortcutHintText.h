// The key hints of the simple interface's buttons: whether they are on (the
// "Selvarin.inlineShortcutHints.v1" preference, on when absent or not a
// Boolean), the hint a button shows for a key, the title-icon-key label of
// its larger buttons, and the two keys that depend on the mode: the step to
// the next decision and the docked loupe's lock. Pure functions over what
// they are given, main thread for the store readers.
#pragma once

#include "platform/PreferenceStore.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class StoreCore;

namespace ShortcutGuide {
inline constexpr const char* kToggleTitle = "ボタンのキーガイド";
// Whether key hints are on, as stored in `defaults` (none: on).
bool load(const platform::PreferenceStore* defaults);
}  // namespace ShortcutGuide

// The key text a hint draws: none while hints are off or without a key (an empty one included).
std::optional<std::string> shortcutKeyHint(const std::optional<std::string>& key, bool visible);

// A button's label: its title and symbol, with the key hint below them when there is one.
struct GuidedControlLabel {
    std::string title;
    std::string systemImage;
    std::optional<std::string> keyHint;

    GuidedControlLabel(std::string labelTitle, std::string symbol, const std::optional<std::string>& key, bool visible)
        : title(std::move(labelTitle)), systemImage(std::move(symbol)), keyHint(shortcutKeyHint(key, visible)) {}
    friend bool operator==(const GuidedControlLabel&, const GuidedControlLabel&) = default;
};

// The first letter of a culling action's keys in capitals; none without a key.
std::optional<std::string> firstKeyInCapitals(const std::vector<std::string>& keys);

// The key that confirms and moves on: Return in the single-shot check and
// while choose-then-Enter decisions are on; none otherwise.
std::optional<std::string> nextDecisionKeyHint(bool singleShotReview, bool explicitBatchMode);
std::optional<std::string> nextDecisionKeyHint(const StoreCore& core);

// The docked loupe lock's key. Outside the single-shot check always; in it
// only on the loupe of the selected shot (the page's first shot when none is
// selected), never without a docked loupe slot, a page or a shot.
struct DockLockInput {
    bool singleShotReview = false;
    std::optional<platform::Uuid> dockSlotShotID;
    std::optional<std::vector<platform::Uuid>> batchShotIDs;
    std::optional<platform::Uuid> selectedShotID;
};
std::optional<std::string> dockLockKeyHint(const DockLockInput& input);

}  // namespace selvarin
