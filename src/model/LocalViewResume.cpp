#include "model/LocalViewResume.h"

#include "model/ProjectRecord.h"
#include "model/RecordJson.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace selvarin {

LocalDisplayPreferences LocalDisplayPreferences::from(const ProjectSettings& s) {
    LocalDisplayPreferences d;
    d.loupeShape = s.loupeShape;
    d.magnification = s.magnification;
    d.eyeTarget = s.eyeTarget;
    d.comparisonCount = s.comparisonCount;
    d.zoom = s.zoom;
    d.loupeEnabled = s.loupeEnabled;
    d.loupeLocked = s.loupeLocked;
    d.loupeSize = s.loupeSize;
    d.photoScale = s.photoScale;
    d.photoInfoOverlayCorner = s.photoInfoOverlayCorner;
    d.displayExposure = s.displayExposure;
    d.applyExposureToAllGroups = s.applyExposureToAllGroups;
    d.loupePlacement = s.loupePlacement;
    d.syncMode = s.syncMode;
    d.loupePoint = s.loupePoint;
    return d;
}

ProjectSettings LocalDisplayPreferences::laidOver(const ProjectSettings& settings) const {
    ProjectSettings s = settings;
    s.loupeShape = loupeShape;
    s.magnification = magnification;
    s.eyeTarget = eyeTarget;
    s.comparisonCount = comparisonCount;
    s.zoom = zoom;
    s.loupeEnabled = loupeEnabled;
    s.loupeLocked = loupeLocked;
    s.loupeSize = loupeSize;
    s.photoScale = photoScale;
    s.photoInfoOverlayCorner = photoInfoOverlayCorner;
    s.displayExposure = displayExposure;
    s.applyExposureToAllGroups = applyExposureToAllGroups;
    s.loupePlacement = loupePlacement;
    s.syncMode = syncMode;
    s.loupePoint = loupePoint;
    return s;
}

platform::Json LocalDisplayPreferences::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["loupeShape"] = json::encode(loupeShape, coding);
    out["magnification"] = magnification;
    out["eyeTarget"] = json::encode(eyeTarget, coding);
    out["comparisonCount"] = comparisonCount;
    out["zoom"] = json::encode(zoom, coding);
    out["loupeEnabled"] = loupeEnabled;
    out["loupeLocked"] = loupeLocked;
    out["loupeSize"] = loupeSize;
    out["photoScale"] = photoScale;
    out["photoInfoOverlayCorner"] = json::encode(photoInfoOverlayCorner, coding);
    out["displayExposure"] = displayExposure;
    out["applyExposureToAllGroups"] = applyExposureToAllGroups;
    out["loupePlacement"] = loupePlacement.toJson(coding);
    out["syncMode"] = json::encode(syncMode, coding);
    json::putOptional(out, "loupePoint", loupePoint, coding);
    return out;
}

LocalDisplayPreferences LocalDisplayPreferences::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    LocalDisplayPreferences d;
    d.loupeShape = reader.get<LoupeShape>("loupeShape");
    d.magnification = reader.get<double>("magnification");
    d.eyeTarget = reader.get<EyeTarget>("eyeTarget");
    d.comparisonCount = reader.get<std::int64_t>("comparisonCount");
    d.zoom = reader.get<ZoomLevel>("zoom");
    d.loupeEnabled = reader.get<bool>("loupeEnabled");
    d.loupeLocked = reader.get<bool>("loupeLocked");
    d.loupeSize = reader.get<double>("loupeSize");
    d.photoScale = reader.get<double>("photoScale");
    d.photoInfoOverlayCorner = reader.get<PhotoInfoOverlayCorner>("photoInfoOverlayCorner");
    d.displayExposure = reader.get<double>("displayExposure");
    d.applyExposureToAllGroups = reader.get<bool>("applyExposureToAllGroups");
    d.loupePlacement = reader.get<NormalizedPoint>("loupePlacement");
    d.syncMode = reader.get<SyncMode>("syncMode");
    d.loupePoint = reader.getOptional<NormalizedPoint>("loupePoint");
    return d;
}

LocalViewResume LocalViewResume::forProject(const ProjectRecord& project) {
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

bool usablePosition(const IndependentLoupePosition& p) {
    if (p.fingerprint.empty() || p.fingerprint == "missing" || p.fingerprint.size() > kMaxFingerprintBytes)
        return false;
    if (p.locationSource.size() > kMaxLocationSourceBytes) return false;
    const auto unit = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
    return unit(p.center.x) && unit(p.center.y);
}

}  // namespace

