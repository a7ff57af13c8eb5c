/*
 * Holds the workspace side of the store: focus mode, the open panels, selecting all visible
 * photos, and the shortcut keys with their stored preferences. Shortcut changes take effect in
 * memory first and are then written to the preferences if a store for them exists, so a failed
 * write does not undo them. Typed key text is validated before anything changes, whether it
 * arrives directly or through a draft.
 */
#include "store/AppStore.h"

#include "model/TextCase.h"
#include "platform/JsonTree.h"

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
    // Reached only by a value outside the listed cases, which gets an empty label.
    return {};
}

}  // namespace

void AppStore::loadWorkspacePreferences() {
    const auto& defaults = environment_.persistence.defaults;
    // Without a preference store the shortcuts keep the values they already have.
    if (!defaults) return;
    std::optional<std::string> bytes;
    // A missing value stays an empty optional, so the parser can tell it from stored data.
    if (const auto data = defaults->dataValue(CullingShortcutConfiguration::kPreferenceKey))
        bytes = std::string(data->begin(), data->end());
    workspace_.cullingShortcuts = CullingShortcutConfiguration::fromPreference(bytes);
    const std::optional<std::string> focus = defaults->stringValue(kFocusModeShortcutPreferenceKey);
    // The view borrows the text held by the local optional, which outlives the call.
    workspace_.focusShortcut =
        focusModeShortcutFromPreference(focus ? std::optional<std::string_view>(*focus) : std::nullopt);
}

void AppStore::setFocusMode(bool on) { assign(workspace_.focusMode, on, StoreChange::workspace); }

void AppStore::toggleFocusMode() {
    // The guard sits in the toggle only; setFocusMode applies its value without these checks.
    if (!project_ || review_.showingFinishCheck) return;
    setFocusMode(!workspace_.focusMode);
}

void AppStore::selectAllVisibleForDecision() {
    std::vector<platform::Uuid> ids;
    for (const auto& slot : presentation_.presentation.slots) ids.push_back(slot.assetID);
    // Singleton review and an empty page leave the selection unchanged; the empty check also
    // protects the use of the first ID below.
    if (workflow().singletonReview || ids.empty()) return;
    setDisplayRotationSelection(std::set<platform::Uuid>(ids.begin(), ids.end()));
    // The IDs were gathered in slot order, so the anchor is the photo in the first slot.
    setDisplayRotationSelectionAnchor(ids.front());
    setActivity("表示中の" + std::to_string(ids.size()) + "枚を選択しました。Ctrl+クリックで個別に外せます");
}

void AppStore::selectAllInspectionShots() { inspection_.selectAllInspectionShots(); }

void AppStore::setShowingHelpCenter(bool on) { assign(workspace_.showingHelpCenter, on, StoreChange::workspace); }
void AppStore::setHelpInitialTopic(HelpTopic topic) {
    assign(workspace_.helpInitialTopic, topic, StoreChange::workspace);
}
void AppStore::setShowingSettings(bool on) { assign(workspace_.showingSettings, on, StoreChange::workspace); }
void AppStore::setShowingLightroomSettings(bool on) {
    assign(workspace_.showingLightroomSettings, on, StoreChange::workspace);
}
void AppStore::setShowingSaveHealth(bool on) { assign(workspace_.showingSaveHealth, on, StoreChange::workspace); }
void AppStore::setShowingReviewGuide(bool on) { assign(workspace_.showingReviewGuide, on, StoreChange::workspace); }

// --- The culling shortcut keys ------------------------------------------------------

void AppStore::setFocusShortcut(FocusModeShortcut shortcut) {
    assign(workspace_.focusShortcut, shortcut, StoreChange::workspace);
    if (const auto& defaults = environment_.persistence.defaults) {
        try {
            defaults->setValue(kFocusModeShortcutPreferenceKey,
                               platform::PreferenceValue(std::string(rawValue(shortcut))));
        } catch (const std::exception&) {
            // A short ASCII text is always storable; the shortcut holds in memory regardless.
        }
    }
}

// Keys are joined in their stored order and shown in capitals: the keys p and x give "P / X". An
// action without keys gets the unassigned text instead.
std::string AppStore::cullingShortcutHint(CullingShortcutAction action) const {
    const std::vector<std::string>& keys = workspace_.cullingShortcuts.keys(action);
    if (keys.empty()) return kUnassigned;
    std::string hint;
    for (const auto& key : keys) {
        if (!hint.empty()) hint += " / ";
        hint += text::uppercased(key);
    }
    return hint;
}

void AppStore::setCullingShortcutText(const std::string& typed, CullingShortcutAction action) {
    const std::optional<std::vector<std::string>> keys = CullingShortcutConfiguration::validatedKeys(typed);
    // Invalid text changes neither the keys in memory nor the stored ones; it only produces the
    // message.
    if (!keys) {
        setActivity(actionLabel(action) + kInvalidKeysSuffix);
        return;
    }
    CullingShortcutConfiguration changed = workspace_.cullingShortcuts;
    // The keys are set on a copy that is then assigned as a whole, so the change passes through
    // the same notification as other workspace state.
    changed.set(*keys, action);
    assign(workspace_.cullingShortcuts, changed, StoreChange::workspace);
    if (const auto& defaults = environment_.persistence.defaults) {
        try {
            const std::string bytes = platform::writeJson(changed.toJson(platform::JsonCoding::platformDefault()),
                                                          platform::JsonWriteOptions{});
            defaults->setValue(CullingShortcutConfiguration::kPreferenceKey,
                               platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
        } catch (const std::exception&) {
            // The stored keys stay as they were; the new ones apply until the application quits.
        }
    }
    // The hint is read after the assignment and therefore names the new keys. This message appears
    // even when storing them failed, since they are already in force.
    setActivity(actionLabel(action) + "キーを " + cullingShortcutHint(action) + " に変更しました");
}

// Returns false only for invalid text, in which case the draft keeps what was typed and gains an
// error. Valid text that matches the current keys still counts as success.
bool AppStore::commitCullingShortcutDraft(CullingShortcutDraft& draft, CullingShortcutAction action) {
    const std::optional<std::vector<std::string>> keys = CullingShortcutConfiguration::validatedKeys(draft.text);
    if (!keys) {
        draft.error = kInvalidDraft;
        return false;
    }
    const std::vector<std::string>& current = workspace_.cullingShortcuts.keys(action);
    // Compared as sets, so order and repeats do not matter: typing "x, p" over stored keys p and x
    // writes nothing and leaves the activity message alone.
    const std::set<std::string> wanted(keys->begin(), keys->end());
    if (wanted != std::set<std::string>(current.begin(), current.end())) {
        std::string joined;
        // The validated keys are joined again, for example as "p,x", because the setter takes text
        // and runs its own validation.
        for (const auto& key : *keys) joined += (joined.empty() ? "" : ",") + key;
        setCullingShortcutText(joined, action);
    }
    // Rebuilt from the keys in force, even when nothing was written, so the draft matches the
    // configuration and not the typed spelling.
    draft = CullingShortcutDraft(workspace_.cullingShortcuts.keys(action));
    return true;
}

}  // namespace selvarin
