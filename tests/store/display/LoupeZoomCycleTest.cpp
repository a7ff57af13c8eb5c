/*
 * Tests the list of magnifications the loupe steps through, from pure functions up to a running
 * store. The table-driven parts check how a list is normalized, how the next value is found and
 * how a stored preference is read, with the default standing in for an unacceptable list. The
 * fixture parts check the same rules through DisplaySettings, which holds the cycle in force and
 * writes accepted ones to the preference store. The last test covers LiveLoupeState, whose
 * temporary magnification is stepped from before the stored one.
 */
#include "store/display/LoupeZoomCycle.h"

#include "platform/InMemoryPreferenceStore.h"
#include "platform/PreferenceStore.h"
#include "store/display/DisplaySettings.h"
#include "workspace/loupe/LoupeStoreFixture.h"

#include <cmath>
#include <ostream>

namespace selvarin {
namespace {

using Values = std::vector<double>;

// One list given to normalized. An expected nullopt means the list is refused as a whole, not
// trimmed to its usable values.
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

// Two distinct presets are the least accepted, so {1, 1} shrinks to one value and is refused. The
// upper limit counts the values as given: seven entries with six distinct ones fail, although the
// same six alone pass. The case names become part of the test names, so they must be unique and
// alphanumeric.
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

const Values kDefault{0.25, 1, 2, 4};
// The step goes to the next larger value, so 3 gives 4, and wraps to the smallest when there is
// none, so 5 gives 0.25. The comparison has a tolerance: 0.99995 counts as 1 and gives 2, where a
// strict one would give 1 and hardly change the picture.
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
    if (GetParam().stored) defaults.setValue(LoupeZoomCycle::kPreferenceKey, *GetParam().stored);
    EXPECT_EQ(LoupeZoomCycle::load(defaults), GetParam().expected);
}

using Array = platform::PreferenceValue::Array;
// One bad element drops the whole stored array, as the text "2" beside 1.0 shows; the good values
// are not kept. Whole numbers are read as magnifications too.
INSTANTIATE_TEST_SUITE_P(
    Cases, Load,
    ::testing::Values(LoadCase{"nothingStored", std::nullopt, kDefault},
                      LoadCase{"aValidCycle", platform::PreferenceValue(Array{0.5, 2.0}), Values{0.5, 2}},
                      LoadCase{"wholeNumbers", platform::PreferenceValue(Array{1, 4}), Values{1, 4}},
                      LoadCase{"notAnArray", platform::PreferenceValue(2.0), kDefault},
                      LoadCase{"textInside", platform::PreferenceValue(Array{1.0, "2"}), kDefault},
                      LoadCase{"notPresets", platform::PreferenceValue(Array{1.0, 3.0}), kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

// The display settings' cycle in force: what it takes, where it is kept and the Space key's step.
class ZoomCycleInForce : public testing::LoupeStoreFixture {
protected:
    DisplaySettings& display() { return rig.store.display(); }
    std::optional<platform::PreferenceValue> stored() const {
        return rig.persistence.defaults->value(LoupeZoomCycle::kPreferenceKey);
    }
};

// {1} has too few values and {1, 3} holds one that is no preset, so both leave the state and the
// preference at the last accepted list, which is kept sorted and not in the order given.
TEST_F(ZoomCycleInForce, AnAcceptedCycleIsStoredAndARefusedOneChangesNothing) {
    EXPECT_EQ(display().state().loupeZoomCycle, kDefault);
    display().setLoupeZoomCycle({4, 0.5, 1, 2, 0.25});
    EXPECT_EQ(display().state().loupeZoomCycle, (Values{0.25, 0.5, 1, 2, 4}));
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), platform::PreferenceValue(Array{0.25, 0.5, 1.0, 2.0, 4.0}));
    display().setLoupeZoomCycle({1});
    display().setLoupeZoomCycle({1, 3});
    EXPECT_EQ(display().state().loupeZoomCycle, (Values{0.25, 0.5, 1, 2, 4}));
    EXPECT_EQ(*stored(), platform::PreferenceValue(Array{0.25, 0.5, 1.0, 2.0, 4.0}));
}

TEST_F(ZoomCycleInForce, SpaceStepsFromTheLiveMagnificationDuringADrag) {
    display().cycleLoupeMagnification();
    EXPECT_EQ(storedMagnification(), 2.0);
    // From the live 0.5 the next value is 1; from the stored 2 it would have been 4. The step
    // stores its result and clears the live value, so the stored one counts again.
    live.setMagnification(0.5);
    display().cycleLoupeMagnification();
    EXPECT_EQ(storedMagnification(), 1.0);
    EXPECT_FALSE(live.magnification()) << "the live value ends";
}

TEST_F(ZoomCycleInForce, SpaceFollowsTheCycleInForce) {
    // The starting magnification lies between these two values, so the first step goes up to 4 and
    // the second wraps to 0.1.
    display().setLoupeZoomCycle({0.1, 4});
    display().cycleLoupeMagnification();
    EXPECT_EQ(storedMagnification(), 4.0);
    display().cycleLoupeMagnification();
    EXPECT_EQ(storedMagnification(), 0.1);
}

// Without a project there are no project settings to take the step, so the live value must stay as
// well instead of being cleared.
TEST(ZoomCycleWithoutProject, SpaceChangesNothing) {
    testing::StoreRig rig;
    LiveLoupeState& live = rig.store.loupe().liveLoupe();
    live.setMagnification(2.0);
    rig.store.display().cycleLoupeMagnification();
    EXPECT_EQ(live.magnification(), 2.0);
}

// The cycle this computer keeps is the one in force once the store is made.
class ZoomCycleAtStart : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ZoomCycleAtStart, TheStoreTakesTheStoredCycleElseTheDefault) {
    // The store takes the cycle while it is being made, so the preference is filled first and
    // handed in through the environment; setting it afterwards would not test the start.
    auto defaults = std::make_shared<platform::InMemoryPreferenceStore>();
    if (GetParam().stored) defaults->setValue(LoupeZoomCycle::kPreferenceKey, *GetParam().stored);
    testing::StoreRig rig{8ULL << 30, [&](AppStore::Environment& environment) {
                              environment.persistence.defaults = defaults;
                          }};
    EXPECT_EQ(rig.store.display().state().loupeZoomCycle, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoomCycleAtStart,
                         ::testing::Values(LoadCase{"nothingStored", std::nullopt, kDefault},
                                           LoadCase{"aValidCycle", platform::PreferenceValue(Array{0.5, 2.0}),
                                                    Values{0.5, 2}},
                                           LoadCase{"notPresets", platform::PreferenceValue(Array{1.0, 3.0}),
                                                    kDefault}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LiveLoupeStateTest, OnlyRealChangesAreTold) {
    LiveLoupeState live;
    int told = 0;
    live.subscribe([&told](const LiveLoupeState&) { ++told; });
    EXPECT_TRUE(live.setMagnification(1.0));
    EXPECT_FALSE(live.setMagnification(1.0));
    EXPECT_FALSE(live.setExposure(std::nullopt));
    // A new zoom owner tells nobody, so the count stays at the one from the first magnification.
    // Clearing the magnification and setting two different points add three more, which makes 4.
    live.setZoomOwner(platform::Uuid::random());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(live.setMagnification(std::nullopt));
    EXPECT_TRUE(live.setPoint(NormalizedPoint{0.1, 0.2}));
    EXPECT_TRUE(live.setPoint(NormalizedPoint{0.1, 0.3}));
    EXPECT_EQ(told, 4);
}

}  // namespace
}  // namespace selvarin
