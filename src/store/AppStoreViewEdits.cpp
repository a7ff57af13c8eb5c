/*
 * Applies the edits a user makes to the comparison page, the workflow, the position sets and the
 * checklist. Edits to saved data go through updateExtension or a project commit, while the choice
 * of visible photos, the A/B photo and the viewed position set stay in view state. View edits
 * typically end by saving the local resume state and then announcing the change. Anchors and
 * checklist ticks are keyed by shot, whereas seen marks and exclusions are keyed by photo, so
 * several methods first translate a photo into its shot.
 */
#include "store/AppStore.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace selvarin {

namespace {

constexpr const char* kComparisonCountUnavailable =
    "9〜12枚比較は、同期虫眼鏡を別ディスプレイへ表示している間だけ使えます。";
constexpr std::int64_t kLargestPageOnSecondDisplay = 12;
constexpr std::int64_t kSmallestSecondDisplayOnlyCount = 9;

bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The result points into the project's own asset list, so callers copy the shot or group ID out of
// it before starting an edit that may replace the project.
const AssetRecord* findAsset(const ProjectRecord& project, const platform::Uuid& id) {
    const auto found = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& a) { return a.id == id; });
    return found == project.assets.end() ? nullptr : &*found;
}

// The set the record names active; null when it names none of its sets.
ComparisonPositionSet* recordActiveSet(ProjectExtensionRecord& record) {
    if (!record.activePositionSetID) return nullptr;
    for (auto& set : record.positionSets)
        if (set.id == *record.activePositionSetID) return &set;
    return nullptr;
}

}  // namespace

// Edits a copy and reports whether the wish now holds: true also when nothing changed, false
// without a project or when the commit is refused.
bool AppStore::updateWorkflow(const std::function<void(FocusWorkflowRecord&)>& edit) {
    if (!project_) return false;
    const FocusWorkflowRecord before = workflow();
    FocusWorkflowRecord changed = before;
    edit(changed);
    // Resolved before the comparison below, so asking for the second display without output while
    // already docked counts as no change and saves nothing.
    if (changed.destination == LoupeDestination::secondaryDisplay && !loupe_.loupeDisplayHasOutput())
        changed.destination = LoupeDestination::docked;
    if (changed == before) return true;
    // Only this field sends the workflow through a project commit; a change to comparisonPolicy
    // alone, for instance, is kept in the local workflow.
    if (changed.singletonDefaultRejects != before.singletonDefaultRejects) {
        ProjectV12Record history = open_.v12Record ? *open_.v12Record : ProjectV12Record::bootstrap(*project_);
        history.focusWorkflow = changed;
        // Leaving before the local workflow is set keeps it from showing a value the project
        // refused.
        if (!commitProjectDomainMutation(*project_, std::move(history), std::nullopt, std::nullopt)) return false;
    }
    setLocalWorkflow(std::move(changed));
    // A failed save reports itself; the workflow stands.
    persistLocalViewResume();
    presentationChanged(false);
    return true;
}

void AppStore::setComparisonCount(std::int64_t count) {
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    // Zero is accepted as well as each count up to the current maximum.
    if (count >= 0 && count <= comparisonMaximum()) {
        if (!project_) return;
        updateWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = count; });
        // The group is selected again after the new count is stored, so the selection works with
        // that count.
        if (!workflow().singletonReview) select(view_.selectedGroupID);
        return;
    }
    // Reached only for counts outside the allowed range. With a maximum of 8, a request for 10
    // shows the message, while 13 or -1 is ignored silently.
    if (count >= kSmallestSecondDisplayOnlyCount && count <= kLargestPageOnSecondDisplay)
        setErrorMessage(kComparisonCountUnavailable);
}

void AppStore::setReferenceAsset(const platform::Uuid& assetID) {
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    if (!project_) return;
    setViewReferenceAssetID(assetID);
    const std::size_t pageSize = static_cast<std::size_t>(comparisonPageSize());
    std::set<platform::Uuid> excluded;
    if (open_.extensionRecord)
        excluded.insert(open_.extensionRecord->excludedComparisonAssetIDs.begin(),
                        open_.extensionRecord->excludedComparisonAssetIDs.end());
    // The reference comes first and is shown even if it is excluded; exclusion applies only to the
    // photos that fill up the page.
    std::vector<platform::Uuid> shown{assetID};
    if (const GroupRecord* group = selectedGroup()) {
        for (const auto& id : representativeAssetIDs(*group)) {
            // With a page size of 4, representatives A to E, reference C and A excluded, the page
            // becomes C, B, D, E.
            if (shown.size() >= pageSize) break;
            if (id != assetID && !excluded.count(id)) shown.push_back(id);
        }
    }
    setSelectedAssetIDs(std::move(shown));
    persistLocalViewResume();
    presentationChanged(false);
}

