// The few Unicode text operations the records need, through ICU: lower-casing
// as the platform's string type does it (locale-independent, full mapping),
// white-space classification and canonical equivalence. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace selvarin::unicode {

// Full lower-case mapping of UTF-8 text (root locale). Invalid UTF-8 is
// returned unchanged.
std::string lowercased(std::string_view utf8);

// The Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// True when the two UTF-8 texts have the same NFC form.
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// Decodes one code point from `text` at `at`, advancing it; U+FFFD for a bad sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

}  // namespace selvarin::unicode
