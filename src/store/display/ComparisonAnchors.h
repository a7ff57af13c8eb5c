// The alignment anchors of the comparison pages as the open project holds
// them: the position set in force (the view's active one, else the
// companion record's first) and the anchor it gives a photo (else the
// photo's own). Read from the core; the loupe aligns on them, the review
// navigation hands them out. Main thread only, like the core.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/ProjectExtensionRecord.h"
#include "platform/Uuid.h"

#include <optional>

namespace selvarin {

class StoreCore;

// The position set in force; null without one. Valid until the companion record changes.
const ComparisonPositionSet* activePositionSet(const StoreCore& core);
// The anchor of the photo `assetID`; none without a project, that photo or an anchor.
std::optional<NormalizedPoint> comparisonAnchor(const StoreCore& core, const platform::Uuid& assetID);

}  // namespace selvarin
