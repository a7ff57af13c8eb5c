#include "model/SelvarinTheme.h"

namespace selvarin {
namespace {

// One row per role, in role order; the columns are apricot, sage, rose and
// night, each light then dark.
constexpr std::uint32_t kTable[kColorRoleCount][8] = {
    {0x98513B, 0xE4AA88, 0x386453, 0xACCEB8, 0x8A4D67, 0xE3AFC5, 0x386453, 0xA8CBBB},  // accent
    {0xFFFFFF, 0x2D1E16, 0xFFFFFF, 0x16271C, 0xFFFFFF, 0x311B25, 0xFFFFFF, 0x16231F},  // onAccent
    {0xF4F0E9, 0x25211F, 0xEEF2EB, 0x1E2522, 0xF6EFF2, 0x282125, 0xEEF2EB, 0x1C2227},  // background
    {0xEEE7DC, 0x2D2723, 0xE4EBE0, 0x252E29, 0xEFE2E7, 0x31272D, 0xE4EBE0, 0x20272C},  // sidebar
    {0xFFFDF8, 0x332B26, 0xFBFDF7, 0x2B3530, 0xFFFAFC, 0x382D33, 0xFBFDF7, 0x252D33},  // panel
    {0x302C2A, 0xF4ECE1, 0x302C2A, 0xEDF2E9, 0x302C2A, 0xF5EAF0, 0x302C2A, 0xECECE8},  // text
    {0x635C56, 0xC2B5A9, 0x635C56, 0xB6C3B8, 0x635C56, 0xCBB7C2, 0x635C56, 0xAFB9BD},  // secondaryText
    {0xDAD2C6, 0x66554A, 0xDAD2C6, 0x506458, 0xDAD2C6, 0x705561, 0xDAD2C6, 0x424D54},  // border
    {0x386B53, 0xABD1B6, 0x386B53, 0xABD8B7, 0x386B53, 0xABD1B6, 0x386B53, 0x9ED3B2},  // keep
    {0xA34436, 0xF1B49A, 0xA34436, 0xF1B49A, 0xA34436, 0xF1B49A, 0xA34436, 0xE9AA8F},  // reject
    {0x805418, 0xE8C68F, 0x805418, 0xE8C68F, 0x805418, 0xE8C68F, 0x805418, 0xEBC382},  // caution
    {0x805795, 0xD7C1EB, 0x805795, 0xD7C1EB, 0x805795, 0xD7C1EB, 0x805795, 0xCDB9EA},  // hold
};

}  // namespace

std::string_view rawValue(SelvarinTheme theme) {
    switch (theme) {
        case SelvarinTheme::apricot: return "apricot";
        case SelvarinTheme::sage: return "sage";
        case SelvarinTheme::rose: return "rose";
        case SelvarinTheme::night: return "night";
    }
    return "apricot";
}

std::string_view rawValue(SelvarinAppearance mode) {
    switch (mode) {
        case SelvarinAppearance::system: return "system";
        case SelvarinAppearance::light: return "light";
        case SelvarinAppearance::dark: return "dark";
    }
    return "system";
}

std::optional<SelvarinTheme> themeFromRawValue(std::string_view text) {
    for (const SelvarinTheme theme : kAllThemes)
        if (rawValue(theme) == text) return theme;
    return std::nullopt;
}

std::optional<SelvarinAppearance> appearanceFromRawValue(std::string_view text) {
    for (const SelvarinAppearance mode : kAllAppearances)
        if (rawValue(mode) == text) return mode;
    return std::nullopt;
}

std::string_view displayName(SelvarinTheme theme) {
    switch (theme) {
        case SelvarinTheme::apricot: return "あんず";
        case SelvarinTheme::sage: return "セージ";
        case SelvarinTheme::rose: return "ローズ";
        case SelvarinTheme::night: return "ナイト（従来）";
    }
    return "あんず";
}

std::string_view themeDescription(SelvarinTheme theme) {
    switch (theme) {
        case SelvarinTheme::apricot: return "あたたかく、やわらかい";
        case SelvarinTheme::sage: return "緑で、すっきり";
        case SelvarinTheme::rose: return "やさしい、くすみピンク";
        case SelvarinTheme::night: return "緑で、すっきり";
    }
    return "";
}

std::string_view appearanceLabel(SelvarinAppearance mode) {
    switch (mode) {
        case SelvarinAppearance::system: return "コンピュータに合わせる";
        case SelvarinAppearance::light: return "ライト";
        case SelvarinAppearance::dark: return "ダーク";
    }
    return "";
}

std::uint32_t themeHex(SelvarinTheme theme, SelvarinColorRole role, bool dark) {
    const int column = static_cast<int>(theme) * 2 + (dark ? 1 : 0);
    return kTable[static_cast<int>(role)][column];
}

SelvarinTheme loadTheme(const platform::PreferenceStore& defaults) {
    if (const auto stored = defaults.stringValue(kPalettePreferenceKey))
        if (const auto theme = themeFromRawValue(*stored)) return *theme;
    return SelvarinTheme::apricot;
}

SelvarinAppearance loadAppearance(const platform::PreferenceStore& defaults,
                                  std::optional<SelvarinTheme> legacyTheme) {
    std::optional<SelvarinTheme> palette;
    if (const auto stored = defaults.stringValue(kPalettePreferenceKey)) palette = themeFromRawValue(*stored);
    if (!palette && legacyTheme == SelvarinTheme::night) palette = SelvarinTheme::night;
    if (const auto stored = defaults.stringValue(kBrightnessPreferenceKey))
        if (const auto mode = appearanceFromRawValue(*stored)) return *mode;
    if (!palette) return SelvarinAppearance::system;
    return *palette == SelvarinTheme::night ? SelvarinAppearance::dark : SelvarinAppearance::light;
}

}  // namespace selvarin
