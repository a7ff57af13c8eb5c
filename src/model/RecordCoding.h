// Whole-record encoding and decoding between bytes and the record types, for
// callers that hold a file's bytes. Pure; any thread.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <string>
#include <string_view>

namespace selvarin {

// Throws JsonEncodingError (a NaN or infinite real, text that is not UTF-8).
template <class T>
std::string encodeRecord(const T& record, const platform::JsonWriteOptions& options,
                         const platform::JsonCoding& coding = platform::JsonCoding::iso8601()) {
    return platform::writeJson(record.toJson(coding), options);
}

// Throws JsonDecodeError. Callers bound the size of `bytes` before reading them.
template <class T>
T decodeRecord(std::string_view bytes, const platform::JsonCoding& coding = platform::JsonCoding::iso8601()) {
    const platform::Json value = platform::parseJson(bytes);
    return T::fromJson(platform::JsonReader(value, coding));
}

}  // namespace selvarin
