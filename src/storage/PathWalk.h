// Opening an absolute path one component at a time from "/" without following
// any symbolic link on the way, for files outside a project root (the agent's
// shared folder, the application's own folders). Any thread.
#pragma once

#include "storage/UniqueFd.h"

#include <string>

namespace selvarin::pathwalk {

// Opens the folder at `absolute` (standardized). With `create`, missing folders
// are made with mode 0700; existing ones keep theirs. Throws PosixError (ELOOP
// or ENOTDIR for a link or a file on the way).
UniqueFd openDirectory(const std::string& absolute, bool create);

// Opens the file at `absolute` with `flags` (O_NOFOLLOW and O_CLOEXEC are
// added), its folders walked as above without creating any. Throws PosixError.
UniqueFd openFile(const std::string& absolute, int flags);

// Reads at most `limit` + 1 bytes from `fd` (so a caller can tell "over the
// limit" from "at the limit"). Throws PosixError.
std::string readBounded(int fd, std::size_t limit);

}  // namespace selvarin::pathwalk
