// Text rules the AI visual culling records share. Pure; any thread.
#pragma once

#include <string_view>

namespace selvarin::VisualText {

// `text` without white space and line breaks at either end (ASCII ones, the
// no-break and ideographic spaces and the Unicode line separators).
std::string_view trimmed(std::string_view text);

}  // namespace selvarin::VisualText
