// Text rules the AI visual culling records share. Pure; any thread.
#pragma once

#include <string_view>

namespace selvarin::VisualText {

// `text` without white space and line breaks at either end (ASCII ones, the
// no-break and ideographic spaces and the Unicode line separators).
std::string_view trimmed(std::string_view text);

// Whether `text` is an image digest as an agent may quote it: exactly 64
// characters, each a hexadecimal digit of either case, ASCII or full width.
bool isHexDigest(std::string_view text);

}  // namespace selvarin::VisualText
