// The Unicode operations the shortcut keys need beyond the platform's text
// functions, through ICU: lower-casing as the platform's string type does it
// (full mapping, root locale, independent of the process locale) and the
// White_Space property. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace selvarin::text {

// Full lower-case mapping of UTF-8 text; invalid sequences read as U+FFFD.
std::string lowercased(std::string_view utf8);

bool isWhiteSpace(char32_t c);

// Decodes one code point from `text` at `at`, advancing it; U+FFFD for a bad sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

}  // namespace selvarin::text
