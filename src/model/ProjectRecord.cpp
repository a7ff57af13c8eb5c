#include "model/ProjectRecord.h"

#include "model/RecordJson.h"

#include <filesystem>

namespace selvarin {

ProjectRecord ProjectRecord::makeNew(const std::string& rootPath, platform::Date now) {
    ProjectRecord r;
    r.schemaVersion = kSchemaVersion;
    r.projectID = platform::Uuid::random();
    r.revision = 0;
    std::filesystem::path root(rootPath);
    if (!root.has_filename()) root = root.parent_path();
    r.originalProjectName = root.filename().string();
    r.projectRootPath = rootPath;
    r.allDataRelativePath = kAllDataPrefix + r.originalProjectName;
    r.selectedRelativePath = kSelectedPrefix + r.originalProjectName;
    r.recordsRelativePath = kRecordsPrefix + r.originalProjectName;
    r.createdAt = now;
    r.updatedAt = now;
    return r;
}

platform::Json ProjectRecord::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = toJsonFrame(coding);
    out["assets"] = json::encode(assets, coding);
    out["groups"] = json::encode(groups, coding);
    return out;
}

platform::Json ProjectRecord::toJsonFrame(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["schema_version"] = schemaVersion;
    out["project_id"] = projectID.text();
    out["revision"] = revision;
    out["original_project_name"] = originalProjectName;
    out["project_root_path"] = projectRootPath;
    out["all_data_relative_path"] = allDataRelativePath;
    out["selected_relative_path"] = selectedRelativePath;
    out["records_relative_path"] = recordsRelativePath;
    out["created_at"] = platform::encodeDate(createdAt, coding);
    out["updated_at"] = platform::encodeDate(updatedAt, coding);
    out["assets"] = platform::Json::array();
    out["groups"] = platform::Json::array();
    out["settings"] = settings.toJson(coding);
    return out;
}

ProjectRecord ProjectRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    ProjectRecord r;
    r.schemaVersion = reader.get<std::int64_t>("schema_version");
    r.projectID = reader.get<platform::Uuid>("project_id");
    r.revision = reader.get<std::int64_t>("revision");
    r.originalProjectName = reader.get<std::string>("original_project_name");
    r.projectRootPath = reader.get<std::string>("project_root_path");
    r.allDataRelativePath = reader.get<std::string>("all_data_relative_path");
    r.selectedRelativePath = reader.get<std::string>("selected_relative_path");
    r.recordsRelativePath = reader.get<std::string>("records_relative_path");
    r.createdAt = reader.get<platform::Date>("created_at");
    r.updatedAt = reader.get<platform::Date>("updated_at");
    r.assets = reader.get<std::vector<AssetRecord>>("assets");
    r.groups = reader.get<std::vector<GroupRecord>>("groups");
    r.settings = reader.get<ProjectSettings>("settings");
    return r;
}

}  // namespace selvarin
