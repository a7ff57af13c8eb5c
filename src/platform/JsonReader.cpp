/*
 * Turns nodes of a parsed JSON tree into typed values. A reader holds a pointer to one node, the
 * coding and the path walked so far; required, optional and element step to a child and hand it
 * the same coding with a longer path. The as... methods check the node's type before converting
 * it, and report a mismatch through fail, which throws with that path. encodeDate and encodeData
 * produce the forms that asDate and asData read.
 */
#include "platform/JsonReader.h"

#include "platform/Base64.h"
#include "platform/JsonTree.h"

#include <cmath>
#include <limits>

namespace selvarin::platform {

JsonReader::JsonReader(const Json& value, JsonCoding coding, std::string path)
    : value_(&value), coding_(coding), path_(std::move(path)) {}

bool JsonReader::isNull() const noexcept { return value_->is_null(); }
bool JsonReader::isObject() const noexcept { return value_->is_object(); }
bool JsonReader::isArray() const noexcept { return value_->is_array(); }

// Defined here because copying a Json needs the complete type, which the header only
// forward-declares.
Json JsonDecode<Json>::decode(const JsonReader& r) { return r.json(); }

void JsonReader::fail(std::string_view problem) const {
    throw JsonDecodeError(path_, std::string(problem));
}

const char* JsonReader::typeName() const noexcept {
    switch (value_->type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a Boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

bool JsonReader::asBool() const {
    if (!value_->is_boolean()) fail(std::string("expected a Boolean, found ") + typeName());
    return value_->get<bool>();
}

std::int64_t JsonReader::asInt() const {
    switch (value_->type()) {
        case Json::value_t::number_integer: return value_->get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto n = value_->get<std::uint64_t>();
            // The parser stores non-negative integers as unsigned, so a plain 7 arrives here;
            // 9223372036854775808 is one too large and fails.
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                fail("integer out of range");
            }
            return static_cast<std::int64_t>(n);
        }
        case Json::value_t::number_float: {
            // A number written with a fraction or exponent is an integer only
            // when it is one exactly ("3.0", "1e2"); "4.5" is not.
            const double d = value_->get<double>();
            // NaN also fails here, as it never equals itself; an infinity passes and is caught by
            // the range check below.
            if (std::trunc(d) != d) fail("expected an integer, found a fractional number");
            // The lower bound is itself a valid value, the upper one is not: the largest 64-bit
            // integer has no exact double and would round up to it. Casting a double outside this
            // range is undefined.
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) fail("integer out of range");
            return static_cast<std::int64_t>(d);
        }
        default: fail(std::string("expected an integer, found ") + typeName());
    }
}

int JsonReader::asInt32() const {
    // Going through asInt keeps its rules, so 3.0 is accepted; 3000000000 passes there but fails
    // the narrower check.
    const std::int64_t n = asInt();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) fail("integer out of range");
    return static_cast<int>(n);
}

double JsonReader::asDouble() const {
    if (!value_->is_number()) fail(std::string("expected a number, found ") + typeName());
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    return value_->get<double>();
}

std::string JsonReader::asString() const {
    if (!value_->is_string()) fail(std::string("expected a string, found ") + typeName());
    return value_->get<std::string>();
}

Uuid JsonReader::asUuid() const {
    const std::string text = asString();
    auto id = Uuid::parse(text);
    if (!id) fail("not a UUID: \"" + text + "\"");
    return *id;
}

Date JsonReader::asDate() const {
    if (coding_.dates == JsonDateStrategy::secondsSince2001) {
        if (!value_->is_number()) fail(std::string("expected a date as a number, found ") + typeName());
        const double seconds = value_->get<double>();
        if (!std::isfinite(seconds)) fail("date out of range");
        return Date::fromSecondsSinceReferenceDate(seconds);
    }
    const std::string text = asString();
    auto date = parseIso8601(text);
    if (!date) fail("expected an ISO 8601 date, found \"" + text + "\"");
    return *date;
}

std::vector<std::uint8_t> JsonReader::asData() const {
    const std::string text = asString();
    auto bytes = base64Decode(text);
    if (!bytes) fail("not Base64 data");
    // The explicit move is needed, since returning *bytes alone would copy the buffer.
    return std::move(*bytes);
}

void JsonReader::requireObject() const {
    if (!value_->is_object()) fail(std::string("expected an object, found ") + typeName());
}

std::string JsonReader::childPath(std::string_view key) const {
    std::string out = path_;
    // No dot at the top level: "assets" first, then "assets[3]" from element, then
    // "assets[3].shotID".
    if (!out.empty()) out += '.';
    out += key;
    return out;
}

bool JsonReader::has(std::string_view key) const {
    // Must come before find, which returns end() on a value that is not an object, so a wrong type
    // would pass for a missing key.
    requireObject();
    auto it = value_->find(key);
    return it != value_->end() && !it->is_null();
}

JsonReader JsonReader::required(std::string_view key) const {
    requireObject();
    auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) {
        // Thrown directly rather than through fail, so that the error names the missing key and
        // not the object around it.
        throw JsonDecodeError(childPath(key), "required value is missing");
    }
    return JsonReader(*it, coding_, childPath(key));
}

std::optional<JsonReader> JsonReader::optional(std::string_view key) const {
    requireObject();
    auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) return std::nullopt;
    return JsonReader(*it, coding_, childPath(key));
}

std::size_t JsonReader::size() const {
    if (!value_->is_array()) fail(std::string("expected an array, found ") + typeName());
    return value_->size();
}

JsonReader JsonReader::element(std::size_t index) const {
    if (!value_->is_array()) fail(std::string("expected an array, found ") + typeName());
    // Indexing a const array past its end is undefined, so the bound is checked first.
    if (index >= value_->size()) fail("index " + std::to_string(index) + " out of range");
    return JsonReader((*value_)[index], coding_, path_ + "[" + std::to_string(index) + "]");
}

Json encodeDate(const Date& date, const JsonCoding& coding) {
    // Must branch as asDate does: a date written under one strategy fails to read under the other,
    // by its type.
    if (coding.dates == JsonDateStrategy::secondsSince2001) return Json(date.secondsSinceReferenceDate());
    return Json(formatIso8601(date));
}

Json encodeData(const std::vector<std::uint8_t>& bytes) {
    return Json(base64Encode(bytes));
}

}  // namespace selvarin::platform
