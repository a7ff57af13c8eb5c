// The fifteen display fields that a project's settings and this computer's
// saved view of the project both hold, under the same keys, and their field
// table. A plain value.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/SettingsEnums.h"

#include <cstdint>
#include <optional>

namespace selvarin {

// Where the floating lenses stand until the user drags them, and where
// resetting their placement puts them back: a stored placement equal to it
// stands for that first place (each lens beside its own photo), any other
// for the place the lenses were dragged to.
inline constexpr NormalizedPoint kDefaultLoupePlacement{0.82, 0.62};

struct DisplayPreferences {
    LoupeShape loupeShape = LoupeShape::circle;
    double magnification = 1.0;
    EyeTarget eyeTarget = EyeTarget::both;
    std::int64_t comparisonCount = 4;
    ZoomLevel zoom = ZoomLevel::fit;
    bool loupeEnabled = true;
    bool loupeLocked = false;
    double loupeSize = 220.0;
    double photoScale = 1.0;
    PhotoInfoOverlayCorner photoInfoOverlayCorner = PhotoInfoOverlayCorner::topLeft;
    double displayExposure = 0.0;
    bool applyExposureToAllGroups = true;
    NormalizedPoint loupePlacement = kDefaultLoupePlacement;
    SyncMode syncMode = SyncMode::coordinate;
    std::optional<NormalizedPoint> loupePoint;

    friend bool operator==(const DisplayPreferences&, const DisplayPreferences&) = default;
};

// The field table of the display fields (see json::encodeFields).
inline constexpr auto displayPreferenceFields = [](auto&& visit, auto&... records) {
    visit("loupeShape", records.loupeShape...);
    visit("magnification", records.magnification...);
    visit("eyeTarget", records.eyeTarget...);
    visit("comparisonCount", records.comparisonCount...);
    visit("zoom", records.zoom...);
    visit("loupeEnabled", records.loupeEnabled...);
    visit("loupeLocked", records.loupeLocked...);
    visit("loupeSize", records.loupeSize...);
    visit("photoScale", records.photoScale...);
    visit("photoInfoOverlayCorner", records.photoInfoOverlayCorner...);
    visit("displayExposure", records.displayExposure...);
    visit("applyExposureToAllGroups", records.applyExposureToAllGroups...);
    visit("loupePlacement", records.loupePlacement...);
    visit("syncMode", records.syncMode...);
    visit("loupePoint", records.loupePoint...);
};

}  // namespace selvarin
