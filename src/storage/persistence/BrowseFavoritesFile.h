// Where this computer keeps the browse favourites and how their bytes are
// read and written: one file, "browsingFavorites.v1.json" in the config
// folder beside the preferences, at most 65,536 bytes, read without following
// a link or blocking on a pipe and replaced atomically, each write confirmed
// by reading it back. No state; main thread (the favourites' only writer).
#pragma once

#include "platform/FileSystem.h"
#include "model/BrowseFavoritesArchive.h"
#include "platform/Folders.h"
#include "storage/files/AtomicRecordWriter.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::BrowseFavoritesFile {

inline constexpr const char* kFileName = "browsingFavorites.v1.json";
inline constexpr std::size_t kMaxBytes = BrowseFavoritesArchive::kMaxBytes;

// The file in the config folder of `folders`; nothing is created.
std::filesystem::path defaultURL(const platform::Folders& folders);

// The file's bytes, or none when there is no file. Throws
// AccessFailure::invalidPath for a link, a pipe or anything else that is not
// a regular file, and for a file over 65,536 bytes; PosixError when it cannot
// be read. Touches the disk.
std::optional<std::string> read(platform::FileSystem& files, const std::filesystem::path& file);

// Replaces the file with `bytes` (its folder created 0700 when missing) and
// reads it back. When the write fails or the bytes read back differ, puts
// the previous content back (removes the file when there was none) and
// throws BrowseFilterFailure::storage; it throws the same, writing nothing,
// when what stands at `file` now cannot be read as above. `checkpoint` is
// handed to the atomic writer of the new bytes. Touches the disk.
void write(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& file,
           const AtomicRecordCheckpointHook& checkpoint = {});

}  // namespace selvarin::BrowseFavoritesFile
