/*
 * Fixes how stored preferences become a theme and an appearance mode, and which raw strings,
 * labels and colours belong to them. The parameterized suite fills an in-memory preference store
 * from each case, then compares what loadTheme and loadAppearance return with the expected pair.
 * The remaining tests call the lookup functions directly, without a store.
 */
#include "model/SelvarinTheme.h"

#include "platform/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

// An empty brightness or palette means that the key is not stored at all, which is a different
// case from a stored string that matches no choice, such as "Dark". The cases below fill the
// fields by position, so their order here matters.
struct AppearanceLoadCase {
    std::string name;
    friend void PrintTo(const AppearanceLoadCase& c, std::ostream* os) { *os << c.name; }
    std::optional<std::string> brightness;
    std::optional<std::string> palette;
    std::optional<SelvarinTheme> given;
    SelvarinTheme theme;
    SelvarinAppearance mode;
};

class AppearanceLoad : public ::testing::TestWithParam<AppearanceLoadCase> {};

TEST_P(AppearanceLoad, readsTheStoredChoicesAndDerivesAMissingMode) {
    const auto& c = GetParam();
    platform::InMemoryPreferenceStore defaults;
    // The key is set only when the case has a value, so the absent cases meet a store that really
    // lacks it.
    if (c.brightness) defaults.setValue(kBrightnessPreferenceKey, platform::PreferenceValue(*c.brightness));
    if (c.palette) defaults.setValue(kPalettePreferenceKey, platform::PreferenceValue(*c.palette));
    EXPECT_EQ(loadTheme(defaults), c.theme);
    // The given theme goes to loadAppearance alone. That is why a case can expect the apricot
    // theme together with the dark mode: the given night decides the mode but not the theme.
    EXPECT_EQ(loadAppearance(defaults, c.given), c.mode);
    // Loading writes nothing back.
    EXPECT_EQ(defaults.stringValue(kBrightnessPreferenceKey), c.brightness);
}

// The mode is settled in steps. A recognised stored brightness wins, so "system" with "night"
// stays system. Otherwise a recognised stored palette decides: night gives dark, rose and sage
// give light. Otherwise the given theme decides, and with nothing given the mode is system.
// Unrecognised strings count as absent: "Dark" with "sage" ends as light, and palette "Sage" with
// night given ends as the apricot theme in dark mode.
INSTANTIATE_TEST_SUITE_P(
    SelvarinTheme, AppearanceLoad,
    ::testing::Values(
        AppearanceLoadCase{"freshComputer", std::nullopt, std::nullopt, std::nullopt, SelvarinTheme::apricot,
                           SelvarinAppearance::system},
        AppearanceLoadCase{"onlyNight", std::nullopt, "night", std::nullopt, SelvarinTheme::night,
                           SelvarinAppearance::dark},
        AppearanceLoadCase{"onlyRose", std::nullopt, "rose", std::nullopt, SelvarinTheme::rose,
                           SelvarinAppearance::light},
        AppearanceLoadCase{"wrongCaseBrightnessWithSage", "Dark", "sage", std::nullopt, SelvarinTheme::sage,
                           SelvarinAppearance::light},
        AppearanceLoadCase{"storedModeWins", "system", "night", std::nullopt, SelvarinTheme::night,
                           SelvarinAppearance::system},
        AppearanceLoadCase{"storedDark", "dark", "apricot", std::nullopt, SelvarinTheme::apricot,
                           SelvarinAppearance::dark},
        AppearanceLoadCase{"givenNightWithNothingStored", std::nullopt, std::nullopt, SelvarinTheme::night,
                           SelvarinTheme::apricot, SelvarinAppearance::dark},
        AppearanceLoadCase{"givenApricotWithNothingStored", std::nullopt, std::nullopt, SelvarinTheme::apricot,
                           SelvarinTheme::apricot, SelvarinAppearance::system},
        AppearanceLoadCase{"unknownPaletteGivenNight", std::nullopt, "Sage", SelvarinTheme::night,
                           SelvarinTheme::apricot, SelvarinAppearance::dark},
        AppearanceLoadCase{"storedPaletteBeatsGivenNight", std::nullopt, "rose", SelvarinTheme::night,
                           SelvarinTheme::rose, SelvarinAppearance::light}),
    [](const ::testing::TestParamInfo<AppearanceLoadCase>& info) { return info.param.name; });

// The raw strings are what the preference store holds, so changing one would orphan choices
// already saved. Matching is case-sensitive, and a miss gives nullopt instead of a default;
// falling back is left to the loading functions.
TEST(SelvarinTheme, rawValuesMatchExactlyAndRoundTrip) {
    for (const SelvarinTheme theme : kAllThemes) EXPECT_EQ(themeFromRawValue(rawValue(theme)), theme);
    for (const SelvarinAppearance mode : kAllAppearances) EXPECT_EQ(appearanceFromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(themeFromRawValue("Apricot"), std::nullopt);
    EXPECT_EQ(appearanceFromRawValue("Dark"), std::nullopt);
    EXPECT_EQ(appearanceLabel(SelvarinAppearance::system), "コンピュータに合わせる");
    EXPECT_EQ(displayName(SelvarinTheme::night), "ナイト（従来）");
    EXPECT_EQ(themeDescription(SelvarinTheme::night), themeDescription(SelvarinTheme::sage));
    // These tests name four themes, so a list of three choices cannot offer them all.
    EXPECT_EQ(kPaletteChoices.size(), 3u);
}

// The last argument picks the dark value when true and the light one when false: the accent of
// night is 0x386453 in light drawing and 0xA8CBBB in dark.
TEST(SelvarinTheme, theTableGivesEachRoleItsLightAndDarkValue) {
    EXPECT_EQ(themeHex(SelvarinTheme::night, SelvarinColorRole::accent, false), 0x386453u);
    EXPECT_EQ(themeHex(SelvarinTheme::night, SelvarinColorRole::accent, true), 0xA8CBBBu);
    // In dark drawing sage has an accent of its own, 0xACCEB8 against night's 0xA8CBBB, although
    // the loop below requires the two to agree in light drawing.
    EXPECT_EQ(themeHex(SelvarinTheme::sage, SelvarinColorRole::accent, true), 0xACCEB8u);
    EXPECT_EQ(themeHex(SelvarinTheme::apricot, SelvarinColorRole::accent, false), 0x98513Bu);
    EXPECT_EQ(themeHex(SelvarinTheme::rose, SelvarinColorRole::hold, true), 0xD7C1EBu);
    EXPECT_EQ(themeHex(SelvarinTheme::apricot, SelvarinColorRole::border, true), 0x66554Au);
    // In light drawing sage and night are the same palette, and every palette
    // shares onAccent and the roles from text to hold.
    for (int role = 0; role < kColorRoleCount; ++role) {
        // The cast needs the roles to be numbered without gaps from 0 to kColorRoleCount - 1.
        const auto r = static_cast<SelvarinColorRole>(role);
        EXPECT_EQ(themeHex(SelvarinTheme::sage, r, false), themeHex(SelvarinTheme::night, r, false)) << role;
        // This compares positions in the enum, so a role added after text also has to share its
        // light value across the themes.
        if (r == SelvarinColorRole::onAccent || role >= static_cast<int>(SelvarinColorRole::text)) {
            for (const SelvarinTheme theme : kAllThemes)
                EXPECT_EQ(themeHex(theme, r, false), themeHex(SelvarinTheme::apricot, r, false)) << role;
        }
    }
}

}  // namespace
}  // namespace selvarin
