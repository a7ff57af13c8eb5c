#include "store/comparison/ComparisonViewEdits.h"

#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/facemode/FaceMode.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"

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

ComparisonViewEdits::ComparisonViewEdits(StoreCore& core, ComparisonPaging& paging, ReviewNavigation& navigation, FaceMode& faceMode)
    : core_(core), paging_(paging), navigation_(navigation), faceMode_(faceMode) {}

bool ComparisonViewEdits::updateWorkflow(const std::function<void(FocusWorkflowRecord&)>& edit) {
    if (!core_.project()) return false;
    const FocusWorkflowRecord before = core_.workflow();
    FocusWorkflowRecord changed = before;
    edit(changed);
    if (changed.destination == LoupeDestination::secondaryDisplay
        && !core_.links().loupeScreen().loupeDisplayHasOutput())
        changed.destination = LoupeDestination::docked;
    if (changed == before) return true;
    if (changed.singletonDefaultRejects != before.singletonDefaultRejects) {
        ProjectV12Record history =
            core_.open().v12Record ? *core_.open().v12Record : ProjectV12Record::bootstrap(*core_.project());
        history.focusWorkflow = changed;
        if (!core_.commitProjectDomainMutation(*core_.project(), std::move(history), std::nullopt,
                                               std::nullopt)) return false;
    }
    core_.setLocalWorkflow(std::move(changed));
    // A failed save reports itself; the workflow stands.
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
    return true;
}

void ComparisonViewEdits::setComparisonCount(std::int64_t count) {
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    if (count >= 0 && count <= paging_.comparisonMaximum()) {
        if (!core_.project()) return;
        updateWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = count; });
        if (!core_.workflowInForce().singletonReview) navigation_.select(core_.view().selectedGroupID);
        return;
    }
    if (count >= kSmallestSecondDisplayOnlyCount && count <= kLargestPageOnSecondDisplay)
        core_.setErrorMessage(kComparisonCountUnavailable);
}

void ComparisonViewEdits::setReferenceAsset(const platform::Uuid& assetID) {
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    if (!core_.project()) return;
    core_.setViewReferenceAssetID(assetID);
    const std::size_t pageSize = static_cast<std::size_t>(paging_.comparisonPageSize());
    std::set<platform::Uuid> excluded;
    if (core_.open().extensionRecord)
        excluded.insert(core_.open().extensionRecord->excludedComparisonAssetIDs.begin(),
                        core_.open().extensionRecord->excludedComparisonAssetIDs.end());
    std::vector<platform::Uuid> shown{assetID};
    if (const GroupRecord* group = core_.selectedGroup()) {
        for (const auto& id : navigation_.representativeAssetIDs(*group)) {
            if (shown.size() >= pageSize) break;
            if (id != assetID && !excluded.count(id)) shown.push_back(id);
        }
    }
    core_.setSelectedAssetIDs(std::move(shown));
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
}

void ComparisonViewEdits::toggleComparisonExclusion(const platform::Uuid& assetID) {
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    if (!core_.project()) return;
    bool nowExcluded = false;
    const bool committed = updateExtension([&](ProjectExtensionRecord& record) {
        auto& excluded = record.excludedComparisonAssetIDs;
        nowExcluded = !contains(excluded, assetID);
        if (nowExcluded) {
            excluded.push_back(assetID);
        } else {
            std::erase(excluded, assetID);
        }
    });
    if (!committed) return;
    std::vector<platform::Uuid> shown = core_.view().selectedAssetIDs;
    if (nowExcluded) {
        std::erase(shown, assetID);
    } else {
        const GroupRecord* group = core_.selectedGroup();
        if (group && contains(group->assetIDs, assetID) && !contains(shown, assetID) &&
            static_cast<std::int64_t>(shown.size()) < core_.displaySettings().comparisonCount)
            shown.push_back(assetID);
    }
    if (shown != core_.view().selectedAssetIDs) core_.setSelectedAssetIDs(std::move(shown));
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
}

void ComparisonViewEdits::toggleVisible(const platform::Uuid& assetID) {
    if (!core_.project()) return;
    std::vector<platform::Uuid> shown = core_.view().selectedAssetIDs;
    if (contains(shown, assetID)) {
        if (shown.size() >= 2) std::erase(shown, assetID);
    } else if (shown.empty() || static_cast<std::int64_t>(shown.size()) < core_.displaySettings().comparisonCount) {
        shown.push_back(assetID);
    } else {
        shown.back() = assetID;
    }
    if (shown != core_.view().selectedAssetIDs) core_.setSelectedAssetIDs(std::move(shown));
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
}

