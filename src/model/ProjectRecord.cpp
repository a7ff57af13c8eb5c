/*
 * Creates the record of a new project from its folder path and converts records to and from JSON.
 * One field table serves the full form and the frame, so both carry the same keys.
 */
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
    // A path ending in a separator has an empty last component: "/photos/Trip/" first becomes
    // "/photos/Trip", which gives the name "Trip". The stored root path keeps the text as it was
    // passed in.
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

namespace {

constexpr auto projectRecordFields = [](auto&& visit, auto&... records) {
    visit("schema_version", records.schemaVersion...);
    visit("project_id", records.projectID...);
    visit("revision", records.revision...);
    visit("original_project_name", records.originalProjectName...);
    visit("project_root_path", records.projectRootPath...);
    visit("all_data_relative_path", records.allDataRelativePath...);
    visit("selected_relative_path", records.selectedRelativePath...);
    visit("records_relative_path", records.recordsRelativePath...);
    visit("created_at", records.createdAt...);
    visit("updated_at", records.updatedAt...);
    visit("assets", records.assets...);
    visit("groups", records.groups...);
    visit("settings", records.settings...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(ProjectRecord, projectRecordFields)

platform::Json ProjectRecord::toJsonFrame(const platform::JsonCoding& coding) const {
    // Both lists come out empty whatever the record holds, so the frame alone would read back as a
    // project without photos or groups.
    return json::encodeFrame(projectRecordFields, *this, coding,
                             {{"assets", platform::Json::array()}, {"groups", platform::Json::array()}});
}

}  // namespace selvarin
