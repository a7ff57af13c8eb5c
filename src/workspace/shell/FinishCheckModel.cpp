#include "workspace/shell/FinishCheckModel.h"

#include "model/DecisionLook.h"
#include "model/TextCase.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

#include <set>
#include <unordered_map>

namespace selvarin {

const char* FinishCheckModel::decisionLabel(ReviewState review) { return reviewStateWord(review); }

FinishCheckModel::FinishCheckModel(StoreCore& core, ReviewNavigation& navigation, ComparisonViewEdits& viewEdits,
                                   InspectionReview& inspection, std::string& checklistDraft)
    : core_(core),
      navigation_(navigation),
      viewEdits_(viewEdits),
      inspection_(inspection),
      checklistDraft_(checklistDraft) {}

FinishCheckContent FinishCheckModel::content() const {
    FinishCheckContent content;
    content.summary = inspection_.inspectionSummary();
    const auto& project = core_.project();
    if (!project) return content;

    std::unordered_map<platform::Uuid, const AssetRecord*> byID;
    byID.reserve(project->assets.size());
    for (const AssetRecord& asset : project->assets) byID.emplace(asset.id, &asset);

    for (const GroupRecord& group : project->groups) {
        std::set<platform::Uuid> kept, held, undecided;
        for (const platform::Uuid& id : group.assetIDs) {
            const auto found = byID.find(id);
            if (found == byID.end()) continue;
            const AssetRecord& asset = *found->second;
            switch (asset.review) {
                case ReviewState::keep: kept.insert(asset.shotID); break;
                case ReviewState::hold: held.insert(asset.shotID); break;
                case ReviewState::unreviewed: undecided.insert(asset.shotID); break;
                case ReviewState::reject: break;
            }
        }
        FinishGroupRow row;
        row.groupID = group.id;
        row.title = group.title;
        row.kept = static_cast<std::int64_t>(kept.size());
        row.held = static_cast<std::int64_t>(held.size());
        row.undecided = static_cast<std::int64_t>(undecided.size());
        row.counts = "採用 " + std::to_string(row.kept) + " / 保留 " + std::to_string(row.held) + " / 未判定 " +
                     std::to_string(row.undecided);
        row.showsNoKeepMark = row.kept == 0;
        content.groups.push_back(std::move(row));
    }

    if (const auto& extension = core_.open().extensionRecord) {
        for (const ChecklistItem& item : extension->checklistItems) {
            content.checklist.push_back(FinishChecklistRow{
                item.id, item.title, "採用 " + std::to_string(viewEdits_.checklistKeepCount(item.id))});
        }
        if (core_.activeAssetID()) {
            for (const ChecklistItem& item : extension->checklistItems)
                content.assignButtons.push_back(
                    FinishAssignButton{item.id, "判定対象を『" + item.title + "』に割当／解除"});
        }
    }

    std::set<platform::Uuid> keptShots, copiedShots;
    for (const AssetRecord& asset : project->assets) {
        if (asset.review == ReviewState::keep) keptShots.insert(asset.shotID);
        if (!asset.outputRecords.empty()) copiedShots.insert(asset.shotID);
    }
    for (const platform::Uuid& shot : keptShots)
        if (!copiedShots.contains(shot)) ++content.keptWithoutCopy;
    content.keptWithoutCopyLine = "採用したうち未出力：" + std::to_string(content.keptWithoutCopy) + "ショット";
    for (const AssetRecord& asset : project->assets) {
        if (asset.outputRecords.empty() || asset.review == ReviewState::keep) continue;
        content.differences.push_back(FinishDifferenceLine{
            asset.id, asset.originalName + "：現在は" + decisionLabel(asset.review) + "、過去のコピーは保護して残ります"});
    }

    const auto& context = core_.open().activeContext;
    for (const GroupRecord& group : project->groups) {
        for (const platform::Uuid& id : navigation_.representativeAssetIDs(group)) {
            const auto found = byID.find(id);
            if (found == byID.end() || found->second->review != ReviewState::keep) continue;
            const AssetRecord& asset = *found->second;
            FinishContactTile tile;
            tile.assetID = asset.id;
            tile.name = asset.originalName;
            if (context) tile.thumbnail = context->root() / asset.currentRelativePath;
            content.tiles.push_back(std::move(tile));
        }
    }
    return content;
}

void FinishCheckModel::startInspection() {
    navigation_.setShowingFinishCheck(false);
    inspection_.startInspection(true, std::nullopt);
}

void FinishCheckModel::backToComparison() { navigation_.setShowingFinishCheck(false); }

void FinishCheckModel::openGroup(const platform::Uuid& groupID) {
    navigation_.select(groupID);
    navigation_.setShowingFinishCheck(false);
}

void FinishCheckModel::removeChecklistItem(const platform::Uuid& itemID) { viewEdits_.removeChecklistItem(itemID); }

void FinishCheckModel::addChecklistItem() {
    if (!text::trimmedWhiteSpace(checklistDraft_).empty()) viewEdits_.addChecklistItem(checklistDraft_);
    checklistDraft_.clear();
}

void FinishCheckModel::toggleAssignment(const platform::Uuid& itemID) {
    if (const auto active = core_.activeAssetID()) viewEdits_.toggleChecklistAssignment(itemID, *active);
}

void FinishCheckModel::openPhoto(const platform::Uuid& assetID) { viewEdits_.selectAssetFromFinishCheck(assetID); }

}  // namespace selvarin
