#include "workspace/keys/CullingShortcutHint.h"

namespace selvarin {

std::string cullingShortcutHint(const CullingShortcutConfiguration& configuration, CullingShortcutAction action) {
    const auto& keys = configuration.keys(action);
    if (keys.empty()) return "未設定";
    std::string hint;
    for (const auto& key : keys) {
        if (!hint.empty()) hint += " / ";
        for (char c : key) hint += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return hint;
}

CullingShortcutConfiguration storedCullingShortcuts(const platform::PreferenceStore* defaults) {
    if (!defaults) return {};
    if (const auto data = defaults->dataValue(CullingShortcutConfiguration::kPreferenceKey))
        return CullingShortcutConfiguration::fromPreference(std::string(data->begin(), data->end()));
    return CullingShortcutConfiguration::fromPreference(defaults->stringValue(CullingShortcutConfiguration::kPreferenceKey));
}

}  // namespace selvarin
