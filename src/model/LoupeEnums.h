// Where and how the detail loupe is shown, and the focus-mode key, each stored
// by its raw text.
#pragma once

#include "model/RawTextEnum.h"

#include <optional>
#include <string_view>

namespace selvarin {

// Ties each enumerator to the text it is stored as, through one RawTextEnum table per enum, so a
// setting survives reordering of the enumerators. The texts are the stored form: changing one
// makes values saved under the old text unrecognised. Only the focus-mode key also has its own
// reader, which turns a missing or unknown preference into a default.
enum class LoupeDestination { docked, secondaryDisplay, legacyFloating };
template <>
struct RawTextEnum<LoupeDestination> {
    // The count is part of the type: an extra entry does not compile, but an entry removed without
    // lowering the count leaves a trailing pair of the first enumerator and an empty text.
    static constexpr std::array<std::pair<LoupeDestination, std::string_view>, 3> cases{{
        {LoupeDestination::docked, "docked"},
        {LoupeDestination::secondaryDisplay, "secondaryDisplay"},
        {LoupeDestination::legacyFloating, "legacyFloating"},
    }};
};

enum class ViewportShape { adaptiveRectangle, circle, square };
template <>
struct RawTextEnum<ViewportShape> {
    static constexpr std::array<std::pair<ViewportShape, std::string_view>, 3> cases{{
        {ViewportShape::adaptiveRectangle, "adaptiveRectangle"},
        {ViewportShape::circle, "circle"},
        {ViewportShape::square, "square"},
    }};
};

enum class DockSide { automatic, bottom, right };  // raw "auto"
template <>
struct RawTextEnum<DockSide> {
    static constexpr std::array<std::pair<DockSide, std::string_view>, 3> cases{{
        {DockSide::automatic, "auto"},
        {DockSide::bottom, "bottom"},
        {DockSide::right, "right"},
    }};
};

enum class ComparisonPresentation { detailLoupe, wholeFrames };
template <>
struct RawTextEnum<ComparisonPresentation> {
    static constexpr std::array<std::pair<ComparisonPresentation, std::string_view>, 2> cases{{
        {ComparisonPresentation::detailLoupe, "detailLoupe"},
        {ComparisonPresentation::wholeFrames, "wholeFrames"},
    }};
};

enum class FocusModeShortcut { tab, optionP };
template <>
struct RawTextEnum<FocusModeShortcut> {
    static constexpr std::array<std::pair<FocusModeShortcut, std::string_view>, 2> cases{{
        {FocusModeShortcut::tab, "tab"},
        {FocusModeShortcut::optionP, "optionP"},
    }};
};

// The user preference "Selvarin.focusModeShortcut": exactly "optionP" gives
// optionP; anything else, or nothing, gives tab.
inline FocusModeShortcut focusModeShortcutFromPreference(const std::optional<std::string_view>& stored) {
    // The optional is tested before it is dereferenced. The match is exact, so "OptionP" gives
    // tab. The literal repeats the table's text, so the two must change together.
    return stored && *stored == "optionP" ? FocusModeShortcut::optionP : FocusModeShortcut::tab;
}

inline constexpr const char* kFocusModeShortcutPreferenceKey = "Selvarin.focusModeShortcut";

}  // namespace selvarin
