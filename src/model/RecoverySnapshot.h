// The content of a project's recovery snapshot file: the project record, its
// two companion records and, with an external data folder, the storage
// binding and the view position. Each record keeps its own JSON form inside.
// A plain value.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/StorageBinding.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <optional>

namespace selvarin {

struct RecoverySnapshot {
    ProjectRecord project;
    ProjectExtensionRecord extensionRecord;
    ProjectV12Record v12;
    std::optional<StorageBinding> storageBinding;
    std::optional<LocalViewResume> localViewResume;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The three records are required; a missing or null optional is absent.
    static RecoverySnapshot fromJson(const platform::JsonReader& reader);

    friend bool operator==(const RecoverySnapshot&, const RecoverySnapshot&) = default;
};

// The records of a snapshot held by reference, so that a writer composes the
// snapshot's text without copying them. Valid while the records it names live.
struct RecoverySnapshotView {
    const ProjectRecord& project;
    const ProjectExtensionRecord& extensionRecord;
    const ProjectV12Record& v12;
    const std::optional<StorageBinding>& storageBinding;
    const std::optional<LocalViewResume>& localViewResume;

    RecoverySnapshotView(const ProjectRecord& projectRecord, const ProjectExtensionRecord& extension,
                         const ProjectV12Record& v12Record, const std::optional<StorageBinding>& binding,
                         const std::optional<LocalViewResume>& viewResume)
        : project(projectRecord),
          extensionRecord(extension),
          v12(v12Record),
          storageBinding(binding),
          localViewResume(viewResume) {}
    // NOLINTNEXTLINE(google-explicit-constructor): a snapshot is viewed wherever a view is asked for.
    RecoverySnapshotView(const RecoverySnapshot& snapshot)
        : RecoverySnapshotView(snapshot.project, snapshot.extensionRecord, snapshot.v12, snapshot.storageBinding,
                               snapshot.localViewResume) {}

    // The same JSON as the snapshot's own toJson.
    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The snapshot's JSON with the project's `assets` and `groups` and the
    // v12 record's `undoHistory` and `redoHistory` as empty arrays.
    platform::Json toJsonFrame(const platform::JsonCoding& coding) const;
};

}  // namespace selvarin
