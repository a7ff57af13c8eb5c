/*
 * Builds a project's first companion record and looks up a shot's anchor in a position set. The
 * field tables do the rest: the macro lines turn each into the JSON reading and writing of its
 * type. bootstrap makes its anchor keys with the same text() call that anchor searches by, so a
 * point stored there is found again by shot id.
 */
#include "model/ProjectExtensionRecord.h"

#include "model/ProjectRecord.h"
#include "model/RecordJson.h"

namespace selvarin {

std::optional<NormalizedPoint> ComparisonPositionSet::anchor(
    const platform::Uuid& forShotID, const std::optional<platform::Uuid>& legacyAssetID) const {
    if (auto it = anchors.find(forShotID.text()); it != anchors.end()) return it->second;
    // Reached only when nothing is stored under the shot id, so a set holding both keys gives the
    // shot's point.
    if (legacyAssetID)
        if (auto it = anchors.find(legacyAssetID->text()); it != anchors.end()) return it->second;
    return std::nullopt;
}

namespace {

// The strings are the stored keys; changing one cuts off records already saved. The pack lets one
// table be expanded over several records at once, or over none, which passes just the key.
constexpr auto comparisonPositionSetFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("name", records.name...);
    visit("groupID", records.groupID...);
    visit("referenceAssetID", records.referenceAssetID...);
    visit("anchors", records.anchors...);
    visit("seenAssetIDs", records.seenAssetIDs...);
    visit("coordinateVersion", records.coordinateVersion...);
};


constexpr auto checklistItemFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("title", records.title...);
    visit("targetCount", records.targetCount...);
};

constexpr auto checklistAssignmentFields = [](auto&& visit, auto&... records) {
    visit("itemID", records.itemID...);
    visit("shotID", records.shotID...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(ComparisonPositionSet, comparisonPositionSetFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(ChecklistItem, checklistItemFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(ChecklistAssignment, checklistAssignmentFields)

ProjectExtensionRecord ProjectExtensionRecord::bootstrap(const ProjectRecord& project) {
    ComparisonPositionSet set;
    set.id = platform::Uuid::random();
    set.name = "位置 1";
    set.groupID = project.settings.lastGroupID;
    set.referenceAssetID = project.settings.referenceAssetID;
    // An asset without an anchor erases nothing: for two assets of one shot, point A then none
    // keeps A, while A then B leaves B.
    for (const auto& asset : project.assets)
        if (asset.anchor) set.anchors.insert_or_assign(asset.shotID.text(), *asset.anchor);
    set.coordinateVersion = 1;

    ProjectExtensionRecord r;
    r.schemaVersion = 1;
    r.projectID = project.projectID;
    r.coreRevision = project.revision;
    // Read before the set is moved into the list, after which its contents can't be relied on.
    r.activePositionSetID = set.id;
    r.positionSets.push_back(std::move(set));
    // front() on an empty list is undefined, so without visible assets the active asset stays
    // absent.
    if (!project.settings.visibleAssetIDs.empty()) r.activeAssetID = project.settings.visibleAssetIDs.front();
    return r;
}

namespace {

constexpr auto projectExtensionRecordFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("projectID", records.projectID...);
    visit("coreRevision", records.coreRevision...);
    visit("positionSets", records.positionSets...);
    visit("activePositionSetID", records.activePositionSetID...);
    visit("activeAssetID", records.activeAssetID...);
    visit("comparedAssetIDs", records.comparedAssetIDs...);
    visit("excludedComparisonAssetIDs", records.excludedComparisonAssetIDs...);
    visit("abMode", records.abMode...);
    visit("abActiveAssetID", records.abActiveAssetID...);
    visit("checklistItems", records.checklistItems...);
    visit("checklistAssignments", records.checklistAssignments...);
    visit("presetName", records.presetName...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(ProjectExtensionRecord, projectExtensionRecordFields)

}  // namespace selvarin
