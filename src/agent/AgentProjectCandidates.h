// The search of the agent photo libraries for project candidates: the
// folders directly inside a library (one level deep, and their fixed "静止画"
// subfolder) that hold photos or were opened as projects before. Each
// candidate is a small JSON object with a stable id, the SHA-256 of its
// library, folder, folder identity and saved project; nothing is kept between
// searches. Any failure ends the whole search: no partial list. Blocking file
// work on the caller's thread; every file call goes through the file system given.
#pragma once

#include "agent/AgentPhotoLibrary.h"
#include "model/ProjectRecord.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "storage/access/AccessGrant.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

// The saved record of a project in the folder at a path, or none; may throw.
using AgentSavedProjectLookup =
    std::function<std::optional<ProjectRecord>(const std::string& rootPath, const platform::Uuid& projectID)>;

namespace AgentPhotoLibraryStore {

inline constexpr std::size_t kMaxQueryCharacters = 120;
inline constexpr std::size_t kMaxLibraryEntries = 20000;
inline constexpr std::size_t kMaxCandidateEntries = 50000;
inline constexpr const char* kStillsFolder = "静止画";

// The photo files counted: the scanner's extensions, compared in lower case.
const std::set<std::string>& imageExtensions();

// The candidates of `libraries` whose folder name contains `query` (ignoring
// case and diacritics; empty: every folder), libraries in the given order,
// each library's folders in name order, at most one per folder. Throws
// SelvarinAgentFailure::invalid for a query over 120 characters or holding
// "/" or NUL, and every failure of the search: AccessFailure (identity,
// invalidPath, authorization), SelvarinAgentFailure::invalid for a folder over
// its entry limit, the place refusals and the system's errors.
std::vector<platform::Json> candidates(platform::FileSystem& files, const std::vector<AgentPhotoLibrary>& libraries,
                                       std::string_view query, const std::vector<AccessGrant>& grants,
                                       const AgentSavedProjectLookup& savedProject);

// The same search for the folders whose name is exactly `name`, with no limit
// on the name: the application's own look-up of a candidate it listed before.
std::vector<platform::Json> candidatesNamed(platform::FileSystem& files,
                                            const std::vector<AgentPhotoLibrary>& libraries, const std::string& name,
                                            const std::vector<AccessGrant>& grants,
                                            const AgentSavedProjectLookup& savedProject);

// The candidate of the folder `folder` of `library`, shown as `displayName`:
// a saved project (both `saved` and `grant`, which must agree with the folder)
// or a folder with photos directly in it; none for a folder without photos.
std::optional<platform::Json> candidate(platform::FileSystem& files, const std::filesystem::path& folder,
                                        const AgentPhotoLibrary& library, const std::string& displayName,
                                        const std::optional<ProjectRecord>& saved,
                                        const std::optional<AccessGrant>& grant);

}  // namespace AgentPhotoLibraryStore
}  // namespace selvarin
