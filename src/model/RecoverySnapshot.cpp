#include "model/RecoverySnapshot.h"

#include "model/RecordJson.h"

namespace selvarin {

platform::Json RecoverySnapshot::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["project"] = project.toJson(coding);
    out["extensionRecord"] = extensionRecord.toJson(coding);
    out["v12"] = v12.toJson(coding);
    json::putOptional(out, "storageBinding", storageBinding, coding);
    json::putOptional(out, "localViewResume", localViewResume, coding);
    return out;
}

RecoverySnapshot RecoverySnapshot::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    RecoverySnapshot s;
    s.project = reader.get<ProjectRecord>("project");
    s.extensionRecord = reader.get<ProjectExtensionRecord>("extensionRecord");
    s.v12 = reader.get<ProjectV12Record>("v12");
    s.storageBinding = reader.getOptional<StorageBinding>("storageBinding");
    s.localViewResume = reader.getOptional<LocalViewResume>("localViewResume");
    return s;
}

}  // namespace selvarin
