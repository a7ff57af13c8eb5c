// The file steps the backups share, every call through the FileSystem given:
// the walk of a folder tree through descriptors without following a link, a
// new file published under its name only when that name is free, and the
// removal of a folder tree the backup made itself. No state: any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace selvarin::BackupFiles {

inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One entry met by walk: its path below the walked folder ("a/b.json"), the
// open folder that holds it and its name there.
struct WalkEntry {
    const std::string& relative;
    int folder;
    const std::string& name;
};

// Visits every entry below the open folder `root`, depth first: the names of
// a folder in byte order, a folder before what it holds. The visitor looks at
// the entry itself (without following a link) and returns true to walk into
// it, which it must do only for a folder; the folder is then opened without
// following a link. Throws AccessFailure::authorization when `root` cannot be
// listed, PosixError when a folder below it cannot be opened or listed, and
// whatever the visitor throws. Reads the disk.
void walk(platform::FileSystem& files, int root, const std::function<bool(const WalkEntry&)>& visit);

// Writes `bytes` to a new temporary file in the open folder `folder` (mode
// 0600), syncs it and renames it to `name` only when no entry has that name
// (an existing one gives PosixError EEXIST and is left as it is; a file
// system without the exclusive rename gives its own error, never a weaker
// rename), then, with
// `syncFolder`, syncs the folder (without it the caller does). A failure
// before the rename removes the temporary. Throws PosixError. Touches the disk.
void publishNewFile(platform::FileSystem& files, int folder, const std::string& name, std::string_view bytes,
                    bool syncFolder = true);

// The same for the absolute `file`, whose missing folders are made first
// (mode 0700), walking from "/" without following a link.
void publishNewFile(platform::FileSystem& files, const std::filesystem::path& file, std::string_view bytes);

}  // namespace selvarin::BackupFiles
