#include "model/ProjectSettings.h"

#include "model/RecordJson.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

platform::Json ProjectSettings::toJson(const platform::JsonCoding& coding) const {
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
    out["displayRotationSteps"] = json::encode(displayRotationSteps, coding);
    out["photoInfoOverlayCorner"] = json::encode(photoInfoOverlayCorner, coding);
    out["displayExposure"] = displayExposure;
    out["applyExposureToAllGroups"] = applyExposureToAllGroups;
    out["groupDisplayExposures"] = json::encode(groupDisplayExposures, coding);
    out["loupePlacement"] = loupePlacement.toJson(coding);
    out["syncMode"] = json::encode(syncMode, coding);
    out["timeWindowSeconds"] = timeWindowSeconds;
    out["visualGrouping"] = visualGrouping;
    out["separateOrientationGroups"] = separateOrientationGroups;
    out["outputMode"] = outputMode;
    out["renameEnabled"] = renameEnabled;
    out["renameTemplate"] = renameTemplate;
    json::putOptional(out, "outputNaming", outputNaming, coding);
    json::putOptional(out, "referenceAssetID", referenceAssetID, coding);
    out["visibleAssetIDs"] = json::encode(visibleAssetIDs, coding);
    json::putOptional(out, "lastGroupID", lastGroupID, coding);
    json::putOptional(out, "loupePoint", loupePoint, coding);
    return out;
}

namespace {

template <class T>
void readIfPresent(const platform::JsonReader& reader, const char* key, T& field) {
    if (auto v = reader.getOptional<T>(key)) field = std::move(*v);
}

}  // namespace

ProjectSettings ProjectSettings::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    ProjectSettings s;
    readIfPresent(reader, "loupeShape", s.loupeShape);
    const bool hasMagnification = reader.has("magnification");
    readIfPresent(reader, "magnification", s.magnification);
    readIfPresent(reader, "eyeTarget", s.eyeTarget);
    readIfPresent(reader, "comparisonCount", s.comparisonCount);
    readIfPresent(reader, "zoom", s.zoom);
    readIfPresent(reader, "loupeEnabled", s.loupeEnabled);
    readIfPresent(reader, "loupeLocked", s.loupeLocked);
    readIfPresent(reader, "loupeSize", s.loupeSize);
    readIfPresent(reader, "photoScale", s.photoScale);
    readIfPresent(reader, "displayRotationSteps", s.displayRotationSteps);
    readIfPresent(reader, "photoInfoOverlayCorner", s.photoInfoOverlayCorner);
    readIfPresent(reader, "displayExposure", s.displayExposure);
    readIfPresent(reader, "applyExposureToAllGroups", s.applyExposureToAllGroups);
    readIfPresent(reader, "groupDisplayExposures", s.groupDisplayExposures);
    readIfPresent(reader, "loupePlacement", s.loupePlacement);
    readIfPresent(reader, "syncMode", s.syncMode);
    readIfPresent(reader, "timeWindowSeconds", s.timeWindowSeconds);
    // A missing key reads as false here, unlike a new record.
    s.visualGrouping = reader.getOptional<bool>("visualGrouping").value_or(false);
    readIfPresent(reader, "separateOrientationGroups", s.separateOrientationGroups);
    readIfPresent(reader, "outputMode", s.outputMode);
    readIfPresent(reader, "renameEnabled", s.renameEnabled);
    readIfPresent(reader, "renameTemplate", s.renameTemplate);
    s.outputNaming = reader.getOptional<OutputNamingOptions>("outputNaming");
    s.referenceAssetID = reader.getOptional<platform::Uuid>("referenceAssetID");
    readIfPresent(reader, "visibleAssetIDs", s.visibleAssetIDs);
    s.lastGroupID = reader.getOptional<platform::Uuid>("lastGroupID");
    s.loupePoint = reader.getOptional<NormalizedPoint>("loupePoint");

    if (!hasMagnification) s.magnification = s.zoom == ZoomLevel::two ? 2.0 : 1.0;

    // Out-of-range numbers are repaired, never reported.
    if (s.comparisonCount != 2 && s.comparisonCount != 4 && s.comparisonCount != 6 && s.comparisonCount != 8)
        s.comparisonCount = 4;
    s.magnification = std::clamp(s.magnification, 0.1, 4.0);
    s.loupeSize = std::clamp(s.loupeSize, 80.0, 2000.0);
    s.photoScale = std::clamp(s.photoScale, 0.5, 1.5);
    s.displayExposure = std::clamp(s.displayExposure, -3.0, 3.0);
    for (auto& [group, exposure] : s.groupDisplayExposures) exposure = std::clamp(exposure, -3.0, 3.0);
    s.loupePlacement.x = std::clamp(s.loupePlacement.x, -10.0, 10.0);
    s.loupePlacement.y = std::clamp(s.loupePlacement.y, -10.0, 10.0);
    if (!std::isfinite(s.timeWindowSeconds)) s.timeWindowSeconds = 2.0;
    else if (s.timeWindowSeconds < 0) s.timeWindowSeconds = 0;
    else if (s.timeWindowSeconds >= 30) s.timeWindowSeconds = 30;
    for (auto& [asset, steps] : s.displayRotationSteps) steps = ((steps % 4) + 4) % 4;
    return s;
}

}  // namespace selvarin
