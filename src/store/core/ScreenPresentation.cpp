#include "store/core/StoreCore.h"

#include "platform/MainQueue.h"
#include "platform/SystemInfo.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCoreFollowers.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {

namespace {

// The first record of each of `ids` among `assets`: one pass over the
// project that hashes only the few IDs on screen, so a page change does not
// index every photo.
std::unordered_map<platform::Uuid, const AssetRecord*> firstRecordsOf(const std::vector<AssetRecord>& assets,
                                                                      const std::vector<platform::Uuid>& ids) {
    const std::unordered_set<platform::Uuid> wanted(ids.begin(), ids.end());
    std::unordered_map<platform::Uuid, const AssetRecord*> byID;
    byID.reserve(wanted.size());
    for (const auto& asset : assets) {
        if (byID.size() == wanted.size()) break;
        if (wanted.count(asset.id)) byID.try_emplace(asset.id, &asset);
    }
    return byID;
}

bool contains(const std::vector<platform::Uuid>& ids, const std::optional<platform::Uuid>& id) {
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

}  // namespace

std::optional<platform::Uuid> StoreCore::activeAssetID() const {
    const auto& selected = view_.selectedAssetIDs;
    if (view_.viewABMode && contains(selected, view_.viewABActiveAssetID)) return view_.viewABActiveAssetID;
    if (contains(selected, view_.viewActiveAssetID)) return view_.viewActiveAssetID;
    if (selected.empty()) return std::nullopt;
    return selected.front();
}

bool StoreCore::hasExplicitDecisions() const {
    return view_.viewExplicitBatchMode && (!view_.viewPendingKeepIDs.empty() || !view_.viewPendingRejectIDs.empty());
}

std::vector<platform::Uuid> StoreCore::presentationAssetIDs() const {
    const FocusWorkflowRecord& current = workflowInForce();
    if (current.singletonReview) {
        if (current.inspectionSession && current.inspectionSession->completed) return {};
        const InspectionBatch* batch = currentInspectionBatch();
        if (!batch || !project_) return {};
        // The shot's representative as the review catalog picks it, while it
        // still stands in a single-shot group (a group whose photos make one shot).
        const ProjectReviewCatalog& catalog = *reviewCatalog();
        std::vector<platform::Uuid> ids;
        for (const auto& shot : batch->shotIDs) {
            const auto it = catalog.representatives.find(shot);
            if (it == catalog.representatives.end()) continue;
            if (catalog.singletonMemberIDs.count(it->second.id)) ids.push_back(it->second.id);
        }
        return ids;
    }
    if (view_.viewABMode && view_.selectedAssetIDs.size() == 2) return {*activeAssetID()};
    return view_.selectedAssetIDs;
}

std::vector<AssetRecord> StoreCore::visibleAssets() const {
    if (!project_) return {};
    const std::vector<platform::Uuid> ids =
        workflowInForce().singletonReview ? presentationAssetIDs() : view_.selectedAssetIDs;
    const auto byID = firstRecordsOf(project_->assets, ids);
    std::vector<AssetRecord> out;
    for (const auto& id : ids)
        if (const auto it = byID.find(id); it != byID.end()) out.push_back(*it->second);
    return out;
}

void StoreCore::presentationChanged(bool force) {
    environment_.mainQueue->assertMainThread("StoreCore::presentationChanged");
    if (!project_) return;
    const std::vector<platform::Uuid> ids = presentationAssetIDs();
    const auto byID = firstRecordsOf(project_->assets, ids);

    std::vector<PresentationSlot> slots;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto it = byID.find(ids[i]);
        if (it == byID.end()) continue;  // leaves a gap: numbers are positions in `ids`
        slots.push_back(PresentationSlot{it->second->shotID, ids[i], static_cast<std::int64_t>(i + 1),
                                         sourceFingerprint(*it->second)});
    }
    const FocusWorkflowRecord& current = workflowInForce();
    std::optional<platform::Uuid> key = view_.selectedGroupID;
    if (current.singletonReview) {
        const InspectionBatch* batch = currentInspectionBatch();
        key = batch ? std::optional<platform::Uuid>(batch->id) : std::nullopt;
    }

    const PresentationSnapshot& shown = presentation_.presentation;
    if (force || shown.slots != slots || shown.batchID != key) {
        presentation_.inspectionAdvanceRequested = false;
        presentation_.presentationStamp = std::chrono::duration<double>(platform::systemUptime()).count();
        presentation_.presentation = PresentationSnapshot{platform::Uuid::random(), key, slots};
        markChanged(StoreChange::presentation);
        inspectionCoordinator_->clearDrawn();
    }
    const bool singletonReview = current.singletonReview;
    inspectionCoordinator_->restore(current.positions);
    if (singletonReview) followers_.prepareIndependentFaces(presentation_.presentation.slots);
    followers_.pagePresented();
}

}  // namespace selvarin
