// The custom naming rule of keep copies as stored in the project settings and
// in naming presets. Decoding checks only the form; ranges and the template's
// text are checked by the naming rule itself. A plain value.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <cstdint>
#include <string>

namespace selvarin {

struct OutputNamingOptions {
    std::string templateText;  // JSON key "template"
    std::int64_t start = 0;
    std::int64_t digits = 0;
    std::int64_t increment = 0;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // All four keys are required.
    static OutputNamingOptions fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OutputNamingOptions&, const OutputNamingOptions&) = default;
};

}  // namespace selvarin
