// Streamed SHA-256 of a file inside a folder the application holds open
// access to, opened relative to that folder without following links and
// without blocking, through the FileSystem given. No state: any thread.
#pragma once

#include "platform/FileSystem.h"
#include "storage/access/ResourceAccess.h"

#include <filesystem>
#include <string>

namespace selvarin::FileHasher {

inline constexpr std::size_t kReadChunk = 4194304;

// The lower-case hex SHA-256 of `file`, read in 4 MiB chunks (one held at a
// time). Throws AccessFailure::authorization when no context covers the file or
// it cannot be opened, AccessFailure::invalidPath when it is not a regular file
// (a pipe is refused at once, never waited on), the errors of
// SafeProjectPath::resolve and SecureProjectFiles::parent, and PosixError for a
// read. Touches the disk.
std::string sha256(platform::FileSystem& files, const std::filesystem::path& file, ResourceAccess& access);

// The path of `file` relative to `root` by text: as many leading characters
// removed as the standardized root has, then "/" trimmed from both ends. No
// containment check of its own.
std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace selvarin::FileHasher
