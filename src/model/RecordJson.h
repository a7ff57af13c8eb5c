// Helpers the saved records share for their JSON forms: optional keys left
// out when absent, UUID-keyed maps read the way the records were always read
// (a repeated key: the later pair wins), bytes as Base64, integer-keyed maps
// as objects, the field forms a table can ask for, and the coder that writes
// and reads a record from its table of fields. They build trees inline: for
// the files that code records (headers name their enumerations through
// model/RawTextEnum.h). Pure functions; safe on any thread.
#pragma once

#include "model/RawTextEnum.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/Uuid.h"
#include "platform/UuidCollections.h"

#include <charconv>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace selvarin {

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

// Bytes: Base64 text.
inline Json encode(const std::vector<std::uint8_t>& bytes, const JsonCoding&) { return platform::encodeData(bytes); }

// Records: anything with `toJson(const JsonCoding&)`, or with `toJson()` for
// a record that holds no dates.
template <class T>
concept CodedRecord = requires(const T& t, const JsonCoding& c) {
    { t.toJson(c) } -> std::same_as<Json>;
};
template <class T>
concept PlainRecord = !CodedRecord<T> && requires(const T& t) {
    { t.toJson() } -> std::same_as<Json>;
};

template <CodedRecord T>
Json encode(const T& value, const JsonCoding& coding) {
    return value.toJson(coding);
}
template <PlainRecord T>
Json encode(const T& value, const JsonCoding&) {
    return value.toJson();
}

template <class T>
Json encode(const std::vector<T>& values, const JsonCoding& coding);
template <class V>
Json encode(const std::map<Uuid, V>& map, const JsonCoding& coding);
template <class V>
Json encode(const std::map<std::string, V>& map, const JsonCoding& coding);
template <class V>
Json encode(const std::map<std::int64_t, V>& map, const JsonCoding& coding);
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

// A JSON object keyed by the integers in decimal ("-1", "0", "12").
template <class V>
Json encode(const std::map<std::int64_t, V>& map, const JsonCoding& coding) {
    Json out = Json::object();
    for (const auto& [key, value] : map) out[std::to_string(key)] = encode(value, coding);
    return out;
}

// Writes `key` only when `value` is present (never as null).
template <class T>
void putOptional(Json& object, const char* key, const std::optional<T>& value, const JsonCoding& coding) {
    if (value) object[key] = encode(*value, coding);
}

// One field of a record under `key`: a plain value always, an optional one
// only when present (never as null).
template <class T>
void put(Json& object, const char* key, const T& value, const JsonCoding& coding) {
    object[key] = encode(value, coding);
}
template <class T>
void put(Json& object, const char* key, const std::optional<T>& value, const JsonCoding& coding) {
    putOptional(object, key, value, coding);
}

// Field forms: a field a table visits as `json::originAndSize(records.bounds)...`
// or `json::whenSet(records.flag)...` is written and read in that form
// instead of its type's own.

// A rectangle (its x, y, width and height), or an optional one, as
// [[x, y], [width, height]]; reading needs exactly two arrays of exactly two
// numbers.
template <class T>
struct OriginAndSize {
    T& field;
};
template <class T>
OriginAndSize<T> originAndSize(T& field) {
    return {field};
}

// A flag written only when set (as true), and read as unset when missing or null.
template <class B>
struct WhenSet {
    B& field;
};
template <class B>
    requires std::same_as<std::remove_const_t<B>, bool>
