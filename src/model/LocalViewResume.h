// The per-computer view position of one project (where the user was and how
// this computer shows it) and the fifteen display fields it lays over the
// project's settings. Never written into the project folder. `validated`
// repairs a stored record against the open project. Plain values; pure
// functions, safe on any thread.
#pragma once

#include "model/DisplayPreferences.h"
#include "model/DockLoupeLayoutPreference.h"
#include "model/IndependentLoupePosition.h"
#include "model/LoupeEnums.h"
#include "model/NormalizedPoint.h"
#include "model/SettingsEnums.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;
struct ProjectSettings;

struct LocalDisplayPreferences : DisplayPreferences {
    // The fifteen display fields of the settings, copied unchanged.
    static LocalDisplayPreferences from(const ProjectSettings& settings);
    // The settings with their fifteen display fields replaced by these.
    ProjectSettings laidOver(const ProjectSettings& settings) const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // Every key but loupePoint is required.
    static LocalDisplayPreferences fromJson(const platform::JsonReader& reader);

    friend bool operator==(const LocalDisplayPreferences&, const LocalDisplayPreferences&) = default;
};

// What `validated` asks of a project's photos, answered by a caller that
// keeps them indexed: whether the project holds a photo, or a shot, with the
// ID. Both answer for the very project `validated` is given.
struct ProjectPhotoLookup {
    std::function<bool(const platform::Uuid&)> holdsPhoto;
    std::function<bool(const platform::Uuid&)> holdsShot;
};

struct LocalViewResume {
    std::int64_t version = 1;
    platform::Uuid projectID;
    std::string rootPath;
    std::optional<platform::Uuid> groupID;
    std::vector<platform::Uuid> visibleAssetIDs;
    std::optional<platform::Uuid> referenceAssetID;
    std::optional<platform::Uuid> activeAssetID;
    bool abMode = false;
    std::optional<platform::Uuid> abActiveAssetID;
    std::optional<platform::Uuid> activePositionSetID;
    bool batchMode = false;
    std::optional<bool> explicitBatchMode;
    std::optional<platform::Uuid> instantReturnGroupID;
    std::optional<std::vector<platform::Uuid>> pendingRejectIDs;
    bool faceMode = false;
    bool eyesOnly = true;
    bool fastBestMode = false;
    std::vector<platform::Uuid> pendingKeepIDs;
    bool pendingRejectAll = false;
    std::int64_t personIndex = 0;
    std::optional<std::string> facePageKey;
    std::optional<std::map<platform::Uuid, double>> scopedExposurePreview;  // by group
    bool singletonReview = false;
    std::optional<platform::Uuid> selectedShotID;
    std::optional<std::map<platform::Uuid, IndependentLoupePosition>> inspectionPositions;  // by shot
    std::optional<std::int64_t> comparisonCount;     // the workflow's comparisonPolicy, 1 to 12
    std::optional<std::int64_t> singletonBatchSize;  // 2, 4, 6 or 8
    std::optional<LoupeDestination> destination;
    std::optional<DockLoupeLayoutPreference> loupeLayout;
    std::optional<LocalDisplayPreferences> display;

    static constexpr std::int64_t kVersion = 1;

    // The default view position of a project.
    static LocalViewResume forProject(const ProjectRecord& project);

    // This record repaired for `project` (dangling ids dropped, lists cut to
    // their limits, numbers clamped), or none when its version is not 1 or it
    // names another project or another root path. Never fails. With
    // `photos`, the photos and shots it names are looked up there instead of
    // in a pass over every photo of the project; the result is the same.
    std::optional<LocalViewResume> validated(const ProjectRecord& project,
                                             const ProjectPhotoLookup* photos = nullptr) const;

    // A real that is not finite makes writeJson fail: such a record cannot be stored.
    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The thirteen required keys must be present and not null; map arrays of
    // odd length fail; a repeated map key keeps its later value.
    static LocalViewResume fromJson(const platform::JsonReader& reader);

    friend bool operator==(const LocalViewResume&, const LocalViewResume&) = default;
};

}  // namespace selvarin
