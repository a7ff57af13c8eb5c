#include "agent/visual/VisualText.h"

#include "platform/UnicodeText.h"

#include <vector>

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

namespace {

// The code points of UTF-8 `text`; invalid bytes become U+FFFD.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            value = (value << 6) | (next & 0x3F);
        }
        out.push_back(valid ? value : 0xFFFD);
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

// A hexadecimal digit as a character test of the platform's text type takes
// it: the ASCII digits and letters of either case, and their full-width forms.
bool isHexCharacter(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

}  // namespace

bool isHexDigest(std::string_view text) {
    const std::vector<char32_t> points = codePoints(text);
    if (points.size() != 64 || platform::graphemeCount(text) != 64) return false;
    for (const char32_t c : points) {
        if (!isHexCharacter(c)) return false;
    }
    return true;
}

}  // namespace selvarin::VisualText
