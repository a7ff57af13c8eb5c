/*
 * Finds the position set in force for the open project and reads a photo's alignment anchor from
 * it.
 */
#include "store/display/ComparisonAnchors.h"

#include "store/core/StoreCore.h"

#include <algorithm>

namespace selvarin {

const ComparisonPositionSet* activePositionSet(const StoreCore& core) {
    if (!core.open().extensionRecord) return nullptr;
    const auto& sets = core.open().extensionRecord->positionSets;
    if (core.view().viewActivePositionSetID) {
        const auto found = std::find_if(sets.begin(), sets.end(), [&](const ComparisonPositionSet& set) {
            return set.id == *core.view().viewActivePositionSetID;
        });
        // An active ID that matches no set falls through to the first set, the same as having no
        // active ID.
        if (found != sets.end()) return &*found;
    }
    return sets.empty() ? nullptr : &sets.front();
}

std::optional<NormalizedPoint> comparisonAnchor(const StoreCore& core, const platform::Uuid& assetID) {
    if (!core.project()) return std::nullopt;
    const auto& assets = core.project()->assets;
    const auto asset = std::find_if(assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.id == assetID; });
    if (asset == assets.end()) return std::nullopt;
    const ComparisonPositionSet* set = activePositionSet(core);
    // The photo's own anchor counts only when no set is in force; otherwise the set's answer is
    // final.
    if (!set) return asset->anchor;
    return set->anchor(asset->shotID, asset->id);
}

}  // namespace selvarin
