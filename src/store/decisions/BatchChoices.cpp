/*
 * Holds the choices made on a page before they are committed: a set of pending keeps, or a
 * reservation to reject everything shown. Both live in the core's view state and are written to
 * the local view position on each change made here by the user. Making one kind of choice clears
 * the other.
 */
#include "store/decisions/StagedDecisions.h"

#include "store/core/StoreCore.h"

namespace selvarin {

namespace {

constexpr const char* kRejectAllReserved = "表示中を不採用に予約。Enterで確定して次へ（Ctrl+Zで戻せます）";

}  // namespace

// In explicit batch mode the key stages a keep decision and leaves the pending set alone. An index
// past the end of the page does nothing in either mode.
void StagedDecisions::togglePendingKeep(std::int64_t index) {
    const auto& shown = core_.view().selectedAssetIDs;
    const bool inRange = index >= 0 && index < static_cast<std::int64_t>(shown.size());
    if (core_.view().viewExplicitBatchMode) {
        if (inRange) stageExplicitDecision(ReviewState::keep, shown[static_cast<std::size_t>(index)]);
        return;
    }
    if (!core_.view().viewBatchMode || busyForDecisions() || !inRange || !core_.project()) return;
    std::set<platform::Uuid> keeps = core_.view().viewPendingKeepIDs;
    const platform::Uuid id = shown[static_cast<std::size_t>(index)];
    // erase returns 0 when the ID was absent, so a second press on the same photo takes the keep
    // back.
    if (!keeps.erase(id)) keeps.insert(id);
    core_.setViewPendingKeepIDs(std::move(keeps));
    core_.setViewPendingRejectAll(false);
    core_.persistLocalViewResume();
}

void StagedDecisions::reserveBatchRejectAll() {
    if (busyForDecisions() || !core_.project()) return;
    core_.setViewPendingKeepIDs({});
    core_.setViewPendingRejectAll(true);
    core_.persistLocalViewResume();
    core_.setActivity(kRejectAllReserved);
}

// Keeps made on other pages stay in the set but are not counted.
std::int64_t StagedDecisions::visiblePendingCount() const {
    std::int64_t count = 0;
    for (const auto& id : core_.view().selectedAssetIDs) count += core_.view().viewPendingKeepIDs.count(id) ? 1 : 0;
    return count;
}

// `left` holds the keeps that outlive the commit. Nothing is persisted here; commitBatch and
// restartSelection call persistLocalViewResume right after.
void StagedDecisions::choicesCommitted(std::set<platform::Uuid> left) {
    core_.setViewPendingKeepIDs(std::move(left));
    core_.setViewPendingRejectAll(false);
}

}  // namespace selvarin
