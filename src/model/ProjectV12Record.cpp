#include "model/ProjectV12Record.h"

#include "model/ProjectRecord.h"
#include "model/RecordJson.h"

namespace selvarin {

platform::Json PreparationAssetStamp::toJson(const platform::JsonCoding& coding) const {
    platform::Json out{{"assetID", assetID.text()}, {"byteSize", byteSize}};
    json::putOptional(out, "modifiedAt", modifiedAt, coding);
    return out;
}

PreparationAssetStamp PreparationAssetStamp::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<platform::Uuid>("assetID"), reader.get<std::int64_t>("byteSize"),
            reader.getOptional<platform::Date>("modifiedAt")};
}

platform::Json PreparationState::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["assetStamps"] = json::encode(assetStamps, coding);
    out["totalShots"] = totalShots;
    out["preparedShots"] = preparedShots;
    out["previewReadyShots"] = previewReadyShots;
    out["nextGroupPreloaded"] = nextGroupPreloaded;
    json::putOptional(out, "updatedAt", updatedAt, coding);
    return out;
}

PreparationState PreparationState::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    PreparationState out;
    out.assetStamps = reader.get<std::vector<PreparationAssetStamp>>("assetStamps");
    out.totalShots = reader.get<std::int64_t>("totalShots");
    out.preparedShots = reader.get<std::int64_t>("preparedShots");
    out.previewReadyShots = reader.get<std::int64_t>("previewReadyShots");
    out.nextGroupPreloaded = reader.get<bool>("nextGroupPreloaded");
    out.updatedAt = reader.getOptional<platform::Date>("updatedAt");
    return out;
}

ProjectV12Record ProjectV12Record::bootstrap(const ProjectRecord& project) {
    ProjectV12Record r;
    r.schemaVersion = 1;
    r.projectID = project.projectID;
    r.coreRevision = project.revision;
    return r;
}

bool ProjectV12Record::belongsTo(const ProjectRecord& project) const {
    return projectID == project.projectID && coreRevision <= project.revision;
}

platform::Json ProjectV12Record::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["schemaVersion"] = schemaVersion;
    out["projectID"] = projectID.text();
    out["coreRevision"] = coreRevision;
    out["fastBestMode"] = fastBestMode;
    out["preparation"] = preparation.toJson(coding);
    out["undoHistory"] = json::encode(undoHistory, coding);
    out["redoHistory"] = json::encode(redoHistory, coding);
    json::putOptional(out, "batchMode", batchMode, coding);
    json::putOptional(out, "pendingKeepIDs", pendingKeepIDs, coding);
    json::putOptional(out, "pendingRejectAll", pendingRejectAll, coding);
    json::putOptional(out, "rejectUnchosen", rejectUnchosen, coding);
    json::putOptional(out, "faceMode", faceMode, coding);
    json::putOptional(out, "eyesOnly", eyesOnly, coding);
    json::putOptional(out, "facePages", facePages, coding);
    json::putOptional(out, "autoKeepSingletons", autoKeepSingletons, coding);
    json::putOptional(out, "focusWorkflow", focusWorkflow, coding);
    return out;
}

ProjectV12Record ProjectV12Record::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    ProjectV12Record r;
    r.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    r.projectID = reader.get<platform::Uuid>("projectID");
    r.coreRevision = reader.get<std::int64_t>("coreRevision");
    r.fastBestMode = reader.get<bool>("fastBestMode");
    r.preparation = reader.get<PreparationState>("preparation");
    r.undoHistory = reader.get<std::vector<FastUndoEntry>>("undoHistory");
    r.redoHistory = reader.get<std::vector<FastUndoEntry>>("redoHistory");
    r.batchMode = reader.getOptional<bool>("batchMode");
    r.pendingKeepIDs = reader.getOptional<std::vector<platform::Uuid>>("pendingKeepIDs");
    r.pendingRejectAll = reader.getOptional<bool>("pendingRejectAll");
    r.rejectUnchosen = reader.getOptional<bool>("rejectUnchosen");
    r.faceMode = reader.getOptional<bool>("faceMode");
    r.eyesOnly = reader.getOptional<bool>("eyesOnly");
    r.facePages = reader.getOptional<std::map<std::string, FacePageMemory>>("facePages");
    r.autoKeepSingletons = reader.getOptional<bool>("autoKeepSingletons");
    r.focusWorkflow = reader.getOptional<FocusWorkflowRecord>("focusWorkflow");
    return r;
}

}  // namespace selvarin
