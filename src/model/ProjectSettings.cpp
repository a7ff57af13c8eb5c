/*
 * Writes the settings as one flat JSON object and reads them back with gaps filled and numbers
 * repaired. Reading starts from a default value, overlays the keys that are present, derives what
 * older data lacks, and clamps last. The repairs happen on reading only; writing puts out the
 * values as they stand.
 */
#include "model/ProjectSettings.h"

#include "model/RecordJson.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

// The fields beside the display fields.
constexpr auto settingsFields = [](auto&& visit, auto&... records) {
    visit("displayRotationSteps", records.displayRotationSteps...);
    visit("groupDisplayExposures", records.groupDisplayExposures...);
    visit("timeWindowSeconds", records.timeWindowSeconds...);
    visit("visualGrouping", records.visualGrouping...);
    visit("separateOrientationGroups", records.separateOrientationGroups...);
    visit("outputMode", records.outputMode...);
    visit("renameEnabled", records.renameEnabled...);
    visit("renameTemplate", records.renameTemplate...);
    visit("outputNaming", records.outputNaming...);
    visit("referenceAssetID", records.referenceAssetID...);
    visit("visibleAssetIDs", records.visibleAssetIDs...);
    visit("lastGroupID", records.lastGroupID...);
};

}  // namespace

platform::Json ProjectSettings::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = json::encodeFields(displayPreferenceFields, *this, coding);
    // Adds to the object the display fields were written to, so the two tables must not share a
    // key.
    json::putFields(out, settingsFields, *this, coding);
    return out;
}

ProjectSettings ProjectSettings::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    ProjectSettings s;
    // Once the fields are read, a missing magnification looks the same as a stored default, so its
    // presence is noted separately.
    const bool hasMagnification = reader.has("magnification");
    json::readFieldsIfPresent(reader, displayPreferenceFields, s);
    json::readFieldsIfPresent(reader, settingsFields, s);
    // A missing key reads as false here, unlike a new record.
    s.visualGrouping = reader.getOptional<bool>("visualGrouping").value_or(false);

    // Needs the zoom read above: a record with only a zoom of two gets 2.0, any other gets 1.0.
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
    // Tested first because NaN fails both comparisons below and would stay. Infinity also becomes
    // 2, not 30, while -5 becomes 0 and 45 becomes 30.
    if (!std::isfinite(s.timeWindowSeconds)) s.timeWindowSeconds = 2.0;
    else if (s.timeWindowSeconds < 0) s.timeWindowSeconds = 0;
    else if (s.timeWindowSeconds >= 30) s.timeWindowSeconds = 30;
    // The remainder keeps the sign of a negative number, hence the added 4: -1 gives -1, then 3; 5
    // gives 1, then 5, then 1.
    for (auto& [asset, steps] : s.displayRotationSteps) steps = ((steps % 4) + 4) % 4;
    return s;
}

}  // namespace selvarin
