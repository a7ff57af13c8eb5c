// The record guards that stand before every open and save of a project's
// records: no read or write while a recovery install of the project is
// unfinished, no silent fresh start while older copies of a project lie
// without its current snapshot, and an explanation, with the file that may
// repair it, of a current record that cannot be loaded. They never write, move
// or delete. No state, no lock of their own: any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/Uuid.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "storage/locations/PersistenceLocations.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::CatalogRecovery {

// Limit of JSON files taken from the data folder's "Backups" tree.
inline constexpr std::size_t kMaxBackupScan = 10000;
// The folders of the external "Data/Backups" that a legacy record migration
// fills with its copies of the older records: this prefix and a UUID.
inline constexpr const char* kMigrationBackupPrefix = "Legacy-";

// True when the record carries a version this build does not know: a
// top-level "version", or the "version" of a "storageBinding" or
// "localViewResume" object, that is a whole number other than 1, or a
// "schemaVersion"/"schema_version" anywhere that is such a number. Bytes that
// are not JSON are damaged, not of an unknown version: false.
bool unknown(std::string_view bytes);

// The raw identity of a saved record without decoding it: its root path and
// project ID texts, read from the nested "project" object when there is one.
struct RawIdentity {
    std::optional<std::string> rootPath;
    std::optional<std::string> projectID;
};
RawIdentity rootAndID(std::string_view bytes);

// Refuses while a readable version-1 plan in `data`/"RecoveryPending" names
// this root path or project, and refuses every open while a plan there cannot
// be verified. Reads the disk.
void checkPendingOpen(platform::FileSystem& files, const std::string& rootPath, const std::optional<platform::Uuid>& projectID,
                      const std::filesystem::path& data);

// Refuses while anything exists at "RecoveryPending/<ID>.json" in `data`,
// with that path as candidate. Does not read the plan.
void requireNoPending(const platform::Uuid& projectID, const std::filesystem::path& data);

// Refuses while any ".json" name is in `data`/"RecoveryPending".
void requireNoAnyPending(const std::filesystem::path& data);

// Refuses when `directory` (and, when it is the current external Projects
// folder, the data folder's "Views", "Bindings" and "Backups") holds a leftover
// record of this folder or project: a previous copy, a companion, a binding or
// a backup. The candidate is the leftover when its name holds ".recovery.".
// The copies of a legacy record migration are looked at last; an issue that
// names one of them says so (migrationCopiesOnly).
void requireNoOrphan(platform::FileSystem& files, const std::string& rootPath, const std::optional<platform::Uuid>& projectID,
                     const std::filesystem::path& directory, PersistenceLocations& locations);

// The issue to raise in place of `underlying` for the current record `current`
// that failed to read or verify: an unknown version, a previous copy of this
// folder or project to offer, or no usable copy. Reads the disk; never throws.
CatalogRecoveryIssue damaged(platform::FileSystem& files, const std::filesystem::path& current, const std::string& rootPath,
                             const std::optional<platform::Uuid>& projectID, const std::exception_ptr& underlying);

}  // namespace selvarin::CatalogRecovery
