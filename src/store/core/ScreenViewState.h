// The store's live screen state: the group and photos on screen and the
// review screen's view fields, which the core publishes as `view` and the
// view position carries. A plain value. Main thread only, like the core.
#pragma once

#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// The store's live screen state that the view position carries, as the
// operations of each feature set it.
struct ScreenViewState {
    std::optional<platform::Uuid> selectedGroupID;
    std::vector<platform::Uuid> selectedAssetIDs;
    std::optional<platform::Uuid> viewReferenceAssetID;
    std::optional<platform::Uuid> viewActiveAssetID;
    bool viewABMode = false;
    std::optional<platform::Uuid> viewABActiveAssetID;
    std::optional<platform::Uuid> viewActivePositionSetID;
    bool viewBatchMode = false;
    bool viewExplicitBatchMode = false;
    std::optional<platform::Uuid> viewInstantReturnGroupID;
    std::set<platform::Uuid> viewPendingRejectIDs;
    bool viewFaceMode = false;
    bool viewEyesOnly = true;
    bool viewFastBestMode = false;
    std::set<platform::Uuid> viewPendingKeepIDs;
    bool viewPendingRejectAll = false;
    std::map<platform::Uuid, double> viewScopedExposurePreview;
    std::int64_t personIndex = 0;
    std::optional<std::string> faceMemoryKey;

    friend bool operator==(const ScreenViewState&, const ScreenViewState&) = default;
};

}  // namespace selvarin
