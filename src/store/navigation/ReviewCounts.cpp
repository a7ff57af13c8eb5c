/*
 * Answers questions about groups for the sidebar and the review: how many shots they hold, whether
 * a group is a single shot, which groups the filter lets through and which photo stands for one.
 * Most answers come from the review catalog, read together with the open project's assets. Without
 * a catalog the counts are default values and the filtered list is empty.
 */
#include "store/navigation/ReviewNavigation.h"

#include "model/TextCase.h"
#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

ShotReviewCounts ReviewNavigation::reviewCounts(const GroupRecord* group) {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return {};
    if (!group) return catalog->allShots;
    return catalog->summary(*group, core_.project()->assets).counts;
}

ShotReviewCounts ReviewNavigation::effectiveReviewCounts(const GroupRecord& group) {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return {};
    return catalog->effectiveSummary(group, core_.project()->assets);
}

std::int64_t ReviewNavigation::unreviewedShotCount(const GroupRecord& group) {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return 0;
    return catalog->summary(group, core_.project()->assets).unreviewed;
}

bool ReviewNavigation::isSingletonGroup(const GroupRecord& group, const ProjectRecord* project) {
    // With no project passed in, the catalog's shot total decides; the scan below serves an
    // explicit project, or the open one while there is no catalog.
    if (!project) {
        if (const ProjectReviewCatalog* catalog = core_.reviewCatalog())
            return catalog->summary(group, core_.project()->assets).counts.total == 1;
        project = core_.project() ? &*core_.project() : nullptr;
    }
    if (!project) return false;
    const std::unordered_set<platform::Uuid> members(group.assetIDs.begin(), group.assetIDs.end());
    std::optional<platform::Uuid> shot;
    // Counts shots, not photos: two assets sharing one shot make a singleton, two with different
    // shots do not. A group none of whose assets are in the project ends with no shot and is not a
    // singleton.
    for (const auto& asset : project->assets) {
        if (!members.count(asset.id)) continue;
        if (shot && *shot != asset.shotID) return false;
        shot = asset.shotID;
    }
    return shot.has_value();
}

std::optional<platform::Uuid> ReviewNavigation::sidebarCurrentGroupID() const {
    // During an inspection session the batch's first group is highlighted; if the inspection names
    // none, the selected group is used.
    if (core_.workflowInForce().singletonReview)
        if (const auto batchGroup = inspection_.inspectionBatchFirstGroupID()) return batchGroup;
    return core_.view().selectedGroupID;
}

std::vector<GroupRecord> ReviewNavigation::filteredGroups() {
    std::vector<GroupRecord> out;
    for (const GroupRecord* group : filteredGroupRecords()) out.push_back(*group);
    return out;
}

// The pointers lead into the catalog's own group lists, so use them before the catalog can change;
// filteredGroups() returns copies instead.
std::vector<const GroupRecord*> ReviewNavigation::filteredGroupRecords() {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return {};
    const auto& source = state_.showingAutoKeptSingletonGroups ? catalog->singleGroups : catalog->comparisonGroups;
    const auto highlighted = sidebarCurrentGroupID();
    const std::string& search = state_.groupSearch;
    const auto matches = [&](const GroupRecord& group) {
        // The pending test comes first and a search match cannot override it: a fully decided
        // group stays hidden even if its title matches.
        if (state_.onlyPendingGroups && catalog->summary(group,
                                                         core_.project()->assets).counts.pending < 1) return false;
        if (search.empty()) return true;
        if (text::containsIgnoringCase(group.title, search)) return true;
        const auto members = catalog->members(group, core_.project()->assets);
        return std::any_of(members.begin(), members.end(), [&](const AssetRecord* asset) {
            return text::containsIgnoringCase(asset->originalName, search);
        });
    };
    std::vector<const GroupRecord*> out;
    for (const auto& group : source)
        if ((highlighted && group.id == *highlighted) || matches(group)) out.push_back(&group);
    return out;
}

const AssetRecord* ReviewNavigation::sidebarRepresentative(const GroupRecord& group) const {
    if (!core_.project()) return nullptr;
    const auto representatives = representativeAssetIDs(group);
    if (representatives.empty()) return nullptr;
    return core_.reviewCatalog()->asset(representatives.front(), core_.project()->assets);
}

}  // namespace selvarin
