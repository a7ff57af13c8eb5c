// The fingerprint that ties saved records to one photo folder: the folder's
// storage identity and a SHA-256 over the file-system identity, size and times
// of every photo of the project (no contents are read). It changes when a photo
// is replaced, moved, renamed or touched, and not otherwise. No shared state:
// any thread. Everything is looked up through one folder descriptor, and the
// folder path is checked before and after, so a swapped folder is caught.
#pragma once

#include "model/StorageBinding.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace selvarin {

struct ProjectRecord;

namespace SourceFingerprint {

// The binding of `project` to its photo folder (projectRootPath). Reads the
// disk. Throws StorageFailure::identity (folder or photo not the expected one,
// a size other than the recorded byteSize), AccessFailure::invalidPath (a path
// that could leave the folder) and the errors of ExternalStorage::identity.
StorageBinding binding(const ProjectRecord& project);

// The folder path must still be a folder (not a link) with the device and inode
// of `opened`, and have the storage identity `identity`. Throws
// StorageFailure::identity, or the error ExternalStorage::identity reports.
void validateRoot(const std::filesystem::path& folder, const struct stat& opened, const std::string& identity);

// The stat record of the regular file at `relative` below the open folder
// `under`, no link followed. `under` is not closed. Throws
// AccessFailure::invalidPath for a malformed path and StorageFailure::identity.
struct stat sourceStat(std::string_view relative, int under);

}  // namespace SourceFingerprint
}  // namespace selvarin
