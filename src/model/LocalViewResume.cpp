/*
 * Builds a project's view position, lays one computer's display fields over the project's
 * settings, and repairs a stored position. The repair first checks that the record belongs to the
 * project, then collects which of its IDs the project still holds, then works down a chain: the
 * group decides the visible photos, and these decide the reference, active, keep and reject IDs.
 * Each link is tested against the repaired one before it, so the order of the steps matters. The
 * work is done on copies, so neither record nor project changes.
 */
#include "model/LocalViewResume.h"

#include "model/ProjectRecord.h"
#include "model/RecordJson.h"
#include "platform/SortedIds.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace selvarin {

LocalDisplayPreferences LocalDisplayPreferences::from(const ProjectSettings& settings) {
    LocalDisplayPreferences d;
    // Assigning through the base type copies the DisplayPreferences part and nothing else of the
    // settings.
    static_cast<DisplayPreferences&>(d) = settings;
    return d;
}

ProjectSettings LocalDisplayPreferences::laidOver(const ProjectSettings& settings) const {
    ProjectSettings s = settings;
    static_cast<DisplayPreferences&>(s) = *this;
    return s;
}

SELVARIN_RECORD_JSON_FROM_FIELDS(LocalDisplayPreferences, displayPreferenceFields)

LocalViewResume LocalViewResume::forProject(const ProjectRecord& project) {
    // Fills in the three values that `validated` checks first; all other members keep their
    // defaults.
    LocalViewResume v;
    v.version = kVersion;
    v.projectID = project.projectID;
    v.rootPath = project.projectRootPath;
    return v;
}

namespace {

constexpr std::size_t kMaxVisible = 12;
constexpr std::size_t kMaxPending = 12;
constexpr std::int64_t kMaxPersonIndex = 128;
constexpr std::size_t kMaxFacePageKeyBytes = 512;
constexpr std::size_t kMaxScopedExposures = 128;
constexpr std::size_t kMaxInspectionPositions = 8;
constexpr std::size_t kMaxFingerprintBytes = 2048;
constexpr std::size_t kMaxLocationSourceBytes = 128;

bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void keepIn(std::optional<platform::Uuid>& id, const std::vector<platform::Uuid>& allowed) {
    if (id && !contains(allowed, *id)) id.reset();
}

// A position failing one test is dropped whole, not repaired. Both edges count as inside: a center
// of (0, 1) passes, (0, 1.01) does not.
bool usablePosition(const IndependentLoupePosition& p) {
    if (p.fingerprint.empty() || p.fingerprint == "missing" || p.fingerprint.size() > kMaxFingerprintBytes)
        return false;
    if (p.locationSource.size() > kMaxLocationSourceBytes) return false;
    const auto unit = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
    return unit(p.center.x) && unit(p.center.y);
}

}  // namespace

