// Whole-record encoding and decoding between bytes and the record types, for
// callers that hold a file's bytes. Pure; any thread.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace selvarin {

// Throws JsonEncodingError (a NaN or infinite real, text that is not UTF-8).
// The tree `record.toJson` gives is built where this is used: that file
// includes platform/JsonTree.h.
template <class T>
std::string encodeRecord(const T& record, const platform::JsonWriteOptions& options,
                         const platform::JsonCoding& coding = platform::JsonCoding::iso8601()) {
    return platform::writeJson(record.toJson(coding), options);
}

// Parses `bytes` and hands `read` a reader of the value (with `coding`).
// Throws JsonDecodeError, and whatever `read` throws.
void readRecordBytes(std::string_view bytes, const platform::JsonCoding& coding,
                     const std::function<void(const platform::JsonReader&)>& read);

// Throws JsonDecodeError. Callers bound the size of `bytes` before reading them.
template <class T>
T decodeRecord(std::string_view bytes, const platform::JsonCoding& coding = platform::JsonCoding::iso8601()) {
    std::optional<T> record;
    readRecordBytes(bytes, coding, [&](const platform::JsonReader& reader) { record.emplace(T::fromJson(reader)); });
    return std::move(*record);
}

}  // namespace selvarin
