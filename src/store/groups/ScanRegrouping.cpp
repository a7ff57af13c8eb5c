/*
 * Adapts the project scanner's grouping to the function type the store calls, copying the regroup
 * options across and holding the image source and workers by reference.
 */
#include "store/groups/ScanRegrouping.h"

#include "project/ProjectScanner.h"

#include <stdexcept>

namespace selvarin {

ShotGrouping scanRegrouping(ScanImageSource& images, ScanWorkers& workers) {
    return [&images, &workers](std::vector<AssetRecord>& assets, const RegroupOptions& options) {
        const ShotGroupingOptions grouping{options.timeWindowSeconds, options.visualGrouping,
                                           options.separateOrientationGroups};
        std::vector<GroupRecord> groups =
            ProjectScanner::groupWork(assets, options.root, grouping, images, workers, nullptr, nullptr);
        // An empty photo list may yield no groups. For any other list that becomes an exception,
        // which performRegroup catches and turns into its failure notice.
        if (groups.empty() && !assets.empty()) throw std::runtime_error("the grouping gave no groups");
        return groups;
    };
}

}  // namespace selvarin
