// A project's viewing, grouping and output preferences, stored under
// "settings" in the project record. Its decoder is tolerant: every key may be
// missing (it then takes the value of a new record, with two exceptions) and
// numbers are brought into range, but a value of the wrong kind fails the whole
// record. A plain value.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/SettingsEnums.h"
#include "model/OutputNamingOptions.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectSettings {
    LoupeShape loupeShape = LoupeShape::circle;
    double magnification = 1.0;
    EyeTarget eyeTarget = EyeTarget::both;
    std::int64_t comparisonCount = 4;
    ZoomLevel zoom = ZoomLevel::fit;
    bool loupeEnabled = true;
    bool loupeLocked = false;
    double loupeSize = 220.0;
    double photoScale = 1.0;
    // Quarter turns clockwise, 0 to 3; no entry means upright.
    std::map<platform::Uuid, std::int64_t> displayRotationSteps;
    PhotoInfoOverlayCorner photoInfoOverlayCorner = PhotoInfoOverlayCorner::topLeft;
    double displayExposure = 0.0;
    bool applyExposureToAllGroups = true;
    std::map<platform::Uuid, double> groupDisplayExposures;
    NormalizedPoint loupePlacement{0.82, 0.62};
    SyncMode syncMode = SyncMode::coordinate;
    double timeWindowSeconds = 2.0;
    bool visualGrouping = true;
    bool separateOrientationGroups = true;
    std::string outputMode = "RAW優先";  // raw text of an OutputMode
    bool renameEnabled = false;
    std::string renameTemplate = "yyyy-MM-dd_HH-mm-ss_連番";
    std::optional<OutputNamingOptions> outputNaming;
    std::optional<platform::Uuid> referenceAssetID;
    std::vector<platform::Uuid> visibleAssetIDs;
    std::optional<platform::Uuid> lastGroupID;
    std::optional<NormalizedPoint> loupePoint;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static ProjectSettings fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ProjectSettings&, const ProjectSettings&) = default;
};

}  // namespace selvarin
