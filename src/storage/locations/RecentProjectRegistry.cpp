#include "storage/locations/RecentProjectRegistry.h"

#include "model/RecordJson.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/files/RecordFileRead.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr auto entryFields = [](auto&& visit, auto&... records) {
    visit("path", records.path...);
    visit("name", records.name...);
    visit("openedAt", records.openedAt...);
    visit("grantID", records.grantID...);
    visit("projectID", records.projectID...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(RecentProjectEntry, entryFields)

namespace RecentProjectRegistry {

std::optional<std::filesystem::path> defaultURL(ExternalStorage& storage) {
    try {
        return AppStorageLocations::support(storage) / kFile;
    } catch (const std::exception&) {
        // Without a data root there is no list to read or write.
        return std::nullopt;
    }
}

std::string encode(const std::vector<RecentProjectEntry>& entries) {
    platform::Json array = platform::Json::array();
    for (std::size_t i = 0; i < entries.size() && i < kMaxEntries; ++i) {
        array.push_back(entries[i].toJson(platform::JsonCoding::platformDefault()));
    }
    return platform::writeJson(array, platform::JsonWriteOptions::platformDefault());
}

std::vector<RecentProjectEntry> decode(std::string_view bytes) {
    const platform::Json value = platform::parseJson(bytes);
    return platform::JsonReader(value, platform::JsonCoding::platformDefault()).asArray<RecentProjectEntry>();
}

void save(const std::vector<RecentProjectEntry>& entries, const std::optional<std::filesystem::path>& to,
          platform::FileSystem& files) {
    if (!to) return;
    try {
        AtomicRecordWriter::write(files, encode(entries), *to, to->parent_path(), false);
    } catch (const std::exception&) {
        // The list stays in the store; the next successful save writes it.
    }
}

std::vector<RecentProjectEntry> load(const std::optional<std::filesystem::path>& from, platform::FileSystem& files) {
    if (!from) return {};
    try {
        const auto bytes = RecordFileRead::readIfPresent(files, *from, kMaxFileBytes);
        if (!bytes) return {};
        return decode(*bytes);
    } catch (const std::exception&) {
        // A damaged list reads as empty; the next save replaces it.
        return {};
    }
}

std::vector<RecentProjectEntry> remembering(std::vector<RecentProjectEntry> entries, RecentProjectEntry opened) {
    std::erase_if(entries, [&](const RecentProjectEntry& entry) { return entry.path == opened.path; });
    entries.insert(entries.begin(), std::move(opened));
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    return entries;
}

}  // namespace RecentProjectRegistry
}  // namespace selvarin