std::optional<LocalViewResume> LocalViewResume::validated(const ProjectRecord& project,
                                                          const ProjectPhotoLookup* photos) const {
    // Paths are compared in NFC because one folder name can be spelled with composed or decomposed
    // characters, as with "が" written as one code point or two. The returned record keeps its own
    // spelling.
    if (version != kVersion || projectID != project.projectID ||
        platform::normalizeNfc(rootPath) != platform::normalizeNfc(project.projectRootPath))
        return std::nullopt;
    LocalViewResume v = *this;

    // The few IDs this record names, each looked up in one pass over the
    // project (or in the caller's index of its photos): a save on every key
    // stays linear.
    std::vector<platform::Uuid> groupList, shotList;
    if (groupID) groupList.push_back(*groupID);
    if (scopedExposurePreview)
        for (const auto& entry : *scopedExposurePreview) groupList.push_back(entry.first);
    if (selectedShotID) shotList.push_back(*selectedShotID);
    if (inspectionPositions)
        for (const auto& entry : *inspectionPositions) shotList.push_back(entry.first);
    const platform::SortedIds wantedGroups(groupList);
    std::unordered_set<platform::Uuid> groupIDs, assetIDs, shotIDs;
    for (const auto& g : project.groups)
        if (wantedGroups.contains(g.id)) groupIDs.insert(g.id);
    if (photos) {
        for (const auto& id : visibleAssetIDs)
            if (photos->holdsPhoto(id)) assetIDs.insert(id);
        for (const auto& id : shotList)
            if (photos->holdsShot(id)) shotIDs.insert(id);
    } else {
        const platform::SortedIds wantedAssets(visibleAssetIDs), wantedShots(shotList);
        for (const auto& a : project.assets) {
            if (wantedAssets.contains(a.id)) assetIDs.insert(a.id);
            // Shots are found through their photos: a shot exists here when at least one asset
            // carries its ID.
            if (wantedShots.contains(a.shotID)) shotIDs.insert(a.shotID);
        }
    }

    if (v.groupID && !groupIDs.contains(*v.groupID)) v.groupID.reset();
    const GroupRecord* group = nullptr;
    if (v.groupID) {
        for (const auto& g : project.groups)
            if (g.id == *v.groupID) {
                // Points into the caller's project, so it is used only within this call.
                group = &g;
                break;
            }
    }

    std::vector<platform::Uuid> visible;
    // Without a group nothing is visible, which in turn clears the reference, active, keep and
    // reject IDs below. Otherwise a photo must be both in the project and in this group; the
    // stored order is kept.
    if (group) {
        const std::unordered_set<platform::Uuid> inGroup(group->assetIDs.begin(), group->assetIDs.end());
        for (const auto& id : v.visibleAssetIDs)
            if (assetIDs.contains(id) && inGroup.contains(id)) visible.push_back(id);
    }
    // Cut before the checks that follow, so that an active photo in thirteenth place is dropped
    // along with its place in the list.
    if (visible.size() > kMaxVisible) visible.resize(kMaxVisible);
    v.visibleAssetIDs = visible;

    keepIn(v.referenceAssetID, visible);
    keepIn(v.activeAssetID, visible);
    keepIn(v.abActiveAssetID, visible);

    std::vector<platform::Uuid> keeps;
    for (const auto& id : v.pendingKeepIDs)
        if (contains(visible, id)) keeps.push_back(id);
    // The visible list has at most 12 entries, so this limit bites only when the stored keeps
    // repeat an ID.
    if (keeps.size() > kMaxPending) keeps.resize(kMaxPending);
    v.pendingKeepIDs = keeps;

    // An unset explicitBatchMode compares unequal to true and takes the other branch, which clears
    // all three batch fields. Inside this branch the reject list is always set, even if empty.
    if (explicitBatchMode == true && batchMode && !singletonReview) {
        // Compared with the repaired group: if that was dropped, a stored return group goes too.
        if (v.instantReturnGroupID != v.groupID) v.instantReturnGroupID.reset();
        std::vector<platform::Uuid> rejects;
        // A photo marked both keep and reject stays a keep.
        for (const auto& id : pendingRejectIDs.value_or(std::vector<platform::Uuid>{}))
            if (contains(visible, id) && !contains(keeps, id)) rejects.push_back(id);
        if (rejects.size() > kMaxPending) rejects.resize(kMaxPending);
        v.pendingRejectIDs = rejects;
    } else {
        v.explicitBatchMode.reset();
        v.instantReturnGroupID.reset();
        v.pendingRejectIDs.reset();
    }

    // Clamped, not dropped: -1 becomes 0 and 200 becomes 128.
    v.personIndex = std::clamp<std::int64_t>(v.personIndex, 0, kMaxPersonIndex);
    if (v.facePageKey && v.facePageKey->size() > kMaxFacePageKeyBytes) v.facePageKey.reset();

    std::map<platform::Uuid, double> exposures;
    for (const auto& [key, value] : scopedExposurePreview.value_or(std::map<platform::Uuid, double>{})) {
        // Only accepted entries count toward the limit, so entries of vanished groups take no
        // room. A value of 3 stays and 3.5 is dropped, not clamped.
        if (exposures.size() == kMaxScopedExposures) break;
        if (groupIDs.contains(key) && std::isfinite(value) && std::fabs(value) <= 3) exposures.emplace(key, value);
    }
    // Set even when the stored field was absent, so a repaired record holds a map here, perhaps
    // empty; the same goes for inspectionPositions.
    v.scopedExposurePreview = exposures;

    if (v.selectedShotID && !shotIDs.contains(*v.selectedShotID)) v.selectedShotID.reset();

    // The map's order is the byte order of the ids, which is the order of their upper-case text.
    std::map<platform::Uuid, IndependentLoupePosition> positions;
    if (inspectionPositions) {
        for (const auto& [key, position] : *inspectionPositions) {
            // With more than eight usable positions, those with the lowest shot IDs stay.
            if (positions.size() == kMaxInspectionPositions) break;
            if (shotIDs.contains(key) && usablePosition(position)) positions.emplace(key, position);
        }
    }
    v.inspectionPositions = positions;

    // An out-of-range count is cleared, not clamped: 13 becomes none, not 12. The same holds for a
    // batch size of 5.
    if (v.comparisonCount && (*v.comparisonCount < 1 || *v.comparisonCount > 12)) v.comparisonCount.reset();
    if (v.singletonBatchSize && *v.singletonBatchSize != 2 && *v.singletonBatchSize != 4 &&
        *v.singletonBatchSize != 6 && *v.singletonBatchSize != 8)
        v.singletonBatchSize.reset();
    if (v.destination == LoupeDestination::secondaryDisplay) v.destination = LoupeDestination::docked;
    if (v.loupeLayout && v.loupeLayout->fraction) {
        const double f = *v.loupeLayout->fraction;
        // One bad fraction discards the whole layout, while a layout without a fraction is left
        // alone. The finite test is needed because NaN compares false with both bounds and would
        // otherwise pass.
        if (!std::isfinite(f) || f < 0.2 || f > 0.6) v.loupeLayout.reset();
    }
    // The display fields, activePositionSetID and flags such as abMode and pendingRejectAll leave
    // as stored.
    return v;
}

