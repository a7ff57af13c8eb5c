// Opening an absolute path one component at a time from "/" without following
// any symbolic link on the way, for files outside a project root (the agent's
// shared folder, the application's own folders); the one-folder step that every
// descriptor walk of the file layer takes; and the bounded read and the full
// write on an open descriptor. Every call goes through the FileSystem given.
// Any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <string>
#include <string_view>

namespace selvarin::pathwalk {

// Opens the folder `name` (one component) in the open folder `parent` without
// following a link. With `create`, makes it first when missing, with mode 0700
// whatever the umask; an existing folder keeps its mode. The caller keeps
// ownership of `parent`. Throws PosixError.
UniqueFd openChildDirectory(platform::FileSystem& files, int parent, const std::string& name, bool create);

// Opens the folder at `absolute` (standardized). With `create`, missing folders
// are made with mode 0700; existing ones keep theirs. Throws PosixError (ELOOP
// or ENOTDIR for a link or a file on the way).
UniqueFd openDirectory(platform::FileSystem& files, const std::string& absolute, bool create);

// openDirectory for a folder of the application's own: a link or a file on
// the way is refused with AccessFailure::invalidPath (the path refusal the
// user reads), every other failure is thrown as openDirectory throws it.
UniqueFd openOwnDirectory(platform::FileSystem& files, const std::string& absolute, bool create);

// Opens the file at `absolute` with `flags` (O_NOFOLLOW and O_CLOEXEC are
// added), its folders walked as above without creating any. Throws PosixError.
UniqueFd openFile(platform::FileSystem& files, const std::string& absolute, int flags);

// Reads at most `limit` + 1 bytes from `fd` (so a caller can tell "over the
// limit" from "at the limit"); `expected` as platform::readBounded. Throws PosixError.
std::string readBounded(platform::FileSystem& files, int fd, std::size_t limit, std::size_t expected = 0);

// Writes all of `bytes` to `fd`, retrying after EINTR and short writes.
// Throws PosixError named by `operation` ("write <name>").
void writeAll(platform::FileSystem& files, int fd, std::string_view bytes, const std::string& operation);

// Removes the folder `name` in the open folder `parent` with everything in
// it, following no link (a link inside is removed, never what it points to).
// Best effort: what cannot be removed stays, and nothing is reported; the
// callers remove their own staging folders after a failure they report
// themselves. Touches the disk.
void removeTree(platform::FileSystem& files, int parent, const std::string& name) noexcept;

}  // namespace selvarin::pathwalk
