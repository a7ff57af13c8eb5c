// Helpers the saved records share for their JSON forms: enumerations stored as
// raw text, optional keys left out when absent, and UUID-keyed maps read the
// way the records were always read (a repeated key: the later pair wins).
// Pure functions; safe on any thread.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"
#include "platform/UuidCollections.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvarin {

// An enumeration stored by its raw text. Specialise with
// `static constexpr std::array<std::pair<E, std::string_view>, N> cases`,
// listed in declaration order.
template <class E>
struct RawTextEnum;

template <class E>
concept RawTextEnumeration = requires { RawTextEnum<E>::cases; };

template <RawTextEnumeration E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : RawTextEnum<E>::cases)
        if (c == value) return raw;
    return {};
}

// Exact text match; none for any other text (letter case included).
template <RawTextEnumeration E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, text] : RawTextEnum<E>::cases)
        if (text == raw) return c;
    return std::nullopt;
}

template <RawTextEnumeration E>
constexpr auto allCases() {
    std::array<E, RawTextEnum<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = RawTextEnum<E>::cases[i].first;
    return out;
}

namespace json {

using platform::Json;
using platform::JsonCoding;
using platform::JsonReader;
using platform::Uuid;

inline Json encode(bool value, const JsonCoding&) { return value; }
inline Json encode(std::int64_t value, const JsonCoding&) { return value; }
inline Json encode(double value, const JsonCoding&) { return value; }
inline Json encode(const std::string& value, const JsonCoding&) { return value; }
inline Json encode(const Uuid& value, const JsonCoding&) { return value.text(); }
inline Json encode(const platform::Date& value, const JsonCoding& coding) {
    return platform::encodeDate(value, coding);
}

template <RawTextEnumeration E>
Json encode(E value, const JsonCoding&) {
    return std::string(rawValue(value));
}

// Records: anything with `toJson(const JsonCoding&)`.
template <class T>
    requires requires(const T& t, const JsonCoding& c) {
        { t.toJson(c) } -> std::same_as<Json>;
    }
Json encode(const T& value, const JsonCoding& coding) {
    return value.toJson(coding);
}

template <class T>
Json encode(const std::vector<T>& values, const JsonCoding& coding);
template <class V>
Json encode(const std::map<Uuid, V>& map, const JsonCoding& coding);
template <class V>
Json encode(const std::map<std::string, V>& map, const JsonCoding& coding);
inline Json encode(const std::set<Uuid>& set, const JsonCoding&) { return platform::encodeUuidSet(set); }

template <class T>
Json encode(const std::vector<T>& values, const JsonCoding& coding) {
    Json out = Json::array();
    for (const auto& v : values) out.push_back(encode(v, coding));
    return out;
}

// One array alternating each key's UUID text and its value.
template <class V>
Json encode(const std::map<Uuid, V>& map, const JsonCoding& coding) {
    return platform::encodeUuidMap(map, [&](const V& value) { return encode(value, coding); });
}

// A JSON object keyed by the texts.
template <class V>
Json encode(const std::map<std::string, V>& map, const JsonCoding& coding) {
    Json out = Json::object();
    for (const auto& [key, value] : map) out[key] = encode(value, coding);
    return out;
}

// Writes `key` only when `value` is present (never as null).
template <class T>
void putOptional(Json& object, const char* key, const std::optional<T>& value, const JsonCoding& coding) {
    if (value) object[key] = encode(*value, coding);
}

// A JSON object keyed by texts.
template <class V>
std::map<std::string, V> decodeTextMap(const JsonReader& reader) {
    reader.requireObject();
    std::map<std::string, V> out;
    for (auto it = reader.json().begin(); it != reader.json().end(); ++it) {
        const JsonReader child(it.value(), reader.coding(),
                               reader.path().empty() ? it.key() : reader.path() + "." + it.key());
        out.emplace(it.key(), platform::JsonDecode<V>::decode(child));
    }
    return out;
}

}  // namespace json
}  // namespace selvarin

namespace selvarin::platform {

template <RawTextEnumeration E>
struct JsonDecode<E> {
    static E decode(const JsonReader& reader) {
        const std::string raw = reader.asString();
        auto value = fromRawValue<E>(raw);
        if (!value) reader.fail("\"" + raw + "\" is not a known value");
        return *value;
    }
};

template <class V>
struct JsonDecode<std::map<std::string, V>> {
    static std::map<std::string, V> decode(const JsonReader& r) { return selvarin::json::decodeTextMap<V>(r); }
};

}  // namespace selvarin::platform
