#include "storage/backup/StateBackupFormat.h"

#include "model/RecordJson.h"
#include "storage/locations/RecentProjectRegistry.h"

namespace selvarin::StateMigration {

namespace {

constexpr auto entryFields = [](auto&& visit, auto&... records) {
    visit("path", records.path...);
    visit("size", records.size...);
    visit("sha256", records.sha256...);
};

constexpr auto manifestFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("files", records.files...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(Entry, entryFields)
SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(Manifest, manifestFields)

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
