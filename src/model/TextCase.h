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
// Full upper-case mapping, the same way.
std::string uppercased(std::string_view utf8);

bool isWhiteSpace(char32_t c);

// Decodes one code point from `text` at `at`, advancing it; U+FFFD for a bad sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

// Whether `needle` occurs in `haystack` ignoring letter case (full case
// folding of the canonical composition), as a search field matches; accents
// still count. An empty needle matches nothing.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);
// The first `count` user-perceived characters (extended grapheme clusters).
std::string prefixCharacters(std::string_view utf8, std::size_t count);
// Without white space and line breaks at either end.
std::string trimmedWhiteSpace(std::string_view utf8);

}  // namespace selvarin::text
