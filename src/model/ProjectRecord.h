// The root of a project's saved state: its identity, revision, folders, every
// photo, every group and the settings. Its thirteen top-level JSON keys are in
// snake case; every key is required and the decoder accepts any schema version
// (the readers that open or overwrite a project refuse versions other than 1).
// A plain value.
#pragma once

#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "model/ProjectSettings.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord {
    std::int64_t schemaVersion = 1;
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::string originalProjectName;
    std::string projectRootPath;
    std::string allDataRelativePath;
    std::string selectedRelativePath;
    std::string recordsRelativePath;
    platform::Date createdAt;
    platform::Date updatedAt;
    std::vector<AssetRecord> assets;
    std::vector<GroupRecord> groups;
    ProjectSettings settings;

    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr const char* kAllDataPrefix = "00_全データ_";
    static constexpr const char* kSelectedPrefix = "01_採用データ_";
    static constexpr const char* kRecordsPrefix = "99_選別記録_";
    // Refusal of a record whose schema version is not 1, by the readers that open or overwrite it.
    static constexpr const char* kUnknownSchemaMessage = "未知の案件schemaです。上書きしません";

    // A new record for the folder at `rootPath` (its last component names the
    // project), with a fresh id, revision 0, both times `now` and default settings.
    static ProjectRecord makeNew(const std::string& rootPath, platform::Date now);

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The same object with `assets` and `groups` as empty arrays: the frame
    // into which a writer splices the elements it holds encoded.
    platform::Json toJsonFrame(const platform::JsonCoding& coding) const;
    static ProjectRecord fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ProjectRecord&, const ProjectRecord&) = default;
};

}  // namespace selvarin
