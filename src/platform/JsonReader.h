// Strict, typed reading of a parsed JSON value, with the key path of every
// failure. A missing key and null both read as absent for optional values;
// a value of the wrong type always fails (true is not a number, 4.5 is not an
// integer). Unknown keys are ignored. Thread-safe: a reader is a view.
#pragma once

#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::platform {

class JsonReader;

// How a type reads itself. Records specialise nothing: the default calls
// `static T T::fromJson(const JsonReader&)`.
template <class T>
struct JsonDecode {
    static T decode(const JsonReader& reader) { return T::fromJson(reader); }
};

class JsonReader {
public:
    // `value` must outlive the reader and every reader made from it.
    explicit JsonReader(const Json& value, JsonCoding coding = {}, std::string path = {});

    const Json& json() const noexcept { return *value_; }
    const std::string& path() const noexcept { return path_; }
    const JsonCoding& coding() const noexcept { return coding_; }

    bool isNull() const noexcept;
    bool isObject() const noexcept;
    bool isArray() const noexcept;

    bool asBool() const;
    std::int64_t asInt() const;   // integral numbers in the 64-bit signed range
    int asInt32() const;          // the same, in the 32-bit signed range
    double asDouble() const;      // any number
    std::string asString() const;
    Uuid asUuid() const;          // UUID text, either case
    Date asDate() const;          // by the coding's date strategy
    std::vector<std::uint8_t> asData() const;  // Base64 text

    // Object access. Throws unless this value is an object.
    void requireObject() const;
    bool has(std::string_view key) const;  // present and not null
    JsonReader required(std::string_view key) const;  // missing or null fails
    std::optional<JsonReader> optional(std::string_view key) const;  // missing or null: none

    template <class T>
    T get(std::string_view key) const {
        return JsonDecode<T>::decode(required(key));
    }
    template <class T>
    std::optional<T> getOptional(std::string_view key) const {
        auto child = optional(key);
        if (!child) return std::nullopt;
        return JsonDecode<T>::decode(*child);
    }
    template <class T>
    T as() const {
        return JsonDecode<T>::decode(*this);
    }

    // Array access. Throws unless this value is an array.
    std::size_t size() const;
    JsonReader element(std::size_t index) const;
    template <class T>
    std::vector<T> asArray() const {
        const std::size_t count = size();
        std::vector<T> out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) out.push_back(JsonDecode<T>::decode(element(i)));
        return out;
    }

    [[noreturn]] void fail(std::string_view problem) const;

private:
    std::string childPath(std::string_view key) const;
    const char* typeName() const noexcept;

    const Json* value_;
    JsonCoding coding_;
    std::string path_;
};

template <> struct JsonDecode<bool> { static bool decode(const JsonReader& r) { return r.asBool(); } };
template <> struct JsonDecode<std::int64_t> { static std::int64_t decode(const JsonReader& r) { return r.asInt(); } };
template <> struct JsonDecode<int> { static int decode(const JsonReader& r) { return r.asInt32(); } };
template <> struct JsonDecode<double> { static double decode(const JsonReader& r) { return r.asDouble(); } };
template <> struct JsonDecode<std::string> { static std::string decode(const JsonReader& r) { return r.asString(); } };
template <> struct JsonDecode<Uuid> { static Uuid decode(const JsonReader& r) { return r.asUuid(); } };
template <> struct JsonDecode<Date> { static Date decode(const JsonReader& r) { return r.asDate(); } };
template <> struct JsonDecode<Json> { static Json decode(const JsonReader& r); };  // a copy of the value
template <class T> struct JsonDecode<std::vector<T>> {
    static std::vector<T> decode(const JsonReader& r) { return r.asArray<T>(); }
};

// Encoding counterparts for the values records hold.
Json encodeDate(const Date& date, const JsonCoding& coding);
Json encodeData(const std::vector<std::uint8_t>& bytes);  // Base64 text

}  // namespace selvarin::platform
