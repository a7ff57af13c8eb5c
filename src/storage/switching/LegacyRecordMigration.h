// The copy of a project's older records into the external data folder once
// the user accepts the offer an open made: the records are checked against
// the photos (capture time, camera model and serial), every older record
// file is copied into "Backups/Legacy-<UUID>" of the external "Data", the
// records become the project's recovery snapshot there and are found again
// unchanged. The older records are only read. No state; runs off the main
// thread (it reads photos and writes records).
#pragma once

#include "model/LocalViewResume.h"
#include "model/PhotoAccessCheck.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/FileSystem.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/PersistenceService.h"

#include <array>
#include <filesystem>
#include <optional>

namespace selvarin::LegacyRecordMigration {

// The records found in the older place, and the photo folder they belong to.
struct OlderRecords {
    ProjectRecord project;
    ProjectExtensionRecord extra;
    ProjectV12Record history;
    std::filesystem::path root;
};

// What the migration works with; all must outlive the call.
struct Services {
    PersistenceService& persistence;  // a fresh one, over the application's data locations
    ExternalStorage& storage;
    platform::FileSystem& files;
    std::filesystem::path internalSupport;  // the internal support folder ("Ostrelle/Projects" is read there)
};

inline constexpr std::int64_t kReserve = 1048576;
// The record files of a records folder that are copied, in this order.
inline constexpr std::array<const char*, 5> kRecordFiles = {"project.json", "project.ostrelle-v1_1.json",
                                                            "project.ostrelle-v1_2.json", "判定一覧.csv",
                                                            "ファイル名対応表.csv"};

// Runs the migration. Returns the backup folder it wrote. Throws the
// workflow guard's refusal, the path checks' failures,
// StorageFailure::identity (a photo that does not match its record),
// StorageFailure::interrupted (a copy that does not read back the same, or
// an imported record not found again unchanged), the import's refusals
// and the disk's errors. What it wrote stays on a failure.
std::filesystem::path migrate(const Services& services, const OlderRecords& older,
                              const std::optional<LocalViewResume>& view);

// Whether the photo of each asset with a raw capture time still carries it,
// and the asset's camera model and serial where the record has them.
// Throws StorageFailure::identity for the first that does not. Reads photos.
void checkPhotos(const ProjectRecord& project, const std::filesystem::path& root);

}  // namespace selvarin::LegacyRecordMigration
