#include "store/comparison/ComparisonWorkflow.h"

#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace selvarin {

namespace {

bool stillToDecide(ReviewState review) { return review == ReviewState::hold || review == ReviewState::unreviewed; }

bool sameMembers(const std::vector<platform::Uuid>& a, const std::vector<platform::Uuid>& b) {
    return std::set<platform::Uuid>(a.begin(), a.end()) == std::set<platform::Uuid>(b.begin(), b.end());
}

// Whether a photo of `project` listed in `ids` is held or unreviewed.
bool holdsPhotoToDecide(const WorkflowQueue::AssetIndex& index, const std::vector<platform::Uuid>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const platform::Uuid& id) {
        const AssetRecord* found = index.find(id);
        return found && stillToDecide(found->review);
    });
}

}  // namespace

WorkflowQueue::AssetIndex ComparisonWorkflow::indexOf(const ProjectRecord& project) const {
    // The edits ask about a changed copy of the open project: its files are the open one's, in the same order.
    const WorkflowQueue::AssetIndex* open = core_.assetIndex();
    return open ? open->over(project) : WorkflowQueue::AssetIndex(project);
}

std::int64_t ComparisonWorkflow::unseenOverflowShotCount() {
    if (!core_.project() || !core_.selectedGroup()) return 0;
    const platform::Uuid groupID = core_.selectedGroup()->id;
    const WorkflowQueue::AssetIndex& index = *core_.assetIndex();
    std::int64_t count = 0;
    for (const auto& page : paging_.comparisonPages()) {
        if (page.groupID != groupID || sameMembers(page.assetIDs, core_.view().selectedAssetIDs)) continue;
        const std::unordered_set<platform::Uuid> listed(page.assetIDs.begin(), page.assetIDs.end());
        std::vector<const AssetRecord*> found;
        for (const auto& id : listed)
            if (const AssetRecord* record = index.find(id)) found.push_back(record);
        const bool untouched = !found.empty() && std::all_of(found.begin(), found.end(), [](const AssetRecord* a) {
            return a->review == ReviewState::unreviewed;
        });
        if (!untouched) continue;
        std::set<platform::Uuid> shots;
        for (const AssetRecord* asset : found) shots.insert(asset->shotID);
        count += static_cast<std::int64_t>(shots.size());
    }
    return count;
}

const CurrentGroupCounts& ComparisonWorkflow::currentGroupCounts() {
    CountInputs inputs{core_.open().overviewProjectGeneration, core_.view().selectedGroupID,
                       core_.view().selectedAssetIDs, paging_.comparisonPageSize(), core_.view().viewReferenceAssetID};
    if (countsCache_ && countsCache_->inputs == inputs) return countsCache_->counts;
    CurrentGroupCounts counts;
    if (const GroupRecord* group = core_.selectedGroup()) {
        counts.counts = navigation_.effectiveReviewCounts(*group);
        counts.unreviewed = navigation_.unreviewedShotCount(*group);
    }
    counts.unseenOverflow = unseenOverflowShotCount();
    counts.pageStatus = comparisonPageStatus();
    countsCache_ = CountsCache{std::move(inputs), counts};
    return countsCache_->counts;
}

std::optional<WorkflowQueue::Page> ComparisonWorkflow::nextIncompleteComparisonPage(
    const ProjectRecord& project, const std::vector<platform::Uuid>& pageAssetIDs) const {
    if (!core_.view().selectedGroupID) return std::nullopt;
    std::vector<GroupRecord> current;
    const auto group = std::find_if(project.groups.begin(), project.groups.end(),
                                    [&](const GroupRecord& g) { return g.id == *core_.view().selectedGroupID; });
    if (group != project.groups.end()) current.push_back(*group);
    const WorkflowQueue::AssetIndex index = indexOf(project);
    const std::vector<WorkflowQueue::Page> pages =
        WorkflowQueue::pages(index, current, paging_.comparisonPageSize(), core_.view().viewReferenceAssetID);
    if (pages.empty()) return std::nullopt;
    const auto finished = std::find_if(pages.begin(), pages.end(), [&](const WorkflowQueue::Page& page) {
        return sameMembers(page.assetIDs, pageAssetIDs);
    });
    // After the page just finished, wrapping round to end with it; from the first without one.
    const std::size_t start = finished == pages.end() ? 0 : static_cast<std::size_t>(finished - pages.begin()) + 1;
    for (std::size_t step = 0; step < pages.size(); ++step) {
        const WorkflowQueue::Page& page = pages[(start + step) % pages.size()];
        if (holdsPhotoToDecide(index, page.assetIDs)) return page;
    }
    return std::nullopt;
}

std::vector<std::size_t> ComparisonWorkflow::comparisonGroupPlaces(const ProjectRecord& project,
                                                                   const WorkflowQueue::AssetIndex& index) const {
    const auto& open = core_.project();
    // Which groups hold more than one shot depends on the groups' files and each file's shot alone.
    const auto sameGroupsAndShots = [&] {
        const auto sameShot = [](const AssetRecord& a, const AssetRecord& b) {
            return a.id == b.id && a.shotID == b.shotID;
        };
        const auto sameGroup = [](const GroupRecord& a, const GroupRecord& b) {
            return a.id == b.id && a.assetIDs == b.assetIDs;
        };
        return std::equal(project.assets.begin(), project.assets.end(), open->assets.begin(), open->assets.end(),
                          sameShot) &&
               std::equal(project.groups.begin(), project.groups.end(), open->groups.begin(), open->groups.end(),
                          sameGroup);
    };
    const bool openOnes = open && (&project == &*open || sameGroupsAndShots());
    if (openOnes && comparisonGroups_ && comparisonGroups_->filesGeneration == core_.filesGeneration())
        return comparisonGroups_->places;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < project.groups.size(); ++i) {
        const GroupRecord& group = project.groups[i];
        std::optional<platform::Uuid> firstShot;
        for (const auto& id : group.assetIDs) {
            const AssetRecord* record = index.find(id);
            if (!record) continue;
            if (!firstShot) firstShot = record->shotID;
            else if (record->shotID != *firstShot) {
                places.push_back(i);
                break;
            }
        }
    }
    if (openOnes) comparisonGroups_ = ComparisonGroups{core_.filesGeneration(), places};
    return places;
}

std::optional<WorkflowQueue::Page> ComparisonWorkflow::nextActionableComparison(const ProjectRecord& project,
                                                                     const platform::Uuid& groupID) const {
    const WorkflowQueue::AssetIndex index = indexOf(project);
    const std::vector<std::size_t> candidates = comparisonGroupPlaces(project, index);
    const auto given = std::find_if(candidates.begin(), candidates.end(),
                                    [&](std::size_t place) { return project.groups[place].id == groupID; });
    if (given == candidates.end()) return std::nullopt;
    const std::size_t k = static_cast<std::size_t>(given - candidates.begin());
    const std::size_t pageSize = static_cast<std::size_t>(paging_.comparisonPageSize());
    for (std::size_t step = 1; step < candidates.size(); ++step) {
        const GroupRecord& group = project.groups[candidates[(k + step) % candidates.size()]];
        if (!holdsPhotoToDecide(index, group.assetIDs)) continue;
        std::vector<platform::Uuid> representatives = index.representatives(group);
        if (representatives.size() > pageSize) representatives.resize(pageSize);
        return WorkflowQueue::Page{group.id, std::move(representatives)};
    }
    return std::nullopt;
}

}  // namespace selvarin
