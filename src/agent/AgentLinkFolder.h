// The folder the agent and the application share: "Selvarin-ChatGPT/v1"
// inside the folder the user chose, with "requests", "responses", "jobs",
// "state.json" and "receiver.lock". Preparing it checks the chosen folder,
// keeps it out of the open photo folder and makes the folders (0700); the
// receiver lock is an exclusive flock on "receiver.lock" that keeps a second
// running application away. Touches the disk; any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <filesystem>
#include <optional>

namespace selvarin::AgentLinkFolder {

inline constexpr const char* kRootName = "Selvarin-ChatGPT/v1";

// The link root of the chosen folder.
std::filesystem::path root(const std::filesystem::path& chosen);

// Checks `chosen` (the link path test: the shared-folder refusal, then a plain
// absolute path with no link anywhere on it, else SelvarinAgentFailure::invalid),
// refuses a link root inside `photoFolder` (the open project's folder, its
// links resolved; invalid), then makes the link root and its "requests",
// "responses" and "jobs" with mode 0700 (existing folders are kept as they are).
// Throws those refusals and the creation's errors.
void prepare(platform::FileSystem& files, const std::filesystem::path& chosen,
             const std::optional<std::filesystem::path>& photoFolder);

// Opens "receiver.lock" in `root` (made 0600 when missing, never through a
// link) and takes an exclusive, non-blocking flock on it, held until the
// descriptor is closed. Throws SelvarinAgentFailure::locked when the file
// cannot be opened, is not a regular file, or another holder has the lock;
// the path's refusals as `prepare`.
UniqueFd lock(platform::FileSystem& files, const std::filesystem::path& root);

}  // namespace selvarin::AgentLinkFolder
