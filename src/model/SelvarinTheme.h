// The two appearance choices of the interface, both kept per computer in the
// user preferences: the colour palette (four named palettes of twelve colour
// roles, each with a light and a dark value) and the brightness mode (follow
// the desktop, always light, always dark). Plain values and pure functions;
// the loads read the preferences and never write them.
#pragma once

#include "platform/PreferenceStore.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace selvarin {

enum class SelvarinTheme { apricot, sage, rose, night };
enum class SelvarinAppearance { system, light, dark };

// The twelve roles of a palette; the position indexes the colour table.
enum class SelvarinColorRole {
    accent,
    onAccent,
    background,
    sidebar,
    panel,
    text,
    secondaryText,
    border,
    keep,
    reject,
    caution,
    hold,
};

inline constexpr std::array<SelvarinTheme, 4> kAllThemes{SelvarinTheme::apricot, SelvarinTheme::sage,
                                                         SelvarinTheme::rose, SelvarinTheme::night};
// The palettes offered to the user; `night` is an earlier one that still loads and draws.
inline constexpr std::array<SelvarinTheme, 3> kPaletteChoices{SelvarinTheme::apricot, SelvarinTheme::sage,
                                                              SelvarinTheme::rose};
inline constexpr std::array<SelvarinAppearance, 3> kAllAppearances{SelvarinAppearance::system,
                                                                   SelvarinAppearance::light,
                                                                   SelvarinAppearance::dark};
inline constexpr int kColorRoleCount = 12;

inline constexpr const char* kPalettePreferenceKey = "Selvarin.appearance.palette.v1";
inline constexpr const char* kBrightnessPreferenceKey = "Selvarin.appearance.brightness.v1";

std::string_view rawValue(SelvarinTheme theme);
std::string_view rawValue(SelvarinAppearance mode);
// Exact, case-sensitive matches of the raw values; anything else gives none.
std::optional<SelvarinTheme> themeFromRawValue(std::string_view text);
std::optional<SelvarinAppearance> appearanceFromRawValue(std::string_view text);

// "あんず", "セージ", "ローズ", "ナイト（従来）".
std::string_view displayName(SelvarinTheme theme);
std::string_view themeDescription(SelvarinTheme theme);
// The picker's label: "コンピュータに合わせる", "ライト", "ダーク".
std::string_view appearanceLabel(SelvarinAppearance mode);

// The 24-bit sRGB value of `role` in `theme` (red in the high byte).
std::uint32_t themeHex(SelvarinTheme theme, SelvarinColorRole role, bool dark);

// The stored palette; `apricot` when none or an unknown one is stored.
SelvarinTheme loadTheme(const platform::PreferenceStore& defaults);
// The stored brightness mode; without one, derived from the stored palette
// (or, with none stored, from `legacyTheme` when it is `night`): no palette
// gives `system`, `night` gives `dark`, the other palettes `light`.
SelvarinAppearance loadAppearance(const platform::PreferenceStore& defaults,
                                  std::optional<SelvarinTheme> legacyTheme = std::nullopt);

}  // namespace selvarin