std::optional<LocalViewResume> LocalViewResume::validated(const ProjectRecord& project) const {
    if (version != kVersion || projectID != project.projectID ||
        platform::normalizeNfc(rootPath) != platform::normalizeNfc(project.projectRootPath))
        return std::nullopt;
    LocalViewResume v = *this;

    std::unordered_set<platform::Uuid> groupIDs, assetIDs, shotIDs;
    for (const auto& g : project.groups) groupIDs.insert(g.id);
    for (const auto& a : project.assets) {
        assetIDs.insert(a.id);
        shotIDs.insert(a.shotID);
    }

    if (v.groupID && !groupIDs.contains(*v.groupID)) v.groupID.reset();
    const GroupRecord* group = nullptr;
    if (v.groupID) {
        for (const auto& g : project.groups)
            if (g.id == *v.groupID) {
                group = &g;
                break;
            }
    }

    std::vector<platform::Uuid> visible;
    if (group) {
        const std::unordered_set<platform::Uuid> inGroup(group->assetIDs.begin(), group->assetIDs.end());
        for (const auto& id : v.visibleAssetIDs)
            if (assetIDs.contains(id) && inGroup.contains(id)) visible.push_back(id);
    }
    if (visible.size() > kMaxVisible) visible.resize(kMaxVisible);
    v.visibleAssetIDs = visible;

    keepIn(v.referenceAssetID, visible);
    keepIn(v.activeAssetID, visible);
    keepIn(v.abActiveAssetID, visible);

    std::vector<platform::Uuid> keeps;
    for (const auto& id : v.pendingKeepIDs)
        if (contains(visible, id)) keeps.push_back(id);
    if (keeps.size() > kMaxPending) keeps.resize(kMaxPending);
    v.pendingKeepIDs = keeps;

    if (explicitBatchMode == true && batchMode && !singletonReview) {
        if (v.instantReturnGroupID != v.groupID) v.instantReturnGroupID.reset();
        std::vector<platform::Uuid> rejects;
        for (const auto& id : pendingRejectIDs.value_or(std::vector<platform::Uuid>{}))
            if (contains(visible, id) && !contains(keeps, id)) rejects.push_back(id);
        if (rejects.size() > kMaxPending) rejects.resize(kMaxPending);
        v.pendingRejectIDs = rejects;
    } else {
        v.explicitBatchMode.reset();
        v.instantReturnGroupID.reset();
        v.pendingRejectIDs.reset();
    }

    v.personIndex = std::clamp<std::int64_t>(v.personIndex, 0, kMaxPersonIndex);
    if (v.facePageKey && v.facePageKey->size() > kMaxFacePageKeyBytes) v.facePageKey.reset();

    std::map<platform::Uuid, double> exposures;
    for (const auto& [key, value] : scopedExposurePreview.value_or(std::map<platform::Uuid, double>{})) {
        if (exposures.size() == kMaxScopedExposures) break;
        if (groupIDs.contains(key) && std::isfinite(value) && std::fabs(value) <= 3) exposures.emplace(key, value);
    }
    v.scopedExposurePreview = exposures;

    if (v.selectedShotID && !shotIDs.contains(*v.selectedShotID)) v.selectedShotID.reset();

    // The map's order is the byte order of the ids, which is the order of their upper-case text.
    std::map<platform::Uuid, IndependentLoupePosition> positions;
    if (inspectionPositions) {
        for (const auto& [key, position] : *inspectionPositions) {
            if (positions.size() == kMaxInspectionPositions) break;
            if (shotIDs.contains(key) && usablePosition(position)) positions.emplace(key, position);
        }
    }
    v.inspectionPositions = positions;

    if (v.comparisonCount && (*v.comparisonCount < 1 || *v.comparisonCount > 12)) v.comparisonCount.reset();
    if (v.singletonBatchSize && *v.singletonBatchSize != 2 && *v.singletonBatchSize != 4 &&
        *v.singletonBatchSize != 6 && *v.singletonBatchSize != 8)
        v.singletonBatchSize.reset();
    if (v.destination == LoupeDestination::secondaryDisplay) v.destination = LoupeDestination::docked;
    if (v.loupeLayout && v.loupeLayout->fraction) {
        const double f = *v.loupeLayout->fraction;
        if (!std::isfinite(f) || f < 0.2 || f > 0.6) v.loupeLayout.reset();
    }
    return v;
}

