// The safe read of one small file the application carries in its resources
// (a help guide, the release information): the resources folder must not be
// reached through a symbolic link, and neither the folder holding the file nor
// the file may be one; the file must be a regular file within a size limit that
// does not change while it is read. No state; any thread.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace selvarin {

// The bytes of `name` in the folder `subfolder` of `resources` ("" for the
// resources folder itself), at most `limit` of them, read in pieces of 4,096
// bytes. None when `resources` is absent or relative, reached through a link,
// the folder or file is missing, a link or not of its kind, the file is larger
// than `limit`, a read fails (one interrupted by a signal is repeated), or its
// size or modification time changed while it was read. Both descriptors are
// closed through `files` on every path. Touches the disk; never throws for
// what it reads.
std::optional<std::string> readResourceFile(platform::FileSystem& files,
                                            const std::optional<std::filesystem::path>& resources,
                                            const std::string& subfolder, const std::string& name, std::size_t limit);

}  // namespace selvarin
