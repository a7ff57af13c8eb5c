/*
 * Checks the zoom cycle as plain values, then as a stored setting, then the live state that
 * overrides it. A list is normalized to sorted, distinct presets or refused whole; stepping and
 * loading fall back to the default cycle when their list is refused. The setting writes accepted
 * cycles to a preference store and steps the loupe's magnification from the live value if there is
 * one, else from the stored one. The last test covers which live changes are told to subscribers.
 */
#include "workspace/loupe/LoupeZoomCycle.h"

#include "platform/InMemoryPreferenceStore.h"
#include "workspace/loupe/LoupeStoreFixture.h"

#include <cmath>
#include <ostream>

namespace selvarin {
namespace {

using Values = std::vector<double>;

struct NormalizeCase {
    const char* name;
    friend void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.name; }
    Values values;
    std::optional<Values> expected;
};

class Normalized : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalized, KeepsDistinctPresetsInOrder) {
    EXPECT_EQ(LoupeZoomCycle::normalized(GetParam().values), GetParam().expected);
}

// At least two values must remain once duplicates are gone, so {1, 1} fails like {1}. The length
// is also limited before that: seven entries are refused although they hold just the six presets.
// One value that is not a preset, NaN included, refuses the list; it is not skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalized,
    ::testing::Values(NormalizeCase{"sortedWithoutDuplicates", {2, 0.25, 2, 1}, Values{0.25, 1, 2}},
                      NormalizeCase{"oneValue", {1}, std::nullopt},
                      NormalizeCase{"oneValueTwice", {1, 1}, std::nullopt},
                      NormalizeCase{"notAPreset", {0.3, 1}, std::nullopt},
                      NormalizeCase{"sevenValuesSixDistinct", {0.1, 0.25, 0.5, 1, 2, 4, 4}, std::nullopt},
                      NormalizeCase{"allSix", {4, 2, 1, 0.5, 0.25, 0.1}, Values{0.1, 0.25, 0.5, 1, 2, 4}},
                      NormalizeCase{"nan", {NAN, 1}, std::nullopt}, NormalizeCase{"empty", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct NextCase {
    const char* name;
    friend void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }
    double current;
    Values cycle;
    double expected;
};

class Next : public ::testing::TestWithParam<NextCase> {};

TEST_P(Next, StepsPastTheCurrentValueAndWraps) {
    EXPECT_EQ(LoupeZoomCycle::next(GetParam().current, GetParam().cycle), GetParam().expected);
}

// Written out here instead of taken from LoupeZoomCycle, so a change to the default there makes
// these cases fail.
const Values kDefault{0.25, 1, 2, 4};
// The step goes to the first value clearly above the current one, else back to the smallest: 3
// gives 4, while 4 and 5 give 0.25. The comparison has a small tolerance: 0.99995 counts as 1 and
// goes to 2, where an exact comparison would stop at 1. The cycle {0.3} is invalid, so 1 steps
// through the default to 2.
INSTANTIATE_TEST_SUITE_P(Cases, Next,
                         ::testing::Values(NextCase{"fromOne", 1, kDefault, 2}, NextCase{"fromFourWraps", 4, kDefault, 0.25},
                                           NextCase{"fromBelowTheCycle", 0.1, kDefault, 0.25},
                                           NextCase{"fromBetween", 3, kDefault, 4},
                                           NextCase{"fromAbove", 5, kDefault, 0.25},
                                           NextCase{"justBelowAValueCountsAsIt", 0.99995, kDefault, 2},
                                           NextCase{"anInvalidCycleUsesTheDefault", 1, Values{0.3}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoadCase {
    const char* name;
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
    std::optional<platform::PreferenceValue> stored;
    Values expected;
};

class Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Load, TakesAnAcceptableStoredCycleElseTheDefault) {
    platform::InMemoryPreferenceStore defaults;
    // With no stored value the key is left unset, which is a different case from a value of the
    // wrong type.
    if (GetParam().stored) defaults.setValue(LoupeZoomCycle::kPreferenceKey, *GetParam().stored);
    EXPECT_EQ(LoupeZoomCycle::load(defaults), GetParam().expected);
}

using Array = platform::PreferenceValue::Array;
// Whole numbers are read like fractional ones. A text element or a number that is not a preset
// rejects the entire array: {1, 3} gives the default, not {1}.
INSTANTIATE_TEST_SUITE_P(
    Cases, Load,
    ::testing::Values(LoadCase{"nothingStored", std::nullopt, kDefault},
                      LoadCase{"aValidCycle", platform::PreferenceValue(Array{0.5, 2.0}), Values{0.5, 2}},
                      LoadCase{"wholeNumbers", platform::PreferenceValue(Array{1, 4}), Values{1, 4}},
                      LoadCase{"notAnArray", platform::PreferenceValue(2.0), kDefault},
                      LoadCase{"textInside", platform::PreferenceValue(Array{1.0, "2"}), kDefault},
                      LoadCase{"notPresets", platform::PreferenceValue(Array{1.0, 3.0}), kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

class ZoomCycleSetting : public testing::LoupeStoreFixture {
protected:
    platform::InMemoryPreferenceStore defaults;
    // Takes the preference store by reference to a member declared above it, so that store has to
    // stay first.
    LoupeZoomCycleSetting setting{defaults, rig.store.core(), live, controls};
};

TEST_F(ZoomCycleSetting, AnAcceptedCycleIsStoredAndARefusedOneChangesNothing) {
    EXPECT_EQ(setting.sequence(), "25 → 100 → 200 → 400%");
    setting.setToggle(0.5, true);
    EXPECT_EQ(setting.zoomCycle(), (Values{0.25, 0.5, 1, 2, 4}));
    const auto stored = defaults.value(LoupeZoomCycle::kPreferenceKey);
    ASSERT_TRUE(stored);
    // Read back from the store itself, so a cycle kept only in memory would not pass.
    EXPECT_EQ(*stored, platform::PreferenceValue(Array{0.25, 0.5, 1.0, 2.0, 4.0}));
    setting.setZoomCycle({1});
    EXPECT_EQ(setting.zoomCycle(), (Values{0.25, 0.5, 1, 2, 4}));
}

TEST_F(ZoomCycleSetting, ATwoValueCycleCannotLoseAValue) {
    setting.setZoomCycle({1, 4});
    for (const auto& toggle : setting.toggles()) {
        const bool member = toggle.value == 1 || toggle.value == 4;
        EXPECT_EQ(toggle.on, member) << toggle.title;
        EXPECT_EQ(toggle.enabled, !member) << toggle.title;
    }
    EXPECT_EQ(setting.toggles().front().title, "10%");
}

TEST_F(ZoomCycleSetting, SpaceStepsFromTheLiveMagnificationDuringADrag) {
    // No live value exists yet, so the step starts from the stored magnification and lands on 2.
    setting.cycleLoupeMagnification();
    EXPECT_EQ(storedMagnification(), 2.0);
    live.setMagnification(0.5);
    // From the live 0.5 the next value is 1; a step from the stored 2 would have given 4.
    setting.cycleLoupeMagnification();
    EXPECT_EQ(storedMagnification(), 1.0);
    EXPECT_FALSE(live.magnification()) << "the live value ends";
}

TEST(ZoomCycleWithoutProject, SpaceChangesNothing) {
    testing::StoreRig rig;
    LiveLoupeState& live = rig.store.loupe().liveLoupe();
    StoreLoupeDisplayControls controls{rig.store.display(), rig.store.loupe(), live};
    platform::InMemoryPreferenceStore defaults;
    LoupeZoomCycleSetting setting{defaults, rig.store.core(), live, controls};
    live.setMagnification(2.0);
    setting.cycleLoupeMagnification();
    // With no project open the step does not even end the live value, unlike the successful step
    // above.
    EXPECT_EQ(live.magnification(), 2.0);
}

TEST(LiveLoupeStateTest, OnlyRealChangesAreTold) {
    LiveLoupeState live;
    int told = 0;
    live.subscribe([&told](const LiveLoupeState&) { ++told; });
    EXPECT_TRUE(live.setMagnification(1.0));
    EXPECT_FALSE(live.setMagnification(1.0));
    // No exposure was set before, so clearing it changes nothing.
    EXPECT_FALSE(live.setExposure(std::nullopt));
    // The owner is changed without telling anyone: the count stays at 1, from the first
    // magnification.
    live.setZoomOwner(platform::Uuid::random());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(live.setMagnification(std::nullopt));
    EXPECT_TRUE(live.setPoint(NormalizedPoint{0.1, 0.2}));
    EXPECT_TRUE(live.setPoint(NormalizedPoint{0.1, 0.3}));
    // Three more since then: the magnification cleared, the first point, and a second point that
    // differs only in one coordinate.
    EXPECT_EQ(told, 4);
}

}  // namespace
}  // namespace selvarin
