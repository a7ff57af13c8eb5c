// Text operations that compare and count as users see characters, over ICU,
// independent of the process locale. Input and output are UTF-8; invalid
// sequences are read as U+FFFD. Safe from any thread.
#pragma once

// <cstddef> before <compare>, for Qt's moc (see platform/Date.h).
#include <cstddef>
#include <compare>
#include <string>
#include <string_view>

namespace selvarin::platform {

bool isValidUtf8(std::string_view text);
// `text` as it can be shown: valid UTF-8 as it is, every byte of an invalid
// sequence as "\xHH" and a backslash as "\\", so a name in another
// encoding is told apart from any other.
std::string escapedUtf8(std::string_view text);
// `text` as valid UTF-8: valid sequences as they are, each ill-formed
// sequence (as ICU delimits them) replaced by U+FFFD, for a text that must
// be written where only UTF-8 is allowed (a JSON answer).
std::string replacingInvalidUtf8(std::string_view text);

// Canonical composition (NFC): "A" + U+030A becomes "Å".
std::string normalizeNfc(std::string_view text);
bool isNfc(std::string_view text);

// User-perceived characters (extended grapheme clusters): an emoji family
// joined by U+200D counts as one, "が" written as か + U+3099 counts as one.
std::size_t graphemeCount(std::string_view text);

// The folded form the two functions below compare (UTF-8, decomposed, case
// folded, marks removed). Byte order of keys is the order compareInsensitive
// gives, so a long list can be sorted by keys made once.
std::string insensitiveKey(std::string_view text);

// Orders two texts ignoring case and diacritics ("Å" = "a", "が" = "か"),
// canonical equivalents equal, otherwise by code point.
std::weak_ordering compareInsensitive(std::string_view a, std::string_view b);
inline bool equalsInsensitive(std::string_view a, std::string_view b) {
    return compareInsensitive(a, b) == std::weak_ordering::equivalent;
}

// True when `needle` occurs in `haystack`, ignoring case and diacritics, as a
// search field matches. An empty needle matches nothing.
bool containsInsensitive(std::string_view haystack, std::string_view needle);

}  // namespace selvarin::platform
