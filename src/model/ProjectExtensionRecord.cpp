#include "model/ProjectExtensionRecord.h"

#include "model/ProjectRecord.h"
#include "model/RecordJson.h"

namespace selvarin {

std::optional<NormalizedPoint> ComparisonPositionSet::anchor(
    const platform::Uuid& forShotID, const std::optional<platform::Uuid>& legacyAssetID) const {
    if (auto it = anchors.find(forShotID.text()); it != anchors.end()) return it->second;
    if (legacyAssetID)
        if (auto it = anchors.find(legacyAssetID->text()); it != anchors.end()) return it->second;
    return std::nullopt;
}

platform::Json ComparisonPositionSet::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["id"] = id.text();
    out["name"] = name;
    json::putOptional(out, "groupID", groupID, coding);
    json::putOptional(out, "referenceAssetID", referenceAssetID, coding);
    out["anchors"] = json::encode(anchors, coding);
    out["seenAssetIDs"] = json::encode(seenAssetIDs, coding);
    out["coordinateVersion"] = coordinateVersion;
    return out;
}

ComparisonPositionSet ComparisonPositionSet::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    ComparisonPositionSet out;
    out.id = reader.get<platform::Uuid>("id");
    out.name = reader.get<std::string>("name");
    out.groupID = reader.getOptional<platform::Uuid>("groupID");
    out.referenceAssetID = reader.getOptional<platform::Uuid>("referenceAssetID");
    out.anchors = reader.get<std::map<std::string, NormalizedPoint>>("anchors");
    out.seenAssetIDs = reader.get<std::vector<platform::Uuid>>("seenAssetIDs");
    out.coordinateVersion = reader.get<std::int64_t>("coordinateVersion");
    return out;
}

platform::Json ChecklistItem::toJson(const platform::JsonCoding& coding) const {
    platform::Json out{{"id", id.text()}, {"title", title}};
    json::putOptional(out, "targetCount", targetCount, coding);
    return out;
}

ChecklistItem ChecklistItem::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<platform::Uuid>("id"), reader.get<std::string>("title"),
            reader.getOptional<std::int64_t>("targetCount")};
}

platform::Json ChecklistAssignment::toJson(const platform::JsonCoding&) const {
    return platform::Json{{"itemID", itemID.text()}, {"shotID", shotID.text()}};
}

ChecklistAssignment ChecklistAssignment::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<platform::Uuid>("itemID"), reader.get<platform::Uuid>("shotID")};
}

ProjectExtensionRecord ProjectExtensionRecord::bootstrap(const ProjectRecord& project) {
    ComparisonPositionSet set;
    set.id = platform::Uuid::random();
    set.name = "位置 1";
    set.groupID = project.settings.lastGroupID;
    set.referenceAssetID = project.settings.referenceAssetID;
    for (const auto& asset : project.assets)
        if (asset.anchor) set.anchors.insert_or_assign(asset.shotID.text(), *asset.anchor);
    set.coordinateVersion = 1;

    ProjectExtensionRecord r;
    r.schemaVersion = 1;
    r.projectID = project.projectID;
    r.coreRevision = project.revision;
    r.activePositionSetID = set.id;
    r.positionSets.push_back(std::move(set));
    if (!project.settings.visibleAssetIDs.empty()) r.activeAssetID = project.settings.visibleAssetIDs.front();
    return r;
}

platform::Json ProjectExtensionRecord::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["schemaVersion"] = schemaVersion;
    out["projectID"] = projectID.text();
    out["coreRevision"] = coreRevision;
    out["positionSets"] = json::encode(positionSets, coding);
    json::putOptional(out, "activePositionSetID", activePositionSetID, coding);
    json::putOptional(out, "activeAssetID", activeAssetID, coding);
    out["comparedAssetIDs"] = json::encode(comparedAssetIDs, coding);
    out["excludedComparisonAssetIDs"] = json::encode(excludedComparisonAssetIDs, coding);
    out["abMode"] = abMode;
    json::putOptional(out, "abActiveAssetID", abActiveAssetID, coding);
    out["checklistItems"] = json::encode(checklistItems, coding);
    out["checklistAssignments"] = json::encode(checklistAssignments, coding);
    json::putOptional(out, "presetName", presetName, coding);
    return out;
}

ProjectExtensionRecord ProjectExtensionRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    ProjectExtensionRecord r;
    r.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    r.projectID = reader.get<platform::Uuid>("projectID");
    r.coreRevision = reader.get<std::int64_t>("coreRevision");
    r.positionSets = reader.get<std::vector<ComparisonPositionSet>>("positionSets");
    r.activePositionSetID = reader.getOptional<platform::Uuid>("activePositionSetID");
    r.activeAssetID = reader.getOptional<platform::Uuid>("activeAssetID");
    r.comparedAssetIDs = reader.get<std::vector<platform::Uuid>>("comparedAssetIDs");
    r.excludedComparisonAssetIDs = reader.get<std::vector<platform::Uuid>>("excludedComparisonAssetIDs");
    r.abMode = reader.get<bool>("abMode");
    r.abActiveAssetID = reader.getOptional<platform::Uuid>("abActiveAssetID");
    r.checklistItems = reader.get<std::vector<ChecklistItem>>("checklistItems");
    r.checklistAssignments = reader.get<std::vector<ChecklistAssignment>>("checklistAssignments");
    r.presetName = reader.getOptional<std::string>("presetName");
    return r;
}

}  // namespace selvarin
