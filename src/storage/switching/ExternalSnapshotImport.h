// The copy of a project's records found in an older place into the external
// data folder as its first recovery snapshot: pretty printed, bound to its
// photo folder, with the view position when it fits the project, and never
// replacing a snapshot that is there. No state; touches the disk, off the
// main thread.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "storage/persistence/PersistenceService.h"

#include <optional>

namespace selvarin::ExternalSnapshotImport {

// Writes "Projects/<ID>.recovery.json" of the external "Data" through
// `service`. Refuses outside external mode or with companion records of
// another project (StorageFailure::identity), while a recovery of the
// project is pending (its refusal), when the snapshot exists
// (StorageFailure::conflict) and without three times its size free
// (StorageFailure::capacity); proves it reads back to the same bytes
// (StorageFailure::interrupted) and its binding. A snapshot written stays
// when a later check fails.
void importExternalSnapshot(PersistenceService& service, const ProjectRecord& project,
                            const ProjectExtensionRecord& extra, const ProjectV12Record& history,
                            const std::optional<LocalViewResume>& view);

}  // namespace selvarin::ExternalSnapshotImport