platform::Json LocalViewResume::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["version"] = version;
    out["projectID"] = projectID.text();
    out["rootPath"] = rootPath;
    json::putOptional(out, "groupID", groupID, coding);
    out["visibleAssetIDs"] = json::encode(visibleAssetIDs, coding);
    json::putOptional(out, "referenceAssetID", referenceAssetID, coding);
    json::putOptional(out, "activeAssetID", activeAssetID, coding);
    out["abMode"] = abMode;
    json::putOptional(out, "abActiveAssetID", abActiveAssetID, coding);
    json::putOptional(out, "activePositionSetID", activePositionSetID, coding);
    out["batchMode"] = batchMode;
    json::putOptional(out, "explicitBatchMode", explicitBatchMode, coding);
    json::putOptional(out, "instantReturnGroupID", instantReturnGroupID, coding);
    json::putOptional(out, "pendingRejectIDs", pendingRejectIDs, coding);
    out["faceMode"] = faceMode;
    out["eyesOnly"] = eyesOnly;
    out["fastBestMode"] = fastBestMode;
    out["pendingKeepIDs"] = json::encode(pendingKeepIDs, coding);
    out["pendingRejectAll"] = pendingRejectAll;
    out["personIndex"] = personIndex;
    json::putOptional(out, "facePageKey", facePageKey, coding);
    json::putOptional(out, "scopedExposurePreview", scopedExposurePreview, coding);
    out["singletonReview"] = singletonReview;
    json::putOptional(out, "selectedShotID", selectedShotID, coding);
    json::putOptional(out, "inspectionPositions", inspectionPositions, coding);
    json::putOptional(out, "comparisonCount", comparisonCount, coding);
    json::putOptional(out, "singletonBatchSize", singletonBatchSize, coding);
    json::putOptional(out, "destination", destination, coding);
    json::putOptional(out, "loupeLayout", loupeLayout, coding);
    json::putOptional(out, "display", display, coding);
    return out;
}

LocalViewResume LocalViewResume::fromJson(const platform::JsonReader& reader) {
    using platform::Uuid;
    using Ids = std::vector<Uuid>;
    reader.requireObject();
    LocalViewResume v;
    v.version = reader.get<std::int64_t>("version");
    v.projectID = reader.get<Uuid>("projectID");
    v.rootPath = reader.get<std::string>("rootPath");
    v.groupID = reader.getOptional<Uuid>("groupID");
    v.visibleAssetIDs = reader.get<Ids>("visibleAssetIDs");
    v.referenceAssetID = reader.getOptional<Uuid>("referenceAssetID");
    v.activeAssetID = reader.getOptional<Uuid>("activeAssetID");
    v.abMode = reader.get<bool>("abMode");
    v.abActiveAssetID = reader.getOptional<Uuid>("abActiveAssetID");
    v.activePositionSetID = reader.getOptional<Uuid>("activePositionSetID");
    v.batchMode = reader.get<bool>("batchMode");
    v.explicitBatchMode = reader.getOptional<bool>("explicitBatchMode");
    v.instantReturnGroupID = reader.getOptional<Uuid>("instantReturnGroupID");
    v.pendingRejectIDs = reader.getOptional<Ids>("pendingRejectIDs");
    v.faceMode = reader.get<bool>("faceMode");
    v.eyesOnly = reader.get<bool>("eyesOnly");
    v.fastBestMode = reader.get<bool>("fastBestMode");
    v.pendingKeepIDs = reader.get<Ids>("pendingKeepIDs");
    v.pendingRejectAll = reader.get<bool>("pendingRejectAll");
    v.personIndex = reader.get<std::int64_t>("personIndex");
    v.facePageKey = reader.getOptional<std::string>("facePageKey");
    v.scopedExposurePreview = reader.getOptional<std::map<Uuid, double>>("scopedExposurePreview");
    v.singletonReview = reader.get<bool>("singletonReview");
    v.selectedShotID = reader.getOptional<Uuid>("selectedShotID");
    v.inspectionPositions = reader.getOptional<std::map<Uuid, IndependentLoupePosition>>("inspectionPositions");
    v.comparisonCount = reader.getOptional<std::int64_t>("comparisonCount");
    v.singletonBatchSize = reader.getOptional<std::int64_t>("singletonBatchSize");
    v.destination = reader.getOptional<LoupeDestination>("destination");
    v.loupeLayout = reader.getOptional<DockLoupeLayoutPreference>("loupeLayout");
    v.display = reader.getOptional<LocalDisplayPreferences>("display");
    return v;
}

}  // namespace selvarin
