#include "store/commands/WorkspaceCommands.h"

#include "model/TextCase.h"
#include "platform/JsonTree.h"
#include "platform/PreferenceStore.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

namespace selvarin {

namespace {

constexpr const char* kUnassigned = "未設定";
constexpr const char* kInvalidKeysSuffix = "キーは英字1文字ずつ、カンマや空白で区切ってください";
constexpr const char* kInvalidDraft = "英字1文字ずつ、カンマや空白で区切ってください。元の設定は変更していません。";

std::string actionLabel(CullingShortcutAction action) {
    switch (action) {
    case CullingShortcutAction::pick: return "採用（Pick）";
    case CullingShortcutAction::reject: return "不採用";
    case CullingShortcutAction::hold: return "保留";
    case CullingShortcutAction::unreviewed: return "未判定";
    }
    return {};
}

}  // namespace

void WorkspaceCommands::loadWorkspacePreferences() {
    const auto& defaults = core_.environment().persistence.defaults;
    if (!defaults) return;
    std::optional<std::string> bytes;
    if (const auto data = defaults->dataValue(CullingShortcutConfiguration::kPreferenceKey))
        bytes = std::string(data->begin(), data->end());
    state_.cullingShortcuts = CullingShortcutConfiguration::fromPreference(bytes);
    const std::optional<std::string> focus = defaults->stringValue(kFocusModeShortcutPreferenceKey);
    state_.focusShortcut =
        focusModeShortcutFromPreference(focus ? std::optional<std::string_view>(*focus) : std::nullopt);
}

void WorkspaceCommands::setFocusMode(bool on) { core_.assign(state_.focusMode, on, StoreChange::workspace); }

void WorkspaceCommands::toggleFocusMode() {
    if (!core_.project() || navigation_.state().showingFinishCheck) return;
    setFocusMode(!state_.focusMode);
}

void WorkspaceCommands::selectAllVisibleForDecision() {
    std::vector<platform::Uuid> ids;
    for (const auto& slot : core_.presentation().presentation.slots) ids.push_back(slot.assetID);
    if (core_.workflowInForce().singletonReview || ids.empty()) return;
    display_.setDisplayRotationSelection(std::set<platform::Uuid>(ids.begin(), ids.end()));
    display_.setDisplayRotationSelectionAnchor(ids.front());
    core_.setActivity("表示中の" + std::to_string(ids.size()) + "枚を選択しました。Ctrl+クリックで個別に外せます");
}

void WorkspaceCommands::selectAllInspectionShots() { inspection_.selectAllInspectionShots(); }

void WorkspaceCommands::setShowingHelpCenter(bool on) { core_.assign(state_.showingHelpCenter, on,
                                                                     StoreChange::workspace); }

void WorkspaceCommands::setHelpInitialTopic(HelpTopic topic) {
    core_.assign(state_.helpInitialTopic, topic, StoreChange::workspace);
}

void WorkspaceCommands::setShowingSettings(bool on) { core_.assign(state_.showingSettings, on,
                                                                   StoreChange::workspace); }

void WorkspaceCommands::setShowingLightroomSettings(bool on) {
    core_.assign(state_.showingLightroomSettings, on, StoreChange::workspace);
}

void WorkspaceCommands::setShowingSaveHealth(bool on) { core_.assign(state_.showingSaveHealth, on,
                                                                     StoreChange::workspace); }

void WorkspaceCommands::setShowingReviewGuide(bool on) { core_.assign(state_.showingReviewGuide, on,
                                                                      StoreChange::workspace); }

void WorkspaceCommands::setFocusShortcut(FocusModeShortcut shortcut) {
    core_.assign(state_.focusShortcut, shortcut, StoreChange::workspace);
    if (const auto& defaults = core_.environment().persistence.defaults) {
        try {
            defaults->setValue(kFocusModeShortcutPreferenceKey,
                               platform::PreferenceValue(std::string(rawValue(shortcut))));
        } catch (const std::exception&) {
            // A short ASCII text is always storable; the shortcut holds in memory regardless.
        }
    }
}

std::string WorkspaceCommands::cullingShortcutHint(CullingShortcutAction action) const {
    const std::vector<std::string>& keys = state_.cullingShortcuts.keys(action);
    if (keys.empty()) return kUnassigned;
    std::string hint;
    for (const auto& key : keys) {
        if (!hint.empty()) hint += " / ";
        hint += text::uppercased(key);
    }
    return hint;
}

void WorkspaceCommands::setCullingShortcutText(const std::string& typed, CullingShortcutAction action) {
    const std::optional<std::vector<std::string>> keys = CullingShortcutConfiguration::validatedKeys(typed);
    if (!keys) {
        core_.setActivity(actionLabel(action) + kInvalidKeysSuffix);
        return;
    }
    CullingShortcutConfiguration changed = state_.cullingShortcuts;
    changed.set(*keys, action);
    core_.assign(state_.cullingShortcuts, changed, StoreChange::workspace);
    if (const auto& defaults = core_.environment().persistence.defaults) {
        try {
            const std::string bytes = platform::writeJson(changed.toJson(platform::JsonCoding::platformDefault()),
                                                          platform::JsonWriteOptions{});
            defaults->setValue(CullingShortcutConfiguration::kPreferenceKey,
                               platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
        } catch (const std::exception&) {
            // The stored keys stay as they were; the new ones apply until the application quits.
        }
    }
    core_.setActivity(actionLabel(action) + "キーを " + cullingShortcutHint(action) + " に変更しました");
}

bool WorkspaceCommands::commitCullingShortcutDraft(CullingShortcutDraft& draft, CullingShortcutAction action) {
    const std::optional<std::vector<std::string>> keys = CullingShortcutConfiguration::validatedKeys(draft.text);
    if (!keys) {
        draft.error = kInvalidDraft;
        return false;
    }
    const std::vector<std::string>& current = state_.cullingShortcuts.keys(action);
    const std::set<std::string> wanted(keys->begin(), keys->end());
    if (wanted != std::set<std::string>(current.begin(), current.end())) {
        std::string joined;
        for (const auto& key : *keys) joined += (joined.empty() ? "" : ",") + key;
        setCullingShortcutText(joined, action);
    }
    draft = CullingShortcutDraft(state_.cullingShortcuts.keys(action));
    return true;
}

}  // namespace selvarin
