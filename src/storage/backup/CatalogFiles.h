// The five ways the catalog transfer touches a catalog folder (the external
// data folder: "SelvarinCatalog.json" and "Data") or a catalog package, and
// nothing else does: the path rule of what may exist there at all, the check
// of a folder path that gives its identity, the bounded read of one file
// through descriptors, the scan of a whole tree into memory that stops at
// anything the rule refuses instead of skipping it, and the proof that an
// open folder, its path and a remembered identity are still one folder. Only
// CatalogTransfer and its checks use them. Nothing here writes. No state: any
// thread, every file call through the FileSystem given.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace selvarin::CatalogFiles {

// Relative path ("Data/Projects/X.recovery.json") to the whole file's bytes.
using FileMap = std::map<std::string, std::string>;

inline constexpr std::size_t kMaxScanEntries = 30000;
inline constexpr std::size_t kMaxScanFiles = 10000;
inline constexpr std::uint64_t kMaxScanBytes = 536870912;  // 512 MiB
inline constexpr std::uint64_t kMaxFileBytes = 134217728;  // 128 MiB
inline constexpr std::size_t kMaxReadRequest = 1048576;    // 1 MiB

inline constexpr const char* kCatalogFile = "SelvarinCatalog.json";
inline constexpr const char* kManifestFile = "catalog-manifest.json";
inline constexpr const char* kUnknownAreaPrefix = "未知の記録領域があるため、取りこぼさず停止しました：";

// Whether `relative` may exist in a catalog or package as a folder
// (`isFolder`) or as a file: "SelvarinCatalog.json"; "Data" as a folder;
// below "Data" one of its eight areas with folders and ".json" files
// (".csv" too in "Backups"; only "RecentProjects.json" and "OperationJournal"
// in "Selvarin"); "Data-before-<UUID>" judged as "Data". Hidden names, "..",
// a leading "/", "//" and NUL are refused. Pure.
bool allowed(std::string_view relative, bool isFolder);

// The identity (volume ":" inode) of the folder at `folder`, which must be a
// local place (StorageFailure::unsafeLocation otherwise) given by a path that
// is absolute, standardized, without a link anywhere and without NUL
// (AccessFailure::invalidPath). Throws the errors of ExternalStorage::identity.
// Reads the disk.
std::string directory(const std::filesystem::path& folder);

// The bytes of the regular file `relative` below `root`, opened through
// descriptors without following a link, at most 128 MiB, read in requests of
// at most 1 MiB, and checked to have neither shrunk, grown nor changed its
// size or modification time while read. Throws AccessFailure::invalidPath (a
// bad path, a missing folder or file, a link, not a regular file, too large),
// StorageFailure::disconnected (the root cannot be opened),
// StorageFailure::conflict (changed while read), PosixError (a failed read).
std::string read(platform::FileSystem& files, const std::filesystem::path& root, std::string_view relative);

// Every regular file below `root` that the path rule allows, read with
// `read`: ".DS_Store" files are passed over; with `package` the top-level
// "catalog-manifest.json"; with `skipCache` the top-level "PreviewCache" and
// all below it. Throws AccessFailure::authorization (the root cannot be
// listed), AccessFailure::invalidPath (a link, a special file, more than
// 10,000 files), StorageFailure::capacity (more than 30,000 entries or 512
// MiB), OLError::unsafe (kUnknownAreaPrefix + the first path the rule
// refuses), the errors of `read` and of the walk.
FileMap scan(platform::FileSystem& files, const std::filesystem::path& root, bool package, bool skipCache);

// Refuses (StorageFailure::identity) unless the open folder `descriptor` and
// the folder at `path` (not a link) are the same file, and `directory(path)`
// gives exactly `identity` (its own errors pass).
void validateParentDescriptor(platform::FileSystem& files, int descriptor, const std::filesystem::path& path,
                              const std::string& identity);

}  // namespace selvarin::CatalogFiles