namespace {

// Taking a pack of records lets one list serve a visitor over one record or over several side by
// side, each key meeting the same member of each.
constexpr auto viewResumeFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("projectID", records.projectID...);
    visit("rootPath", records.rootPath...);
    visit("groupID", records.groupID...);
    visit("visibleAssetIDs", records.visibleAssetIDs...);
    visit("referenceAssetID", records.referenceAssetID...);
    visit("activeAssetID", records.activeAssetID...);
    visit("abMode", records.abMode...);
    visit("abActiveAssetID", records.abActiveAssetID...);
    visit("activePositionSetID", records.activePositionSetID...);
    visit("batchMode", records.batchMode...);
    visit("explicitBatchMode", records.explicitBatchMode...);
    visit("instantReturnGroupID", records.instantReturnGroupID...);
    visit("pendingRejectIDs", records.pendingRejectIDs...);
    visit("faceMode", records.faceMode...);
    visit("eyesOnly", records.eyesOnly...);
    visit("fastBestMode", records.fastBestMode...);
    visit("pendingKeepIDs", records.pendingKeepIDs...);
    visit("pendingRejectAll", records.pendingRejectAll...);
    visit("personIndex", records.personIndex...);
    visit("facePageKey", records.facePageKey...);
    visit("scopedExposurePreview", records.scopedExposurePreview...);
    visit("singletonReview", records.singletonReview...);
    visit("selectedShotID", records.selectedShotID...);
    visit("inspectionPositions", records.inspectionPositions...);
    visit("comparisonCount", records.comparisonCount...);
    visit("singletonBatchSize", records.singletonBatchSize...);
    visit("destination", records.destination...);
    visit("loupeLayout", records.loupeLayout...);
    visit("display", records.display...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(LocalViewResume, viewResumeFields)

}  // namespace selvarin
