// The capture time of one photo as read from its file: the raw EXIF text, the
// instant it denotes, how precise it is and the UTC offset text. A plain value.
#pragma once

#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <optional>
#include <string>

namespace selvarin {

struct CaptureTime {
    // "yyyy:MM:dd HH:mm:ss", followed by "." and the sub-second text when the file has one.
    std::optional<std::string> raw;
    std::optional<platform::Date> parsed;
    // One of the k…Precision texts below.
    std::string precision;
    std::optional<std::string> offset;

    static constexpr const char* kSubsecondPrecision = "小数秒";
    static constexpr const char* kSecondPrecision = "秒";
    static constexpr const char* kUnknownPrecision = "不明";
    static constexpr const char* kAccessDeniedPrecision = "アクセス未許可";

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // Reads the four keys, then restores the sub-seconds that the whole-second
    // date form lost by parsing `raw` again (see the .cpp).
    static CaptureTime fromJson(const platform::JsonReader& reader);

    friend bool operator==(const CaptureTime&, const CaptureTime&) = default;
};

}  // namespace selvarin
