#include "model/CaptureTime.h"

#include "model/MetadataReader.h"
#include "model/RecordJson.h"

#include <cmath>
#include <string_view>

namespace selvarin {

namespace {

constexpr auto captureTimeFields = [](auto&& visit, auto&... records) {
    visit("raw", records.raw...);
    visit("parsed", records.parsed...);
    visit("precision", records.precision...);
    visit("offset", records.offset...);
};

}  // namespace

platform::Json CaptureTime::toJson(const platform::JsonCoding& coding) const {
    return json::encodeFields(captureTimeFields, *this, coding);
}

CaptureTime CaptureTime::fromJson(const platform::JsonReader& reader) {
    CaptureTime out = json::decodeFields<CaptureTime>(reader, captureTimeFields);

    // Saved dates hold whole seconds; a sub-second capture time gets its
    // fraction back from its own raw text, but only when the re-parse lands in
    // the same second as the stored date. Nothing here can fail the decode.
    if (out.precision != kSubsecondPrecision || !out.raw) return out;
    const std::string_view raw = *out.raw;
    const auto dot = raw.rfind('.');
    if (dot == std::string_view::npos) return out;
    if (out.offset && out.offset->empty()) return out;
    if (!out.parsed) return out;
    const auto reparsed = MetadataReader::parse(raw.substr(0, dot), raw.substr(dot + 1),
                                                out.offset ? std::optional<std::string_view>(*out.offset)
                                                           : std::nullopt);
    if (!reparsed) return out;
    if (std::floor(reparsed->secondsSince1970()) == std::floor(out.parsed->secondsSince1970()))
        out.parsed = reparsed;
    return out;
}

}  // namespace selvarin
