/*
 * Adds steps to the undo history and moves the screen to the page a commit names. Recording a step
 * returns how many old steps were trimmed, the count that the activity note is extended with. A
 * page move is saved and announced only when the shown group or photos changed.
 */
#include "store/core/StoreCore.h"

#include "platform/SortedIds.h"
#include "store/core/ReviewChangeForms.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

ProjectV12Record StoreCore::companionForNewStep(const ProjectRecord& changed) {
    return open_.v12Record ? editableHistory() : ProjectV12Record::bootstrap(changed);
}

std::size_t StoreCore::recordUndoStep(ProjectV12Record& history, FastUndoEntry entry) {
    entry.createdAt = environment_.now();
    history.undoHistory.push_back(std::move(entry));
    // Cleared before trimming, so undone steps take no share of the size budget and push out no
    // undo steps.
    history.redoHistory.clear();
    return undoHistoryBound_.trim(history);
}

bool StoreCore::moveToCommittedPage(const std::optional<platform::Uuid>& groupID,
                                   const std::vector<platform::Uuid>& assetIDs) {
    // The commit moves the screen only to a group and photos that differ from
    // what the open record names, which may be an older view than the one shown.
    bool moved = false;
    // An unknown group is ignored, yet the photos below are still applied.
    if (groupID && view_.selectedGroupID != groupID &&
        std::any_of(project_->groups.begin(), project_->groups.end(),
                    [&](const GroupRecord& g) { return g.id == *groupID; })) {
        setSelectedGroupID(groupID);
        moved = true;
    }
    std::vector<platform::Uuid> shown = assetIDs;
    // Cut before comparing; otherwise an over-long list would never equal the shown one and would
    // count as a move each time.
    if (shown.size() > kMaxSelectedAssets) shown.resize(kMaxSelectedAssets);
    if (view_.selectedAssetIDs != shown) {
        setSelectedAssetIDs(std::move(shown));
        moved = true;
    }
    return moved;
}

void StoreCore::showCommittedPage(const std::optional<platform::Uuid>& groupID,
                                 const std::vector<platform::Uuid>& assetIDs) {
    if (!moveToCommittedPage(groupID, assetIDs)) return;
    persistLocalViewResume();
    presentationChanged(false);
}

void StoreCore::noteTrimmedHistory(std::size_t dropped) {
    if (dropped == 0) return;
    setActivity(save_.activity + undoHistoryTrimNote(dropped));
}

}  // namespace selvarin
