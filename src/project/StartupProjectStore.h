// Where the reopening at launch finds its project and how it earns the right
// to open it: the stored start-up target (or, without one, the newest recent
// project), checked against the remembered folder grant, the folder itself
// and the saved records before anything is opened; and the saving of the next
// target. No state; every function may run off the main thread, touching only
// what it is given.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/FileSystem.h"
#include "platform/PreferenceStore.h"
#include "platform/Uuid.h"
#include "project/StartupProjectTarget.h"
#include "storage/access/AccessGrant.h"
#include "storage/access/ActiveProjectContext.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::StartupProjectStore {

// The recent-projects file is read no further than this.
inline constexpr std::size_t kMaxRecentsBytes = 2097152;

// Opens access to the folder of a grant (ProjectAccessCoordinator::activate).
using Activate = std::function<std::shared_ptr<ActiveProjectContext>(const AccessGrant&)>;
// The validated saved record of the folder `rootPath` and the project, or none.
using Saved = std::function<std::optional<ProjectRecord>(const std::string& rootPath, const platform::Uuid& projectID)>;

// The target stored in `defaults`: refused over 16,384 bytes
// (AccessFailure::identity) and validated. Without one, the newest entry of
// the recent-projects file `recents` (the earliest in the file among equal
// times; older entries are never tried), which must name its project and
// grant (AccessFailure::authorization). None without a stored target and
// without a recent entry (no file, no location, an empty list). Throws the
// reading, decoding and validation failures.
std::optional<StartupProjectTarget> load(const platform::PreferenceStore& defaults,
                                         const std::optional<std::filesystem::path>& recents,
                                         platform::FileSystem& files);

// The access context to open the target with, once every identity agrees:
// the target's grant (by ID, with the same project and path), the context
// it activates (bound to the project, rooted at the path, a plain local
// folder) and the saved record of that folder and project, which the folder
// must still match. Throws AccessFailure::identity for any disagreement and
// passes on the failures of `activate`, `saved` and the folder checks; a
// context made before a failure is dropped.
std::shared_ptr<ActiveProjectContext> prepare(const StartupProjectTarget& target,
                                              const std::vector<AccessGrant>& grants, const Activate& activate,
                                              const Saved& saved);

// Validates the target, stores it under its key and flushes; succeeds only
// when the flush did and the key reads back as exactly the bytes written
// (SelvarinAgentFailure::save otherwise). Touches the disk.
void save(const StartupProjectTarget& target, platform::PreferenceStore& defaults);

}  // namespace selvarin::StartupProjectStore