WhenSet<B> whenSet(B& field) {
    return {field};
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Rect>
Json encodeOriginAndSize(const Rect& rect) {
    return Json::array({Json::array({rect.x, rect.y}), Json::array({rect.width, rect.height})});
}

template <class Rect>
Rect decodeOriginAndSize(const JsonReader& reader) {
    if (reader.size() != 2) reader.fail("a rectangle is an origin and a size");
    const auto pair = [](const JsonReader& part) {
        if (part.size() != 2) part.fail("a rectangle's origin and size have two numbers each");
        return std::pair{part.element(0).asDouble(), part.element(1).asDouble()};
    };
    const auto [x, y] = pair(reader.element(0));
    const auto [width, height] = pair(reader.element(1));
    Rect rect;
    rect.x = x;
    rect.y = y;
    rect.width = width;
    rect.height = height;
    return rect;
}

template <class T>
void put(Json& object, const char* key, const OriginAndSize<T>& form, const JsonCoding&) {
    if constexpr (IsOptional<std::remove_const_t<T>>::value) {
        if (form.field) object[key] = encodeOriginAndSize(*form.field);
    } else {
        object[key] = encodeOriginAndSize(form.field);
    }
}

template <class B>
void put(Json& object, const char* key, const WhenSet<B>& form, const JsonCoding&) {
    if (form.field) object[key] = true;
}

// Reads `key` into `field`: a plain field's key is required; a missing or null
// key leaves an optional field empty.
template <class T>
void read(const JsonReader& reader, const char* key, T& field) {
    field = reader.get<T>(key);
}
template <class T>
void read(const JsonReader& reader, const char* key, std::optional<T>& field) {
    field = reader.getOptional<T>(key);
}

// (By value, so that these win over the plain field's overload.)
template <class T>
void read(const JsonReader& reader, const char* key, OriginAndSize<T> form) {
    if constexpr (IsOptional<T>::value) {
        const auto child = reader.optional(key);
        form.field = child ? std::optional(decodeOriginAndSize<typename T::value_type>(*child)) : std::nullopt;
    } else {
        form.field = decodeOriginAndSize<T>(reader.required(key));
    }
}
template <class B>
void read(const JsonReader& reader, const char* key, WhenSet<B> form) {
    form.field = reader.getOptional<bool>(key).value_or(false);
}

// Reads `key` into `field` when it is present and not null; otherwise the
// field keeps its value.
template <class T>
void readIfPresent(const JsonReader& reader, const char* key, T& field) {
    if (auto value = reader.getOptional<T>(key)) field = std::move(*value);
}
template <class T>
void readIfPresent(const JsonReader& reader, const char* key, std::optional<T>& field) {
    if (auto value = reader.getOptional<T>(key)) field = std::move(value);
}

// A record's field table: a callable `fields(visit, records...)` that calls
// `visit(key, records.member...)` once for each stored field, so one table
// serves encoding, decoding and copying between records that share fields.

// The fields of `record` put into `object`.
template <class Fields, class Record>
void putFields(Json& object, const Fields& fields, const Record& record, const JsonCoding& coding) {
    fields([&](const char* key, const auto& value) { put(object, key, value, coding); }, record);
}

// A JSON object of the fields of `record`.
template <class Fields, class Record>
Json encodeFields(const Fields& fields, const Record& record, const JsonCoding& coding) {
    Json out = Json::object();
    putFields(out, fields, record, coding);
    return out;
}

// The fields of `record` as encodeFields writes them, but each key named in
// `standIns` with its stand-in value instead: the frame of a record whose
// large members are written apart.
template <class Fields, class Record>
Json encodeFrame(const Fields& fields, const Record& record, const JsonCoding& coding,
                 std::initializer_list<std::pair<std::string_view, Json>> standIns) {
    Json out = Json::object();
    fields(
        [&](const char* key, const auto& value) {
            for (const auto& [name, standIn] : standIns) {
                if (name == key) {
                    out[key] = standIn;
                    return;
                }
            }
            put(out, key, value, coding);
        },
        record);
    return out;
}

// Reads every field of `record` as `read` does. `reader` must be an object.
template <class Fields, class Record>
void readFields(const JsonReader& reader, const Fields& fields, Record& record) {
    fields([&](const char* key, auto&& field) { read(reader, key, field); }, record);
}

// A record read from the object `reader` holds: every field as `read` does,
// the others keep their defaults.
template <class Record, class Fields>
Record decodeFields(const JsonReader& reader, const Fields& fields) {
    reader.requireObject();
    Record record;
    readFields(reader, fields, record);
    return record;
}

// Reads the fields of `record` whose keys are present, as `readIfPresent` does.
template <class Fields, class Record>
void readFieldsIfPresent(const JsonReader& reader, const Fields& fields, Record& record) {
    fields([&](const char* key, auto& field) { readIfPresent(reader, key, field); }, record);
}

// Defines `Type::toJson` and `Type::fromJson` from the field table `fields`:
// every field written (an optional one only when present), a plain field's key
// required and an optional one's not. Use inside namespace selvarin.
#define SELVARIN_RECORD_JSON_FROM_FIELDS(Type, fields)                         \
    platform::Json Type::toJson(const platform::JsonCoding& coding) const {    \
        return json::encodeFields(fields, *this, coding);                      \
    }                                                                          \
    Type Type::fromJson(const platform::JsonReader& reader) {                  \
        return json::decodeFields<Type>(reader, fields);                       \
    }

// The same for a record that holds no dates, whose `toJson()` takes no coding.
#define SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(Type, fields)                   \
    platform::Json Type::toJson() const {                                      \
        return json::encodeFields(fields, *this, {});                          \
    }                                                                          \
    Type Type::fromJson(const platform::JsonReader& reader) {                  \
        return json::decodeFields<Type>(reader, fields);                       \
    }

// The reader of the member `key` of the object `reader` holds.
inline JsonReader memberReader(const JsonReader& reader, const Json& value, const std::string& key) {
    return JsonReader(value, reader.coding(), reader.path().empty() ? key : reader.path() + "." + key);
}

// A JSON object keyed by texts.
template <class V>
std::map<std::string, V> decodeTextMap(const JsonReader& reader) {
    reader.requireObject();
    std::map<std::string, V> out;
    for (auto it = reader.json().begin(); it != reader.json().end(); ++it)
        out.emplace(it.key(), platform::JsonDecode<V>::decode(memberReader(reader, it.value(), it.key())));
    return out;
}

// A JSON object keyed by integers in decimal: digits with an optional minus
// sign, nothing else. Two names of one integer ("01", "1"): the later in key
// order wins.
template <class V>
std::map<std::int64_t, V> decodeIntegerMap(const JsonReader& reader) {
    reader.requireObject();
    std::map<std::int64_t, V> out;
    for (auto it = reader.json().begin(); it != reader.json().end(); ++it) {
        const std::string& name = it.key();
        std::int64_t key = 0;
        const char* end = name.data() + name.size();
        const auto [ptr, error] = std::from_chars(name.data(), end, key);
        if (name.empty() || error != std::errc() || ptr != end) reader.fail("\"" + name + "\" is not an integer");
        out.insert_or_assign(key, platform::JsonDecode<V>::decode(memberReader(reader, it.value(), name)));
    }
    return out;
}

}  // namespace json
}  // namespace selvarin

namespace selvarin::platform {

template <class V>
struct JsonDecode<std::map<std::string, V>> {
    static std::map<std::string, V> decode(const JsonReader& r) { return selvarin::json::decodeTextMap<V>(r); }
};
template <class V>
struct JsonDecode<std::map<std::int64_t, V>> {
    static std::map<std::int64_t, V> decode(const JsonReader& r) { return selvarin::json::decodeIntegerMap<V>(r); }
};
template <>
struct JsonDecode<std::vector<std::uint8_t>> {
    static std::vector<std::uint8_t> decode(const JsonReader& r) { return r.asData(); }
};

}  // namespace selvarin::platform
