/*
 * Builds the exposure map in two passes: it first records which original group each photo belonged
 * to, then walks the candidate's groups and requires the photos in each to agree on one exposure.
 * Only the two arguments are read, and the first disagreement ends the walk with nullopt, so a
 * partly filled map never gets out.
 */
#include "store/groups/GroupExposureInheritance.h"

#include <unordered_map>

namespace selvarin {

std::optional<std::map<platform::Uuid, double>> inheritedGroupExposures(const ProjectRecord& candidate,
                                                                        const ProjectRecord& original) {
    const auto& exposures = original.settings.groupDisplayExposures;
    if (original.settings.applyExposureToAllGroups) return exposures;
    if (candidate.groups.empty()) return exposures;

    std::unordered_map<platform::Uuid, platform::Uuid> originalGroupOf;
    for (const auto& asset : original.assets) originalGroupOf.try_emplace(asset.id, asset.groupID);
    const auto exposureOf = [&](const platform::Uuid& group) {
        const auto found = exposures.find(group);
        return found == exposures.end() ? 0.0 : found->second;
    };

    std::map<platform::Uuid, double> result = exposures;
    for (const auto& group : candidate.groups) {
        std::optional<double> inherited;
        for (const auto& id : group.assetIDs) {
            const auto found = originalGroupOf.find(id);
            if (found == originalGroupOf.end()) continue;
            const double exposure = exposureOf(found->second);
            // Exact comparison works because both values are unchanged copies from one map or the
            // literal 0.0. If group A has 0.5 and B has no entry, a candidate group mixing their
            // photos compares 0.5 with 0.0 and is refused.
            if (inherited && *inherited != exposure) return std::nullopt;
            inherited = exposure;
        }
        if (!inherited) return std::nullopt;
        // A group id already in the map keeps its entry: a stored 0.5 passes when 0.5 is inherited
        // and fails when 0.0 is.
        const auto [entry, inserted] = result.try_emplace(group.id, *inherited);
        if (!inserted && entry->second != *inherited) return std::nullopt;
    }
    return result;
}

}  // namespace selvarin