void ComparisonViewEdits::toggleABMode() {
    core_.setViewABMode(!core_.view().viewABMode);
    if (!core_.view().viewABActiveAssetID && !core_.view().selectedAssetIDs.empty())
        core_.setViewABActiveAssetID(core_.view().selectedAssetIDs.front());
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
}

void ComparisonViewEdits::chooseABAsset(const platform::Uuid& assetID) {
    if (!contains(core_.view().selectedAssetIDs, assetID)) return;
    core_.setViewABActiveAssetID(assetID);
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
}

bool ComparisonViewEdits::setAnchor(const NormalizedPoint& point, const platform::Uuid& assetID) {
    if (core_.view().viewFaceMode) {
        faceMode_.setEyePoint(point, assetID);
        return false;
    }
    if (!core_.project()) return false;
    const AssetRecord* asset = findAsset(*core_.project(), assetID);
    if (!asset) return false;
    const platform::Uuid shotID = asset->shotID;
    std::unordered_set<platform::Uuid> shotMembers;
    for (const auto& other : core_.project()->assets)
        if (other.shotID == shotID) shotMembers.insert(other.id);
    return updateExtension([&](ProjectExtensionRecord& record) {
        ComparisonPositionSet* set = recordActiveSet(record);
        if (!set) return;
        set->anchors[shotID.text()] = point;
        std::erase_if(set->seenAssetIDs, [&](const platform::Uuid& id) { return shotMembers.count(id) > 0; });
    });
}

bool ComparisonViewEdits::resetAnchors() {
    return updateExtension([](ProjectExtensionRecord& record) {
        ComparisonPositionSet* set = recordActiveSet(record);
        if (!set) return;
        set->anchors.clear();
        set->seenAssetIDs.clear();
    });
}

bool ComparisonViewEdits::deleteActivePositionSet() {
    return updateExtension([](ProjectExtensionRecord& record) {
        if (record.positionSets.size() < 2 || !recordActiveSet(record)) return;
        std::erase_if(record.positionSets,
                      [&](const ComparisonPositionSet& set) { return set.id == *record.activePositionSetID; });
        record.activePositionSetID = record.positionSets.front().id;
    });
}

bool ComparisonViewEdits::toggleSeen(const platform::Uuid& assetID) {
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

bool ComparisonViewEdits::removeChecklistItem(const platform::Uuid& itemID) {
    return updateExtension([&](ProjectExtensionRecord& record) {
        std::erase_if(record.checklistItems, [&](const ChecklistItem& item) { return item.id == itemID; });
        std::erase_if(record.checklistAssignments,
                      [&](const ChecklistAssignment& assignment) { return assignment.itemID == itemID; });
    });
}

bool ComparisonViewEdits::toggleChecklistAssignment(const platform::Uuid& itemID, const platform::Uuid& assetID) {
    if (!core_.project()) return false;
    const AssetRecord* asset = findAsset(*core_.project(), assetID);
    if (!asset) return false;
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

void ComparisonViewEdits::choosePositionSet(const platform::Uuid& setID) {
    if (!core_.open().extensionRecord) return;
    const auto& sets = core_.open().extensionRecord->positionSets;
    if (std::none_of(sets.begin(), sets.end(), [&](const ComparisonPositionSet& set) { return set.id == setID; }))
        return;
    core_.setViewActivePositionSetID(setID);
    core_.persistLocalViewResume();
}

std::int64_t ComparisonViewEdits::checklistKeepCount(const platform::Uuid& itemID) const {
    if (!core_.project() || !core_.open().extensionRecord) return 0;
    std::unordered_set<platform::Uuid> ticked;
    for (const auto& assignment : core_.open().extensionRecord->checklistAssignments)
        if (assignment.itemID == itemID) ticked.insert(assignment.shotID);
    std::unordered_set<platform::Uuid> kept;
    for (const auto& asset : core_.project()->assets)
        if (asset.review == ReviewState::keep && ticked.count(asset.shotID)) kept.insert(asset.shotID);
    return static_cast<std::int64_t>(kept.size());
}

void ComparisonViewEdits::selectAssetFromFinishCheck(const platform::Uuid& assetID) {
    if (!core_.project()) return;
    const AssetRecord* asset = findAsset(*core_.project(), assetID);
    if (!asset) return;
    const platform::Uuid groupID = asset->groupID;
    navigation_.setShowingFinishCheck(false);
    navigation_.select(groupID);
    // A refused or impossible change of group leaves the page alone: the
    // photo is not put among another group's photos.
    if (core_.view().selectedGroupID != groupID) return;
    if (!contains(core_.view().selectedAssetIDs, assetID)) toggleVisible(assetID);
    navigation_.setActiveAsset(assetID);
}

}  // namespace selvarin
