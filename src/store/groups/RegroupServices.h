// What regrouping needs from the scan: a grouping of the project's shots by
// capture-time gap (and optionally scene and orientation), and a place to run
// it off the main thread. The store is given both at construction; the result
// comes back to the main thread, where the store commits it only if the
// project is still the one it was computed from.
#pragma once

#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "platform/WorkItem.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace selvarin {

// The grouping settings of one regroup: the project's.
struct RegroupOptions {
    std::filesystem::path root;  // the project folder; photos are read below it
    double timeWindowSeconds = 2.0;
    bool visualGrouping = true;
    bool separateOrientationGroups = true;
};

// Groups `assets`, setting each one's groupID to the group that receives it
// and changing nothing else, and returns the groups in order. Called on a
// background thread with the caller's own copy of the assets; it must not
// reach the store. May throw; the store then keeps the groups it has.
using ShotGrouping =
    std::function<std::vector<GroupRecord>(std::vector<AssetRecord>& assets, const RegroupOptions& options)>;

struct RegroupServices {
    ShotGrouping grouping;  // none: regrouping reports that it cannot run
    // Runs the work on a background thread; none: the store's own serial queue.
    std::function<void(platform::Work)> runInBackground;
};

}  // namespace selvarin
