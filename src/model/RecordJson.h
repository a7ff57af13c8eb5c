// Helpers the saved records share for their JSON forms: optional keys left
// out when absent, UUID-keyed maps read the way the records were always read
// (a repeated key: the later pair wins), and the coder that writes and reads a
// record from its table of fields. They build trees inline: for the files that
// code records (headers name their enumerations through model/RawTextEnum.h).
// Pure functions; safe on any thread.
#pragma once

#include "model/RawTextEnum.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/Uuid.h"
#include "platform/UuidCollections.h"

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

// Reads every field of `record` as `read` does. `reader` must be an object.
template <class Fields, class Record>
void readFields(const JsonReader& reader, const Fields& fields, Record& record) {
    fields([&](const char* key, auto& field) { read(reader, key, field); }, record);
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

template <class V>
struct JsonDecode<std::map<std::string, V>> {
    static std::map<std::string, V> decode(const JsonReader& r) { return selvarin::json::decodeTextMap<V>(r); }
};

}  // namespace selvarin::platform
