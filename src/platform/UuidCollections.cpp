/*
 * Writes a UUID set as a JSON array and reads it back; equal sets give equal arrays, whatever
 * order their members were inserted in.
 */
#include "platform/UuidCollections.h"

namespace selvarin::platform {

Json encodeUuidSet(const std::set<Uuid>& set) {
    Json out = Json::array();
    for (const auto& id : set) out.push_back(id.text());
    return out;
}

std::set<Uuid> decodeUuidSet(const JsonReader& reader) {
    std::set<Uuid> out;
    const std::size_t count = reader.size();
    for (std::size_t i = 0; i < count; ++i) out.insert(reader.element(i).asUuid());
    return out;
}

}  // namespace selvarin::platform
