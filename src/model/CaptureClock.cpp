#include "model/CaptureClock.h"

#include "model/MetadataReader.h"
#include "model/TextCase.h"

#include <cstddef>

namespace selvarin::CaptureClock {

namespace {

constexpr std::size_t kClockLength = 19;

bool isClockPattern(std::string_view text) {
    for (std::size_t i = 0; i < kClockLength; ++i) {
        const char c = text[i];
        switch (i) {
            case 4: case 7: case 13: case 16:
                if (c != ':') return false;
                break;
            case 10:
                if (c != ' ') return false;
                break;
            default:
                if (c < '0' || c > '9') return false;
        }
    }
    return true;
}

}  // namespace

std::optional<platform::Date> date(std::string_view raw) {
    // Every character is at least one byte, so a shorter text has fewer than
    // 19 characters; a longer one must begin with 19 ASCII characters of the
    // pattern, each of them one character.
    if (raw.size() < kClockLength) return std::nullopt;
    const std::string_view clock = raw.substr(0, kClockLength);
    if (!isClockPattern(clock)) return std::nullopt;
    // After an ASCII digit only a non-ASCII mark can join the same character;
    // then the 19th character is no digit and the text is refused.
    if (raw.size() > kClockLength && static_cast<unsigned char>(raw[kClockLength]) >= 0x80 &&
        text::prefixCharacters(raw, kClockLength).size() != kClockLength)
        return std::nullopt;
    // Without an offset the parser reads the wall clock at offset zero and
    // refuses days that the month does not have.
    return MetadataReader::parse(clock, std::nullopt, std::nullopt);
}

std::optional<platform::Date> date(const CaptureTime& time) {
    if (!time.raw) return std::nullopt;
    return date(std::string_view(*time.raw));
}

}  // namespace selvarin::CaptureClock
