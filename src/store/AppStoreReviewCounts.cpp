/*
 * Answers the review counts, the sidebar's group list and the lookups of the selected group from
 * the open project and its review catalog. The counts ask reviewCatalog() first and come back as
 * zeros when there is none. The group list takes one of the catalog's two lists and narrows it by
 * the review screen's flags and search text. Each catalog path reads project_ without a check, so
 * it relies on a catalog existing only while a project is open.
 */
#include "store/AppStore.h"

#include "model/TextCase.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

ShotReviewCounts AppStore::reviewCounts(const GroupRecord* group) {
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog) return {};
    if (!group) return catalog->allShots;
    return catalog->summary(*group, project_->assets).counts;
}

ShotReviewCounts AppStore::effectiveReviewCounts(const GroupRecord& group) {
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog) return {};
    return catalog->effectiveSummary(group, project_->assets);
}

std::int64_t AppStore::unreviewedShotCount(const GroupRecord& group) {
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog) return 0;
    return catalog->summary(group, project_->assets).unreviewed;
}

// With no project passed, the catalog's total decides; without a catalog, the open project is
// walked instead. A passed project is always walked, whatever the catalog holds.
bool AppStore::isSingletonGroup(const GroupRecord& group, const ProjectRecord* project) {
    if (!project) {
        if (const ProjectReviewCatalog* catalog = reviewCatalog())
            return catalog->summary(group, project_->assets).counts.total == 1;
        project = project_ ? &*project_ : nullptr;
    }
    if (!project) return false;
    const std::unordered_set<platform::Uuid> members(group.assetIDs.begin(), group.assetIDs.end());
    // The first member's shot is kept and a different one ends the walk. Two assets sharing one
    // shotID give true, while a group with no asset in the project gives false.
    std::optional<platform::Uuid> shot;
    for (const auto& asset : project->assets) {
        if (!members.count(asset.id)) continue;
        if (shot && *shot != asset.shotID) return false;
        shot = asset.shotID;
    }
    return shot.has_value();
}

std::optional<platform::Uuid> AppStore::sidebarCurrentGroupID() const {
    if (workflow().singletonReview)
        if (const auto batchGroup = inspection_.inspectionBatchFirstGroupID()) return batchGroup;
    return view_.selectedGroupID;
}

// The pointer reaches into project_->groups, so it must not be kept across a change of the
// project.
const GroupRecord* AppStore::selectedGroup() const {
    if (!project_ || !view_.selectedGroupID) return nullptr;
    const auto& groups = project_->groups;
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const GroupRecord& g) { return g.id == *view_.selectedGroupID; });
    return found == groups.end() ? nullptr : &*found;
}

std::vector<GroupRecord> AppStore::filteredGroups() {
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog) return {};
    const auto& source = review_.showingAutoKeptSingletonGroups ? catalog->singleGroups : catalog->comparisonGroups;
    // The current group stays listed even when it fails the filters, but only if the chosen source
    // list holds it.
    const auto highlighted = sidebarCurrentGroupID();
    const std::string& search = review_.groupSearch;
    const auto matches = [&](const GroupRecord& group) {
        if (review_.onlyPendingGroups && catalog->summary(group, project_->assets).counts.pending < 1) return false;
        if (search.empty()) return true;
        if (text::containsIgnoringCase(group.title, search)) return true;
        const auto members = catalog->members(group, project_->assets);
        return std::any_of(members.begin(), members.end(), [&](const AssetRecord* asset) {
            return text::containsIgnoringCase(asset->originalName, search);
        });
    };
    std::vector<GroupRecord> out;
    for (const auto& group : source)
        if ((highlighted && group.id == *highlighted) || matches(group)) out.push_back(group);
    return out;
}

// Only the first representative is looked up; if the project lacks it, the result is null and the
// others are not tried.
const AssetRecord* AppStore::sidebarRepresentative(const GroupRecord& group) const {
    if (!project_) return nullptr;
    const auto representatives = representativeAssetIDs(group);
    if (representatives.empty()) return nullptr;
    const auto& assets = project_->assets;
    const auto found = std::find_if(assets.begin(), assets.end(),
                                    [&](const AssetRecord& a) { return a.id == representatives.front(); });
    return found == assets.end() ? nullptr : &*found;
}

}  // namespace selvarin
