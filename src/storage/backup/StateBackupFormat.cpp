#include "storage/backup/StateBackupFormat.h"

#include "platform/JsonTree.h"
#include "storage/locations/RecentProjectRegistry.h"

namespace selvarin::StateMigration {

platform::Json Entry::toJson() const {
    platform::Json object = platform::Json::object();
    object["path"] = path;
    object["size"] = size;
    object["sha256"] = sha256;
    return object;
}

Entry Entry::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    Entry entry;
    entry.path = reader.get<std::string>("path");
    entry.size = reader.get<std::int64_t>("size");
    entry.sha256 = reader.get<std::string>("sha256");
    return entry;
}

platform::Json Manifest::toJson() const {
    platform::Json list = platform::Json::array();
    for (const Entry& entry : files) list.push_back(entry.toJson());
    platform::Json object = platform::Json::object();
    object["schemaVersion"] = schemaVersion;
    object["files"] = std::move(list);
    return object;
}

Manifest Manifest::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    Manifest manifest;
    manifest.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    manifest.files = reader.get<std::vector<Entry>>("files");
    return manifest;
}

std::string encodeManifest(const Manifest& manifest) {
    return platform::writeJson(manifest.toJson(), platform::JsonWriteOptions::platformDefault());
}

Manifest decodeManifest(std::string_view bytes) {
    const platform::Json value = platform::parseJson(bytes);
    return Manifest::fromJson(platform::JsonReader(value, platform::JsonCoding::platformDefault()));
}

std::string encodeRecentList(const std::vector<RecentProjectEntry>& entries) {
    platform::Json list = platform::Json::array();
    for (const RecentProjectEntry& entry : entries) list.push_back(entry.toJson(platform::JsonCoding::platformDefault()));
    return platform::writeJson(list, platform::JsonWriteOptions::platformDefault());
}

}  // namespace selvarin::StateMigration
