// The JSON coder. The tree is nlohmann::json (objects keep their keys in byte
// order); the text is written by our own writer so that the same record always
// gives the same bytes, in the forms the saved records use. Thread-safe: no state.
//
// The tree is only declared here, so that a header naming JSON values (a
// record's toJson/fromJson) costs its includers nothing; a file that builds,
// copies or walks a tree includes platform/JsonTree.h.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace selvarin::platform {

using Json = nlohmann::json;

// How a record writes and reads its dates.
enum class JsonDateStrategy {
    iso8601,           // "2024-05-01T09:30:00Z", whole seconds, UTC
    secondsSince2001,  // a number: seconds since 2001-01-01T00:00:00Z
};

// Options a record's toJson/fromJson carry down to nested records.
struct JsonCoding {
    JsonDateStrategy dates = JsonDateStrategy::iso8601;

    static JsonCoding iso8601() { return {JsonDateStrategy::iso8601}; }
    static JsonCoding platformDefault() { return {JsonDateStrategy::secondsSince2001}; }
};

struct JsonWriteOptions {
    bool pretty = false;
    // Keys are always written in byte order; the tree keeps no other order.
    bool sortedKeys = true;
    bool escapeSlashes = true;

    // Records in the project folder: pretty, sorted keys, slashes as they are.
    static JsonWriteOptions portable() { return {true, true, false}; }
    // Records in the data folder: compact, sorted keys, slashes as they are.
    static JsonWriteOptions compactRecord() { return {false, true, false}; }
    // The platform coder's defaults: compact, slashes escaped.
    static JsonWriteOptions platformDefault() { return {false, true, true}; }
};

// A value that cannot be written (NaN, an infinity, a string that is not UTF-8).
class JsonEncodingError : public Error {
public:
    using Error::Error;
};

// Bytes that are not JSON, or JSON that does not have the expected form.
// `path()` names where, as "assets[3].shotID" ("" for the top level).
class JsonDecodeError : public Error {
public:
    JsonDecodeError(std::string path, std::string problem);
    const std::string& path() const noexcept { return path_; }
    const std::string& problem() const noexcept { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

// Writes `value` as text. Pretty form: two-space indent, `"key" : value`,
// one array element per line, `[]` and `{}` for empty containers, no final newline.
// Throws JsonEncodingError.
std::string writeJson(const Json& value, const JsonWriteOptions& options);

// Parses bytes as one JSON value (RFC 8259, UTF-8, nesting at most
// kMaxJsonDepth). Callers bound the size before they read. Throws JsonDecodeError.
Json parseJson(std::string_view bytes);

inline constexpr int kMaxJsonDepth = 512;

}  // namespace selvarin::platform
