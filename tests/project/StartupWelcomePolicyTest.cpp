/*
 * Checks that the launch welcome is decided once and that the decision stays in the preference
 * store. Each parameter row seeds a fresh in-memory store, calls consume, reads back the two flags
 * it leaves behind, then calls consume again on that same store. A separate test starts with the
 * seen flag already set and looks at what consume leaves untouched.
 */
#include "project/StartupWelcomePolicy.h"

#include "platform/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

struct WelcomeCase {
    std::string name;
    friend void PrintTo(const WelcomeCase& c, std::ostream* os) { *os << c.name; }
    std::optional<platform::PreferenceValue> showOnLaunch;
    bool priorWork;
    bool shows;
};

class WelcomePolicy : public ::testing::TestWithParam<WelcomeCase> {};

TEST_P(WelcomePolicy, decidesOnceAndMarksTheDecisionTaken) {
    const auto& c = GetParam();
    platform::InMemoryPreferenceStore defaults;
    // An absent key is a different input from a stored false: without prior work the absent key
    // shows the guide, while false keeps it away.
    if (c.showOnLaunch) defaults.setValue(StartupWelcomePolicy::kShowOnLaunchKey, *c.showOnLaunch);
    EXPECT_EQ(StartupWelcomePolicy::consume(defaults, c.priorWork), c.shows);
    EXPECT_EQ(defaults.boolValue(StartupWelcomePolicy::kWelcomeSeenKey), true);
    EXPECT_EQ(defaults.boolValue(StartupWelcomePolicy::kShowOnLaunchKey), false);
    // Every later launch: no guide.
    EXPECT_FALSE(StartupWelcomePolicy::consume(defaults, false));
}

INSTANTIATE_TEST_SUITE_P(
    StartupWelcomePolicy, WelcomePolicy,
    ::testing::Values(WelcomeCase{"freshInstallation", std::nullopt, false, true},
                      WelcomeCase{"freshWithRecentProjects", std::nullopt, true, false},
                      WelcomeCase{"launchWishOff", platform::PreferenceValue(false), false, false},
                      WelcomeCase{"launchWishOn", platform::PreferenceValue(true), false, true},
                      WelcomeCase{"launchWishNotABoolean", platform::PreferenceValue(std::string("yes")), false, true}),
    [](const ::testing::TestParamInfo<WelcomeCase>& info) { return info.param.name; });

TEST(StartupWelcomePolicy, writesNothingOnceTheWelcomeWasSeen) {
    platform::InMemoryPreferenceStore defaults;
    defaults.setValue(StartupWelcomePolicy::kWelcomeSeenKey, platform::PreferenceValue(true));
    defaults.setValue(StartupWelcomePolicy::kShowOnLaunchKey, platform::PreferenceValue(true));
    EXPECT_FALSE(StartupWelcomePolicy::consume(defaults, false));
    // The first decision turns this key to false, so finding it still true shows that a consume
    // after the welcome was seen does not write it again.
    EXPECT_EQ(defaults.boolValue(StartupWelcomePolicy::kShowOnLaunchKey), true);
}

}  // namespace
}  // namespace selvarin
