// The version-1.2 companion record of a project: undo and redo history,
// preparation progress, face pages, the starting values of the per-computer
// view modes, the pending draft and the focus workflow. Tied to the project by
// `projectID` and `coreRevision`. Decoding is strict and fills no defaults;
// the defaults of absent fields are applied by their readers. Plain values.
#pragma once

#include "model/FacePageMemory.h"
#include "model/FastUndoEntry.h"
#include "model/FocusWorkflowRecord.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;

struct PreparationAssetStamp {
    platform::Uuid assetID;
    std::int64_t byteSize = 0;
    std::optional<platform::Date> modifiedAt;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static PreparationAssetStamp fromJson(const platform::JsonReader& reader);

    friend bool operator==(const PreparationAssetStamp&, const PreparationAssetStamp&) = default;
};

// Progress of the comparison-preview preparation. The default value is the empty state.
struct PreparationState {
    std::vector<PreparationAssetStamp> assetStamps;
    std::int64_t totalShots = 0;
    std::int64_t preparedShots = 0;
    std::int64_t previewReadyShots = 0;
    bool nextGroupPreloaded = false;
    std::optional<platform::Date> updatedAt;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static PreparationState fromJson(const platform::JsonReader& reader);

    friend bool operator==(const PreparationState&, const PreparationState&) = default;
};

struct ProjectV12Record {
    std::int64_t schemaVersion = 1;
    platform::Uuid projectID;
    std::int64_t coreRevision = 0;
    bool fastBestMode = false;
    PreparationState preparation;
    std::vector<FastUndoEntry> undoHistory;  // most recent last
    std::vector<FastUndoEntry> redoHistory;  // most recently undone last
    std::optional<bool> batchMode;           // absent: off
    std::optional<std::vector<platform::Uuid>> pendingKeepIDs;  // absent: none
    std::optional<bool> pendingRejectAll;    // absent: off
    std::optional<bool> rejectUnchosen;      // absent: true
    std::optional<bool> faceMode;            // absent: off
    std::optional<bool> eyesOnly;            // absent: on
    std::optional<std::map<std::string, FacePageMemory>> facePages;  // absent: empty
    std::optional<bool> autoKeepSingletons;  // carried, never read
    std::optional<FocusWorkflowRecord> focusWorkflow;

    // A new record for the project: schema 1, the project's id and revision,
    // the empty preparation state, empty histories, every optional absent.
    static ProjectV12Record bootstrap(const ProjectRecord& project);

    // Whether the record may be taken for the project: same project, and a
    // coreRevision not greater than the project's revision.
    bool belongsTo(const ProjectRecord& project) const;

    // rejectUnchosen as the workspace reads it: true when absent.
    bool effectiveRejectUnchosen() const { return rejectUnchosen.value_or(true); }

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The same object with `undoHistory` and `redoHistory` as empty arrays and
    // `focusWorkflow`, when present, as an empty object: the frame into which
    // a writer splices the entries and the workflow it holds encoded.
    platform::Json toJsonFrame(const platform::JsonCoding& coding) const;
    static ProjectV12Record fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ProjectV12Record&, const ProjectV12Record&) = default;
};

}  // namespace selvarin
