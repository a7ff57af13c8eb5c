// Containment of a relative path under a root folder: the check run before
// every file operation inside a project, data or external data folder. It only
// checks and locates: nothing is opened or created. Any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace selvarin::SafeProjectPath {

// The location of `relative` under `under`, with links resolved. Refuses a
// root that is itself a symbolic link (AccessFailure::invalidPath); an empty,
// absolute, NUL-holding or ".." path, an existing symbolic link on the way, or
// a result outside the root (OLError::unsafe with the path in its message).
// Reads link and file types on the disk.
std::filesystem::path resolve(std::string_view relative, const std::filesystem::path& under);

}  // namespace selvarin::SafeProjectPath
