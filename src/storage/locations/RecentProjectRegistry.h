// The recent-projects list: the last twelve project folders opened, newest
// first, kept in "Selvarin/RecentProjects.json" under the current data root in
// the platform coder's default form. Saving never reports an error (the file
// keeps its previous content); reading treats a damaged file as an empty list.
// No state, no lock: the list is changed by the store on the main thread and
// each write replaces the file whole and atomically.
#pragma once

#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

class ExternalStorage;

struct RecentProjectEntry {
    std::string path;  // the project's root path: the identity of an entry
    std::string name;
    platform::Date openedAt;
    std::optional<platform::Uuid> grantID;
    std::optional<platform::Uuid> projectID;

    // Absent IDs are left out.
    platform::Json toJson(const platform::JsonCoding& coding) const;
    static RecentProjectEntry fromJson(const platform::JsonReader& reader);

    friend bool operator==(const RecentProjectEntry&, const RecentProjectEntry&) = default;
};

namespace RecentProjectRegistry {

inline constexpr std::size_t kMaxEntries = 12;
inline constexpr std::size_t kMaxFileBytes = 2097152;
inline constexpr const char* kFile = "Selvarin/RecentProjects.json";

// The file under `storage`'s current data root, or none when the data root
// cannot be had.
std::optional<std::filesystem::path> defaultURL(ExternalStorage& storage);

// Writes the first twelve entries to `to` (nothing without a URL), creating its
// folder. Every error is dropped. Touches the disk through `files`.
void save(const std::vector<RecentProjectEntry>& entries, const std::optional<std::filesystem::path>& to,
          platform::FileSystem& files);

// The list in `from`, at most 2 MiB read; a missing, unreadable, oversized or
// damaged file, a link at it or at a folder on the way (or no URL) gives an
// empty list. Touches the disk through `files`.
std::vector<RecentProjectEntry> load(const std::optional<std::filesystem::path>& from,
                                     platform::FileSystem& files);

// The file's bytes and their strict reading (throws the decoding error).
std::string encode(const std::vector<RecentProjectEntry>& entries);
std::vector<RecentProjectEntry> decode(std::string_view bytes);

// `entries` with `opened` at the front, its path's older entry removed, and no
// more than twelve kept.
std::vector<RecentProjectEntry> remembering(std::vector<RecentProjectEntry> entries, RecentProjectEntry opened);

}  // namespace RecentProjectRegistry
}  // namespace selvarin
