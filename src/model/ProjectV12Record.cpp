/*
 * Starts an empty companion record for a project, decides whether a stored one fits it, and
 * converts the record and its preparation state to and from JSON. bootstrap copies the project's
 * id and revision, the two values belongsTo later compares. The full form and the frame share one
 * field table, so they differ only in the parts the frame leaves empty.
 */
#include "model/ProjectV12Record.h"

#include "model/ProjectRecord.h"
#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto assetStampFields = [](auto&& visit, auto&... records) {
    visit("assetID", records.assetID...);
    visit("byteSize", records.byteSize...);
    visit("modifiedAt", records.modifiedAt...);
};

constexpr auto preparationStateFields = [](auto&& visit, auto&... records) {
    visit("assetStamps", records.assetStamps...);
    visit("totalShots", records.totalShots...);
    visit("preparedShots", records.preparedShots...);
    visit("previewReadyShots", records.previewReadyShots...);
    visit("nextGroupPreloaded", records.nextGroupPreloaded...);
    visit("updatedAt", records.updatedAt...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(PreparationAssetStamp, assetStampFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(PreparationState, preparationStateFields)

ProjectV12Record ProjectV12Record::bootstrap(const ProjectRecord& project) {
    // Fields not set here keep their member defaults, which leaves the optional ones absent and
    // their meaning to whoever reads them.
    ProjectV12Record r;
    r.schemaVersion = 1;
    r.projectID = project.projectID;
    r.coreRevision = project.revision;
    return r;
}

bool ProjectV12Record::belongsTo(const ProjectRecord& project) const {
    // A companion may lag behind the project but not be ahead of it: at project revision 7, a
    // coreRevision of 5 or 7 is accepted and 8 is refused.
    return projectID == project.projectID && coreRevision <= project.revision;
}

namespace {

constexpr auto projectV12RecordFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("projectID", records.projectID...);
    visit("coreRevision", records.coreRevision...);
    visit("fastBestMode", records.fastBestMode...);
    visit("preparation", records.preparation...);
    visit("undoHistory", records.undoHistory...);
    visit("redoHistory", records.redoHistory...);
    visit("batchMode", records.batchMode...);
    visit("pendingKeepIDs", records.pendingKeepIDs...);
    visit("pendingRejectAll", records.pendingRejectAll...);
    visit("rejectUnchosen", records.rejectUnchosen...);
    visit("faceMode", records.faceMode...);
    visit("eyesOnly", records.eyesOnly...);
    visit("facePages", records.facePages...);
    // Listed so that a value read from a stored record is written out again; without this line it
    // would be lost on the next save.
    visit("autoKeepSingletons", records.autoKeepSingletons...);
    visit("focusWorkflow", records.focusWorkflow...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(ProjectV12Record, projectV12RecordFields)

platform::Json ProjectV12Record::toJsonFrame(const platform::JsonCoding& coding) const {
    // A record without a workflow takes this branch so that the frame does not gain an empty
    // object in its place, which would no longer say that the workflow is absent.
    if (!focusWorkflow)
        return json::encodeFrame(projectV12RecordFields, *this, coding,
                                 {{"undoHistory", platform::Json::array()}, {"redoHistory", platform::Json::array()}});
    return json::encodeFrame(projectV12RecordFields, *this, coding,
                             {{"undoHistory", platform::Json::array()},
                              {"redoHistory", platform::Json::array()},
                              {"focusWorkflow", platform::Json::object()}});
}

}  // namespace selvarin
