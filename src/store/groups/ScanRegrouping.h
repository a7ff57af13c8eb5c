// The scan's own shot grouping behind the store's regroup seam: the photos are
// grouped exactly as a fresh scan groups them, with the project's settings,
// their sizes and signatures taken on the scan's worker pool.
#pragma once

#include "project/ScanImageSource.h"
#include "project/ScanWorkers.h"
#include "store/groups/RegroupServices.h"

namespace selvarin {

// A grouping over `images` and `workers`, which must outlive every call of
// it. The grouping refuses the main thread and throws when it cannot group
// (a photo list it left without groups), so the store keeps its groups.
ShotGrouping scanRegrouping(ScanImageSource& images, ScanWorkers& workers);

}  // namespace selvarin
