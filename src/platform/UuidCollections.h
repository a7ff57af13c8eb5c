// JSON forms of UUID-keyed maps and UUID sets as the records store them:
// a map is one array alternating each key's UUID text and its value (in key
// order when written); a set is an array of UUID texts (sorted when written).
// The writing builds trees inline: for the files that code records.
#pragma once

#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/Uuid.h"

#include <map>
#include <set>

namespace selvarin::platform {

template <class V, class EncodeValue>
Json encodeUuidMap(const std::map<Uuid, V>& map, EncodeValue&& encodeValue) {
    Json out = Json::array();
    for (const auto& [key, value] : map) {
        out.push_back(key.text());
        out.push_back(encodeValue(value));
    }
    return out;
}

// Fails on an odd length or a key that is not UUID text. A key given twice
// keeps its later value, as saved records have always been read.
template <class V>
std::map<Uuid, V> decodeUuidMap(const JsonReader& reader) {
    const std::size_t count = reader.size();
    if (count % 2 != 0) reader.fail("a UUID-keyed map needs an even number of elements");
    std::map<Uuid, V> out;
    for (std::size_t i = 0; i < count; i += 2) {
        Uuid key = reader.element(i).asUuid();
        out.insert_or_assign(key, JsonDecode<V>::decode(reader.element(i + 1)));
    }
    return out;
}

Json encodeUuidSet(const std::set<Uuid>& set);
// Repeated members are accepted and kept once.
std::set<Uuid> decodeUuidSet(const JsonReader& reader);

template <class V>
struct JsonDecode<std::map<Uuid, V>> {
    static std::map<Uuid, V> decode(const JsonReader& r) { return decodeUuidMap<V>(r); }
};
template <>
struct JsonDecode<std::set<Uuid>> {
    static std::set<Uuid> decode(const JsonReader& r) { return decodeUuidSet(r); }
};

}  // namespace selvarin::platform
