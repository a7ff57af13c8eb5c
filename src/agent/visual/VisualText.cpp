#include "agent/visual/VisualText.h"

namespace selvarin::VisualText {
namespace {

// The length of the space at the front (or back) of `rest`; 0 when none.
std::size_t spaceAt(std::string_view rest, bool front) {
    static constexpr std::string_view kWide[] = {"\u3000", "\u00A0", "\u2028", "\u2029", "\u0085"};
    if (rest.empty()) return 0;
    const char c = front ? rest.front() : rest.back();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
    for (const std::string_view wide : kWide) {
        if (front ? rest.starts_with(wide) : rest.ends_with(wide)) return wide.size();
    }
    return 0;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (const std::size_t n = spaceAt(text, true)) text.remove_prefix(n);
    while (const std::size_t n = spaceAt(text, false)) text.remove_suffix(n);
    return text;
}

}  // namespace selvarin::VisualText
