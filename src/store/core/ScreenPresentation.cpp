/*
 * Works out which photos the review screen presents and records that as a numbered presentation.
 * The IDs come either from the current inspection batch, through the review catalog, or from the
 * selection. `presentationChanged` turns them into slots, compares these with the presentation
 * already shown and issues a new one only for a difference or on demand. Afterwards the inspection
 * coordinator and the followers are brought up to date in either case.
 */
#include "store/core/StoreCore.h"

#include "platform/MainQueue.h"
#include "platform/SystemInfo.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCoreFollowers.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace selvarin {

namespace {

bool contains(const std::vector<platform::Uuid>& ids, const std::optional<platform::Uuid>& id) {
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

}  // namespace

// An active ID that is no longer selected is passed over rather than returned. With A and B
// selected and C active, the answer is A; with nothing selected there is none.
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
        // A completed session presents nothing, even if a batch is still current.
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
            // A representative outside the single-shot groups is dropped, so the result can be
            // shorter than the batch.
            if (catalog.singletonMemberIDs.count(it->second.id)) ids.push_back(it->second.id);
        }
        return ids;
    }
    // The dereference holds because two photos are selected, so `activeAssetID` at least falls
    // back to the first.
    if (view_.viewABMode && view_.selectedAssetIDs.size() == 2) return {*activeAssetID()};
    return view_.selectedAssetIDs;
}

// Differs from `presentationAssetIDs` in A/B mode: both selected photos are returned here, not
// just the active one. IDs without a record are left out.
std::vector<AssetRecord> StoreCore::visibleAssets() const {
    if (!project_) return {};
    const std::vector<platform::Uuid> ids =
        workflowInForce().singletonReview ? presentationAssetIDs() : view_.selectedAssetIDs;
    // The first record of each ID, from the files' index kept across every decision.
    const WorkflowQueue::AssetIndex& index = *assetIndex();
    std::vector<AssetRecord> out;
    out.reserve(ids.size());
    for (const auto& id : ids)
        if (const AssetRecord* record = index.find(id)) out.push_back(*record);
    return out;
}

void StoreCore::presentationChanged(bool force) {
    environment_.mainQueue->assertMainThread("StoreCore::presentationChanged");
    if (!project_) return;
    const std::vector<platform::Uuid> ids = presentationAssetIDs();
    const WorkflowQueue::AssetIndex& index = *assetIndex();

    std::vector<PresentationSlot> slots;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const AssetRecord* record = index.find(ids[i]);
        // For IDs A, X, B with X unknown, the slots carry the numbers 1 and 3.
        if (!record) continue;  // leaves a gap: numbers are positions in `ids`
        slots.push_back(PresentationSlot{record->shotID, ids[i], static_cast<std::int64_t>(i + 1),
                                         sourceFingerprint(*record)});
    }
    const FocusWorkflowRecord& current = workflowInForce();
    // The key names what the slots belong to: the selected group, or the current batch during
    // single-shot review. The same photos under another key make a new presentation.
    std::optional<platform::Uuid> key = view_.selectedGroupID;
    if (current.singletonReview) {
        const InspectionBatch* batch = currentInspectionBatch();
        key = batch ? std::optional<platform::Uuid>(batch->id) : std::nullopt;
    }

    const PresentationSnapshot& shown = presentation_.presentation;
    // The slots include each file's fingerprint, so a changed file renews the presentation
    // although the IDs are the same. `force` renews it with nothing changed.
    if (force || shown.slots != slots || shown.batchID != key) {
        presentation_.inspectionAdvanceRequested = false;
        presentation_.presentationStamp = std::chrono::duration<double>(platform::systemUptime()).count();
        presentation_.presentation = PresentationSnapshot{platform::Uuid::random(), key, slots};
        markChanged(StoreChange::presentation);
        inspectionCoordinator_->clearDrawn();
    }
    const bool singletonReview = current.singletonReview;
    // Runs for an unchanged presentation too, and after `clearDrawn` for a new one, so the stored
    // positions are put back last.
    inspectionCoordinator_->restore(current.positions);
    if (singletonReview) followers_.prepareIndependentFaces(presentation_.presentation.slots);
    followers_.pagePresented();
}

}  // namespace selvarin