void AppStore::toggleComparisonExclusion(const platform::Uuid& assetID) {
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    if (!project_) return;
    bool nowExcluded = false;
    // The edit also reports through nowExcluded which way the toggle went, and the page update
    // below depends on it.
    const bool committed = updateExtension([&](ProjectExtensionRecord& record) {
        auto& excluded = record.excludedComparisonAssetIDs;
        nowExcluded = !contains(excluded, assetID);
        if (nowExcluded) {
            excluded.push_back(assetID);
        } else {
            std::erase(excluded, assetID);
        }
    });
    // After a refused commit the page must stay as it is, or it would disagree with the saved
    // exclusions.
    if (!committed) return;
    std::vector<platform::Uuid> shown = view_.selectedAssetIDs;
    if (nowExcluded) {
        std::erase(shown, assetID);
    } else {
        const GroupRecord* group = selectedGroup();
        // A photo that is included again returns to the page only if it belongs to the selected
        // group and there is room. With a comparisonCount of 4 and four photos shown, it stays off
        // the page.
        if (group && contains(group->assetIDs, assetID) && !contains(shown, assetID) &&
            static_cast<std::int64_t>(shown.size()) < displaySettings().comparisonCount)
            shown.push_back(assetID);
    }
    if (shown != view_.selectedAssetIDs) setSelectedAssetIDs(std::move(shown));
    persistLocalViewResume();
    presentationChanged(false);
}

void AppStore::toggleVisible(const platform::Uuid& assetID) {
    if (!project_) return;
    std::vector<platform::Uuid> shown = view_.selectedAssetIDs;
    if (contains(shown, assetID)) {
        // The last photo on the page cannot be toggled off.
        if (shown.size() >= 2) std::erase(shown, assetID);
    } else if (shown.empty() || static_cast<std::int64_t>(shown.size()) < displaySettings().comparisonCount) {
        shown.push_back(assetID);
    } else {
        // A full page gives up its last photo: with a count of 3, toggling D on A, B, C gives A,
        // B, D. The list cannot be empty here, since the branch above takes that case.
        shown.back() = assetID;
    }
    if (shown != view_.selectedAssetIDs) setSelectedAssetIDs(std::move(shown));
    persistLocalViewResume();
    presentationChanged(false);
}

void AppStore::toggleABMode() {
    setViewABMode(!view_.viewABMode);
    // The first photo is only a default; an earlier choice survives switching the mode off and on.
    if (!view_.viewABActiveAssetID && !view_.selectedAssetIDs.empty())
        setViewABActiveAssetID(view_.selectedAssetIDs.front());
    persistLocalViewResume();
    presentationChanged(false);
}

void AppStore::chooseABAsset(const platform::Uuid& assetID) {
    // The active A/B photo must be one of those on the page, so other IDs are ignored.
    if (!contains(view_.selectedAssetIDs, assetID)) return;
    setViewABActiveAssetID(assetID);
    persistLocalViewResume();
    presentationChanged(false);
}

bool AppStore::setAnchor(const NormalizedPoint& point, const platform::Uuid& assetID) {
    // In face mode the point goes to the eye position instead, and false tells the caller that no
    // anchor was recorded.
    if (view_.viewFaceMode) {
        comparison_.setEyePoint(point, assetID);
        return false;
    }
    if (!project_) return false;
    const AssetRecord* asset = findAsset(*project_, assetID);
    if (!asset) return false;
    const platform::Uuid shotID = asset->shotID;
    // One anchor serves the whole shot. If photos P and Q share a shot, moving the anchor through
    // P also clears the seen mark of Q, because both were checked at the old point.
    std::unordered_set<platform::Uuid> shotMembers;
    for (const auto& other : project_->assets)
        if (other.shotID == shotID) shotMembers.insert(other.id);
    return updateExtension([&](ProjectExtensionRecord& record) {
        ComparisonPositionSet* set = recordActiveSet(record);
        if (!set) return;
        set->anchors[shotID.text()] = point;
        std::erase_if(set->seenAssetIDs, [&](const platform::Uuid& id) { return shotMembers.count(id) > 0; });
    });
}

