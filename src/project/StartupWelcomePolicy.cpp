#include "project/StartupWelcomePolicy.h"

namespace selvarin {

bool StartupWelcomePolicy::consume(platform::PreferenceStore& defaults, bool hasPriorWork) {
    if (defaults.boolValue(kWelcomeSeenKey).value_or(false)) return false;
    const bool wish = defaults.boolValue(kShowOnLaunchKey).value_or(true);
    defaults.setValue(kWelcomeSeenKey, platform::PreferenceValue(true));
    defaults.setValue(kShowOnLaunchKey, platform::PreferenceValue(false));
    try {
        defaults.flush();
    } catch (const platform::PreferencesError&) {
        // The values are held in memory and written with the next flush; the
        // guide's decision does not depend on this one landing now.
    }
    return wish && !hasPriorWork;
}

}  // namespace selvarin
