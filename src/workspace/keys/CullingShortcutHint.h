// The keys the user gave a culling decision, as menus and hints show them:
// upper case, joined with " / ", or "未設定" when none is given. Read from the
// user preference "Selvarin.cullingShortcuts" (the default keys when it is
// missing or does not decode). Main thread only.
#pragma once

#include "model/CullingShortcutConfiguration.h"
#include "platform/PreferenceStore.h"

#include <string>

namespace selvarin {

std::string cullingShortcutHint(const CullingShortcutConfiguration& configuration, CullingShortcutAction action);
CullingShortcutConfiguration storedCullingShortcuts(const platform::PreferenceStore* defaults);

}  // namespace selvarin
