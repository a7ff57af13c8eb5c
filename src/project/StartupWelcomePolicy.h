// Decides, once in the life of an installation, whether the getting-started
// guide opens by itself at launch. Stateless; the decision lives in the user
// preferences. Main thread only.
#pragma once

#include "platform/PreferenceStore.h"

namespace selvarin {

struct StartupWelcomePolicy {
    static constexpr const char* kWelcomeSeenKey = "Selvarin.welcomeSeen.v2";
    static constexpr const char* kShowOnLaunchKey = "Selvarin.showGettingStartedOnLaunch";

    // Once the welcome is marked seen, false with nothing written. Otherwise
    // marks it seen, turns the launch wish off and flushes, and answers the
    // user's wish (a stored Boolean, else true) when there is no prior work.
    // A flush that fails is not reported: the decision stands for this run.
    static bool consume(platform::PreferenceStore& defaults, bool hasPriorWork);
};

}  // namespace selvarin
