// The descriptor-level file steps every reader and writer shares, through a
// FileSystem: the interrupted-read loop, the bounded read, the full write, the
// walk of an absolute path one component at a time without following links,
// and the crash-safe replacement of one file in an open folder. No state: any
// thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::platform {

// Reads up to `size` bytes, retrying after EINTR; 0 at the end of the file.
// Throws PosixError named by `what`.
std::size_t readSome(FileSystem& files, int fd, char* buffer, std::size_t size, std::string_view what);

// Reads at most `limit` + 1 bytes (so a caller can tell "over the limit" from
// "at the limit"), through short reads and EINTR. `expected`, the size the
// caller found by fstat (0 when unknown), sizes the buffer so that a file of
// that size is read in one call straight into the result. Throws PosixError
// named by `what`.
std::string readBounded(FileSystem& files, int fd, std::size_t limit, std::string_view what = "read",
                        std::size_t expected = 0);

// Writes all of `bytes`, continuing after EINTR and short writes. Throws
// PosixError named by `operation`.
void writeAll(FileSystem& files, int fd, std::string_view bytes, std::string_view operation);

// Writes all of `pieces` one after another, as few writes as the system
// takes, continuing after EINTR and short writes. Throws as the above.
void writeAll(FileSystem& files, int fd, std::span<const std::string_view> pieces, std::string_view operation);

// The components of the absolute path `absolute` after lexical normalisation.
// Throws PosixError (EINVAL) for a relative path.
std::vector<std::string> absoluteComponents(const std::filesystem::path& absolute);

// Opens the folder `name` (one component) in the open folder `parent` without
// following a link. With `create`, makes it first when missing with mode 0700
// whatever the umask; an existing folder keeps its mode. The caller keeps
// `parent`. Throws PosixError (ELOOP or ENOTDIR for a link or a file).
UniqueFd openChildDirectory(FileSystem& files, int parent, const std::string& name, bool create);

// Opens the folder made of the first `count` of `components`, in one call
// when every folder is there and none is a link, else walked from "/" as
// above. Throws PosixError.
UniqueFd openDirectoryComponents(FileSystem& files, const std::vector<std::string>& components, std::size_t count,
                                 bool create);

// The points of publishReplacement at which its hook is called, in order.
enum class ReplacementStep { beforeWrite, beforeSync, beforeRename };

// Writes `bytes` to the new file `temporary` in the open folder `directory`
// (created exclusively, mode 0600 set on the descriptor), syncs it, closes it
// (a failed close reports a delayed write error) and renames it over `name`.
// A failure or a throwing `step` before the rename has completed removes the
// temporary and is rethrown: `name` is as it was. The folder is not synced;
// the caller does that and decides what its failure means. The caller keeps
// `directory`. Throws PosixError and the hook's errors. Touches the disk.
void publishReplacement(FileSystem& files, int directory, const std::string& name, std::string_view bytes,
                        const std::string& temporary, const std::function<void(ReplacementStep)>& step = {});

// The same, with the new file's bytes given as `pieces` written one after another.
void publishReplacement(FileSystem& files, int directory, const std::string& name,
                        std::span<const std::string_view> pieces, const std::string& temporary,
                        const std::function<void(ReplacementStep)>& step = {});

// The same, with no new file made: the new bytes are written over `reused`,
// the file open for writing only that lies in `directory` under `temporary`
// (and under no other name), from its start, it is cut to their length and
// its data are synced, then it is renamed over `name` as above. A failure
// removes `temporary` as above. Throws as above.
void publishReplacement(FileSystem& files, int directory, const std::string& name,
                        std::span<const std::string_view> pieces, const std::string& temporary, UniqueFd reused,
                        const std::function<void(ReplacementStep)>& step = {});

}  // namespace selvarin::platform
