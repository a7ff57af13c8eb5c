// The small file questions proposing and installing a recovery ask of the data
// folder, all through the file calls given: whether something stands at a
// path, the names in a folder, and the digest of what stands at a target. No
// link is followed. No state: any thread.
#pragma once

#include "platform/FileSystem.h"

#include <filesystem>
#include <string>
#include <vector>

namespace selvarin::RecoveryDataFiles {

// The text standing for "nothing was there" in a plan's prior digests.
inline constexpr const char* kMissing = "missing";

// True when anything (a file, a folder, a link) stands at `path`. Throws
// PosixError when the system cannot tell.
bool present(platform::FileSystem& files, const std::filesystem::path& path);

// The names in the folder `folder`, in the order the system gives them.
// Throws PosixError (a missing folder, a link, not a folder).
std::vector<std::string> names(platform::FileSystem& files, const std::filesystem::path& folder);

// The lower-case hex SHA-256 of the file at `path` read in full, or kMissing
// when nothing stands there. Throws the errors of StateMigration::checkedRead.
std::string digestOrMissing(platform::FileSystem& files, const std::filesystem::path& path);

}  // namespace selvarin::RecoveryDataFiles
