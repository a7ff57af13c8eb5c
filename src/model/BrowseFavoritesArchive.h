// The stored form of the browse favourites, {"presets": […], "version": 1},
// and the rules every stored favourite obeys: its limits, its name rule and
// a valid filter and choices. Pure; any thread.
#pragma once

#include "model/BrowsePreset.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::BrowseFavoritesArchive {

inline constexpr std::int64_t kVersion = 1;
inline constexpr std::size_t kMaxBytes = 65536;
inline constexpr std::size_t kMaxPresets = 16;
inline constexpr std::size_t kMaxPresetsPerScope = 8;
inline constexpr std::size_t kMaxNameCharacters = 40;

// UTF-8 JSON, compact, the keys of every object sorted, "/" escaped, the
// filter's dates as seconds since 2001-01-01. Throws JsonEncodingError.
std::string encode(const std::vector<BrowsePreset>& presets);

// The favourites of stored bytes, in stored order. Throws
// BrowseFilterFailure::corrupt, whatever the fault, unless the bytes are at
// most 65,536, decode, have version 1, hold at most 16 favourites with
// distinct ids, each with a valid filter, known choices and a name that keeps
// the name rule, and at most 8 per screen with no two names the same
// ignoring case.
std::vector<BrowsePreset> decode(std::string_view bytes);

// The name rule: not empty once trimmed, at most 40 characters, no line
// break and no ASCII control character.
bool isValidName(std::string_view name);
// Whether two names in one screen name the same favourite (letter case ignored).
bool sameName(std::string_view a, std::string_view b);

}  // namespace selvarin::BrowseFavoritesArchive
