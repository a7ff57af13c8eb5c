#include "workspace/keys/ShortcutHintText.h"

#include "store/core/StoreCore.h"
#include "workspace/shell/ShellSession.h"

#include <cctype>

namespace selvarin {

bool ShortcutGuide::load(const platform::PreferenceStore* defaults) {
    if (!defaults) return true;
    // Anything but a stored Boolean leaves the hints on.
    return defaults->boolValue(kInlineShortcutHintsPreferenceKey).value_or(true);
}

std::optional<std::string> shortcutKeyHint(const std::optional<std::string>& key, bool visible) {
    if (!visible || !key || key->empty()) return std::nullopt;
    return key;
}

std::optional<std::string> firstKeyInCapitals(const std::vector<std::string>& keys) {
    if (keys.empty() || keys.front().empty()) return std::nullopt;
    std::string key = keys.front();
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::optional<std::string> nextDecisionKeyHint(bool singleShotReview, bool explicitBatchMode) {
    if (singleShotReview || explicitBatchMode) return std::string("↵");
    return std::nullopt;
}

std::optional<std::string> nextDecisionKeyHint(const StoreCore& core) {
    return nextDecisionKeyHint(core.workflowInForce().singletonReview, core.view().viewExplicitBatchMode);
}

std::optional<std::string> dockLockKeyHint(const DockLockInput& input) {
    static const std::string kKey = "Shift+Space";
    if (!input.singleShotReview) return kKey;
    if (!input.dockSlotShotID || !input.batchShotIDs) return std::nullopt;
    std::optional<platform::Uuid> selected = input.selectedShotID;
    if (!selected && !input.batchShotIDs->empty()) selected = input.batchShotIDs->front();
    if (selected && *selected == *input.dockSlotShotID) return kKey;
    return std::nullopt;
}

}  // namespace selvarin
