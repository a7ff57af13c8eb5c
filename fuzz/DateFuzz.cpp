// Dates and capture times: ISO 8601 texts and the camera's date, sub-second
// and offset texts. The first two bytes give the lengths of the date and
// sub-second texts (a length byte of 255 leaves that text out), the rest is
// the offset text.
#include "FuzzSupport.h"

#include "model/CaptureTime.h"
#include "model/MetadataReader.h"
#include "platform/Date.h"

#include <cmath>

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all = fuzz::text(data, size);
    if (const auto date = platform::parseIso8601(all)) {
        if (platform::formatIso8601(*date) != all) fuzz::finding("an ISO 8601 date is not written as it was read");
    }
    if (size < 2) return 0;
    std::string_view rest = all.substr(2);
    auto take = [&](std::uint8_t length) -> std::optional<std::string_view> {
        if (length == 255) return std::nullopt;
        const std::string_view part = rest.substr(0, std::min<std::size_t>(length, rest.size()));
        rest.remove_prefix(part.size());
        return part;
    };
    const auto dateText = take(data[0]);
    const auto subsec = take(data[1]);
    const std::optional<std::string_view> offset = rest.empty() && (size % 2 == 0) ? std::nullopt
                                                                                  : std::optional(rest);
    const auto parsed = MetadataReader::parse(dateText.value_or(""), subsec, offset);
    if (parsed && !std::isfinite(parsed->secondsSinceReferenceDate())) fuzz::finding("a capture time is not finite");
    return 0;
}
