// A bounded read of one small record file (the selection, the catalog identity,
// the grants and the recent-projects list). The file is opened once, its path
// walked from "/" one component at a time without following any link, and
// without blocking on a pipe; its type and size are
// checked on the open descriptor and at most the limit plus one byte is read,
// so a file that grows meanwhile is still refused. No state: any thread.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace selvarin::RecordFileRead {

// The bytes of the regular file at `file`, or none when nothing is there.
// Throws AccessFailure::invalidPath (a link at the file or at a folder on the
// way, not a regular file, larger than
// `limit` by its size or by the bytes read) and PosixError. Touches the disk.
std::optional<std::string> readIfPresent(platform::FileSystem& files, const std::filesystem::path& file,
                                         std::size_t limit);

}  // namespace selvarin::RecordFileRead
