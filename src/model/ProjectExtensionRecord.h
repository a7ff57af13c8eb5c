// The version-1.1 companion record of a project: comparison position sets,
// exclusions, the A/B state and the finish-check checklist, tied to the project
// by `projectID` and `coreRevision`. Decoders check no values; a missing
// required key or a wrong kind fails the whole record. Plain values.
#pragma once

#include "model/NormalizedPoint.h"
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

struct ComparisonPositionSet {
    platform::Uuid id;
    std::string name;  // "位置 1", "位置 2", …
    std::optional<platform::Uuid> groupID;
    std::optional<platform::Uuid> referenceAssetID;
    // Keyed by upper-case UUID text: a shot's shotID, or in older sets an asset's own id.
    std::map<std::string, NormalizedPoint> anchors;
    std::vector<platform::Uuid> seenAssetIDs;
    std::int64_t coordinateVersion = 1;

    // The shot's anchor in this set: by its shot id first, then by the legacy
    // asset id when given. Keys compare as exact texts.
    std::optional<NormalizedPoint> anchor(const platform::Uuid& forShotID,
                                          const std::optional<platform::Uuid>& legacyAssetID) const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static ComparisonPositionSet fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ComparisonPositionSet&, const ComparisonPositionSet&) = default;
};

struct ChecklistItem {
    platform::Uuid id;
    std::string title;
    std::optional<std::int64_t> targetCount;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static ChecklistItem fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ChecklistItem&, const ChecklistItem&) = default;
};

struct ChecklistAssignment {
    platform::Uuid itemID;
    platform::Uuid shotID;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static ChecklistAssignment fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ChecklistAssignment&, const ChecklistAssignment&) = default;
};

struct ProjectExtensionRecord {
    std::int64_t schemaVersion = 1;
    platform::Uuid projectID;
    std::int64_t coreRevision = 0;
    std::vector<ComparisonPositionSet> positionSets;
    std::optional<platform::Uuid> activePositionSetID;
    std::optional<platform::Uuid> activeAssetID;
    std::vector<platform::Uuid> comparedAssetIDs;
    std::vector<platform::Uuid> excludedComparisonAssetIDs;
    bool abMode = false;
    std::optional<platform::Uuid> abActiveAssetID;
    std::vector<ChecklistItem> checklistItems;
    std::vector<ChecklistAssignment> checklistAssignments;
    std::optional<std::string> presetName;

    // The first record of a project, built from the project record alone: one
    // active position set "位置 1" (a fresh id every call) holding the assets'
    // anchors keyed by shot, the last asset of a shot winning. Cannot fail.
    static ProjectExtensionRecord bootstrap(const ProjectRecord& project);

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static ProjectExtensionRecord fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ProjectExtensionRecord&, const ProjectExtensionRecord&) = default;
};

}  // namespace selvarin
