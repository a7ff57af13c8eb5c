/*
 * Confirms the inspection page on screen as one undoable step and opens the next unconfirmed page.
 * The commit first runs through checks that can refuse it: the shown slots must match the page, no
 * shot may be left undecided, kept shots must have been drawn, and the source files must be
 * unchanged. Only then does it build the rejections, the inspection records and the moved-on
 * session on copies and hand them to the core with an undo entry. The draft history is cleared
 * only after the core accepts the commit.
 */
#include "store/inspection/InspectionReview.h"

#include "model/ProjectV12Record.h"
#include "platform/MainQueue.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/ReviewChangeForms.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace selvarin {

namespace {

// The first open batch after `current`, else (wrapping round) the first open
// one before it; none when every other batch is confirmed.
std::optional<std::size_t> nextOpenBatch(const InspectionSession& session, std::size_t current) {
    // Steps run from 1 to count - 1, so `current` itself is never tested: with 4 batches and
    // current 2 the order is 3, 0, 1. A single batch yields none at once.
    const std::size_t count = session.batches.size();
    for (std::size_t step = 1; step < count; ++step) {
        const std::size_t i = (current + step) % count;
        if (!session.batches[i].completed) return i;
    }
    return std::nullopt;
}

}  // namespace

// `skipUnready` lets kept shots through that were not drawn at original size; they are then
// recorded as couldNotInspect. It does not relax the check for undecided shots or the one for
// changed sources.
void InspectionReview::commitInspection(bool skipUnready) {
    core_.mainQueue().assertMainThread("InspectionReview::commitInspection");
    if (normalizeInspectionSession()) return;
    const FocusWorkflowRecord& current = core_.workflowInForce();
    const auto batch = inspectionBatch();
    if (!current.singletonReview || !batch || batch->completed ||
        (current.inspectionSession && current.inspectionSession->completed) || !core_.project())
        return;
    // Set before the checks, so the request stays in force when one of them stops the commit;
    // saving a decision takes it back.
    core_.setInspectionAdvanceRequested(true);

    const PresentationSnapshot shown = core_.presentation().presentation;
    std::set<platform::Uuid> shownShots;
    for (const auto& slot : shown.slots) shownShots.insert(slot.shotID);
    // Compared as sets: slot order does not matter, but a page shot without a slot, or a slot from
    // another page, stops the commit.
    if (shownShots != std::set<platform::Uuid>(batch->shotIDs.begin(), batch->shotIDs.end())) {
        core_.setErrorMessage(kMissingSourcesError);
        return;
    }

    const std::set<platform::Uuid> drawn = drawnOnScreen();
    const std::set<platform::Uuid> enterRejects = inspectionEnterRejectIDs();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    const auto stateOf = [&](const platform::Uuid& shot) {
        if (!catalog) return ReviewState::unreviewed;
        const auto found = catalog->effectiveStates.find(shot);
        return found == catalog->effectiveStates.end() ? ReviewState::unreviewed : found->second;
    };
    // Shots in `enterRejects` are about to be rejected, so they do not count as undecided. If two
    // unreviewed shots are in that set and one held shot is outside it, `undecided` is 1 and the
    // commit stops.
    std::int64_t undecided = 0;
    std::vector<platform::Uuid> kept;
    for (const auto& shot : batch->shotIDs) {
        const ReviewState state = stateOf(shot);
        if (!enterRejects.count(shot) && (state == ReviewState::unreviewed || state == ReviewState::hold)) ++undecided;
        if (state == ReviewState::keep) kept.push_back(shot);
    }
    if (undecided > 0) {
        core_.setActivity("未判定・保留が" + std::to_string(undecided) +
                          "枚あります。数字または採否ボタンで決めてください。全採用・全不採用も使えます");
        return;
    }
    const bool loupeEnabled = core_.displaySettings().loupeEnabled;
    if (!skipUnready && !kept.empty()) {
        // With the loupe off nothing counts as drawn, so a page with at least one kept shot is not
        // ready; focusNextUninspectedRetain can then turn the loupe on.
        const bool ready =
            loupeEnabled && std::all_of(kept.begin(), kept.end(), [&](const auto& s) { return drawn.count(s) > 0; });
        if (!ready) {
            focusNextUninspectedRetain();
            core_.setActivity(kWaitingOriginalsText);
            return;
        }
    }

    // Every shown photo must still be the file it was when the page was shown.
    const ProjectRecord& project = *core_.project();
    for (const auto& slot : shown.slots) {
        // Without a catalogue `asset` is null, and the `!asset` test comes first so that neither
        // it nor `catalog` is dereferenced.
        const AssetRecord* asset = catalog ? catalog->asset(slot.assetID, project.assets) : nullptr;
        if (!asset || slot.fingerprint == "missing" || core_.sourceFingerprint(*asset) != slot.fingerprint ||
            !catalog->singletonMemberIDs.count(slot.assetID)) {
            core_.setErrorMessage(kChangedSourcesError);
            return;
        }
    }

    cancelDraftSave();
    const auto& positions = core_.inspectionCoordinator().positions;
    // Both sides of the undo step carry the current positions, so the step itself records no move
    // of them.
    FocusWorkflowRecord before = current;
    before.positions = positions;
    FocusWorkflowRecord committed = before;
    if (!committed.inspectionSession) return;
    InspectionSession& session = *committed.inspectionSession;
    const std::int64_t index = batchIndex(session, batch->id);
    if (index < 0) return;

    // Indices into `project.assets`, reused below on the editable copy; this holds only while both
    // list the photos in the same order.
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < project.assets.size(); ++i)
        if (std::find(batch->shotIDs.begin(), batch->shotIDs.end(), project.assets[i].shotID) != batch->shotIDs.end())
            files.push_back(i);
    // Enter rejects only photos that are unreviewed. One file already decided stops the whole
    // commit, before any photo is changed.
    for (const std::size_t i : files)
        if (enterRejects.count(project.assets[i].shotID) && project.assets[i].review != ReviewState::unreviewed) return;

    ProjectRecord changed = core_.editableProject();
    std::vector<ReviewChange> beforeChanges;
    std::vector<ReviewChange> afterChanges;
    std::vector<platform::Uuid> changedPhotos;
    std::set<platform::Uuid> rejectedShots;
    for (const std::size_t i : files) {
        AssetRecord& asset = changed.assets[i];
        // Taken before decideByHand, since `asset` is altered in place. Files that keep their
        // decision go into both lists too, but not into `changedPhotos`.
        beforeChanges.push_back(review_change::exact(asset));
        if (enterRejects.count(asset.shotID)) {
            review_change::decideByHand(asset, ReviewState::reject);
            changedPhotos.push_back(asset.id);
        }
        // Read after the decision above, so it holds the shots rejected just now as well as those
        // rejected earlier.
        if (asset.review == ReviewState::reject) rejectedShots.insert(asset.shotID);
        afterChanges.push_back(review_change::exact(asset));
    }

    const platform::Date now = platform::Date::fromSecondsSince1970(
        std::floor(core_.environment().now().secondsSince1970()));
    const double magnification = core_.displaySettings().magnification;
    for (const auto& slot : shown.slots) {
        const bool counted = loupeEnabled && drawn.count(slot.shotID) > 0;
        InspectionRecord record;
        record.shotID = slot.shotID;
        record.fingerprint = slot.fingerprint;
        // Rejection wins over having been drawn. A shot not rejected is confirmedRetain only if it
        // was drawn with the loupe on, otherwise couldNotInspect.
        record.status = rejectedShots.count(slot.shotID) ? InspectionStatus::confirmedReject
                        : counted                        ? InspectionStatus::confirmedRetain
                                                         : InspectionStatus::couldNotInspect;
        record.date = now;
        record.magnification = magnification;
        record.quality = counted ? InspectionRecord::kOriginalDrawnQuality : InspectionRecord::kOriginalUncheckedQuality;
        const auto position = positions.find(slot.shotID);
        record.center = position == positions.end() ? NormalizedPoint{0.5, 0.5} : position->second.center;
        record.originalDrawn = counted;
        record.source = InspectionRecord::kSelfReviewSource;
        committed.records[slot.shotID] = std::move(record);
    }

    InspectionBatch& page = session.batches[static_cast<std::size_t>(index)];
    page.completed = true;
    page.draftReject.clear();
    const std::optional<std::size_t> next = nextOpenBatch(session, static_cast<std::size_t>(index));
    if (next) {
        const InspectionBatch& target = session.batches[*next];
        session.currentBatchID = target.id;
        session.selectedShotID =
            target.shotIDs.empty() ? std::nullopt : std::optional<platform::Uuid>(target.shotIDs.front());
        session.completed = false;
    } else {
        // No open page is left: the page just confirmed stays current, without a selected shot,
        // and the session ends.
        session.currentBatchID = page.id;
        session.selectedShotID.reset();
        session.completed = true;
    }

    const std::string label = enterRejects.empty()
                                  ? "単独チェック" + std::to_string(batch->shotIDs.size()) + "枚を確定"
                                  : "未判定" + std::to_string(enterRejects.size()) + "枚を不採用にして次へ";
    ProjectV12Record history = core_.companionForNewStep(changed);
    FastUndoEntry entry = FastUndoEntry::recorded(label, std::move(beforeChanges), std::move(afterChanges),
                                                  core_.view().selectedGroupID, core_.view().selectedGroupID,
                                                  core_.view().selectedAssetIDs, core_.view().selectedAssetIDs);
    entry.beforeWorkflow = std::move(before);
    // Copied, not moved like `before`, because `committed` is still needed for `history` and for
    // the commit below.
    entry.afterWorkflow = committed;
    history.focusWorkflow = committed;
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
    // On failure the draft history stays as it is and no success text appears.
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::move(committed),
                                           std::move(changedPhotos)))
        return;

    setSelection({});
    clearDraftHistory();
    if (!next) {
        core_.followers().routeAfterSelectionSessionCompletion();
    } else if (!enterRejects.empty()) {
        core_.setActivity("未判定" + std::to_string(enterRejects.size()) + "枚を不採用として保存し、次へ進みました");
    } else {
        core_.setActivity(kPageSavedText);
    }
    core_.noteTrimmedHistory(dropped);
}

}  // namespace selvarin