bool AppStore::resetAnchors() {
    return updateExtension([](ProjectExtensionRecord& record) {
        ComparisonPositionSet* set = recordActiveSet(record);
        if (!set) return;
        set->anchors.clear();
        set->seenAssetIDs.clear();
    });
}

bool AppStore::deleteActivePositionSet() {
    return updateExtension([](ProjectExtensionRecord& record) {
        // At least two sets are required, so that one remains to become active after the deletion.
        if (record.positionSets.size() < 2 || !recordActiveSet(record)) return;
        std::erase_if(record.positionSets,
                      [&](const ComparisonPositionSet& set) { return set.id == *record.activePositionSetID; });
        // The removed ID must not stay active. Deleting S2 from S1, S2, S3 makes S1 the active
        // set.
        record.activePositionSetID = record.positionSets.front().id;
    });
}

bool AppStore::toggleSeen(const platform::Uuid& assetID) {
    return updateExtension([&](ProjectExtensionRecord& record) {
        ComparisonPositionSet* set = recordActiveSet(record);
        if (!set) return;
        if (contains(set->seenAssetIDs, assetID)) {
            std::erase(set->seenAssetIDs, assetID);
        } else {
            set->seenAssetIDs.push_back(assetID);
        }
    });
}

bool AppStore::removeChecklistItem(const platform::Uuid& itemID) {
    return updateExtension([&](ProjectExtensionRecord& record) {
        std::erase_if(record.checklistItems, [&](const ChecklistItem& item) { return item.id == itemID; });
        // Assignments refer to the item by ID, so they go in the same edit; otherwise ticks for a
        // missing item would remain.
        std::erase_if(record.checklistAssignments,
                      [&](const ChecklistAssignment& assignment) { return assignment.itemID == itemID; });
    });
}

bool AppStore::toggleChecklistAssignment(const platform::Uuid& itemID, const platform::Uuid& assetID) {
    if (!project_) return false;
    const AssetRecord* asset = findAsset(*project_, assetID);
    if (!asset) return false;
    // The tick is stored for the shot, so toggling it through one photo changes it for each photo
    // of that shot.
    const platform::Uuid shotID = asset->shotID;
    return updateExtension([&](ProjectExtensionRecord& record) {
        auto& assignments = record.checklistAssignments;
        const ChecklistAssignment tick{itemID, shotID};
        const auto found = std::find(assignments.begin(), assignments.end(), tick);
        if (found != assignments.end()) {
            assignments.erase(found);
        } else {
            assignments.push_back(tick);
        }
    });
}

// Changes only which set the view uses; the record's own active set is left alone. An ID that
// matches no set is ignored.
void AppStore::choosePositionSet(const platform::Uuid& setID) {
    if (!open_.extensionRecord) return;
    const auto& sets = open_.extensionRecord->positionSets;
    if (std::none_of(sets.begin(), sets.end(), [&](const ComparisonPositionSet& set) { return set.id == setID; }))
        return;
    setViewActivePositionSetID(setID);
    persistLocalViewResume();
}

std::int64_t AppStore::checklistKeepCount(const platform::Uuid& itemID) const {
    if (!project_ || !open_.extensionRecord) return 0;
    std::unordered_set<platform::Uuid> ticked;
    for (const auto& assignment : open_.extensionRecord->checklistAssignments)
        if (assignment.itemID == itemID) ticked.insert(assignment.shotID);
    // Collecting shot IDs in a set counts shots, not photos: a ticked shot with two kept photos
    // adds 1, and one with no kept photo adds nothing.
    std::unordered_set<platform::Uuid> kept;
    for (const auto& asset : project_->assets)
        if (asset.review == ReviewState::keep && ticked.count(asset.shotID)) kept.insert(asset.shotID);
    return static_cast<std::int64_t>(kept.size());
}

void AppStore::selectAssetFromFinishCheck(const platform::Uuid& assetID) {
    if (!project_) return;
    const AssetRecord* asset = findAsset(*project_, assetID);
    if (!asset) return;
    const platform::Uuid groupID = asset->groupID;
    setShowingFinishCheck(false);
    select(groupID);
    // A refused or impossible change of group leaves the page alone: the
    // photo is not put among another group's photos.
    if (view_.selectedGroupID != groupID) return;
    // The check is needed because toggling a photo already shown could take it off the page. On a
    // full page the photo replaces the last one.
    if (!contains(view_.selectedAssetIDs, assetID)) toggleVisible(assetID);
    setActiveAsset(assetID);
}

}  // namespace selvarin
