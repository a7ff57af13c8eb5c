/*
 * Handles the selection on the current inspection page and saves keep and reject decisions for its
 * shots. The selection methods check that a shot is on the page before they change the selected
 * set, the range anchor, the loupe or the focus. The decision methods turn a position, a shot or
 * the selection into a map from shot to state and end in saveInspectionDecisions, which changes
 * photos, workflow and undo history in one commit. After a successful save it also updates a
 * separate draft history of the page's reject marks.
 */
#include "store/inspection/InspectionReview.h"

#include "model/ProjectV12Record.h"
#include "platform/MainQueue.h"
#include "store/core/ReviewChangeForms.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

namespace {

// Index of `shot` in page order, or -1 when it is absent or no shot is given; callers read the
// negative value as not being on this page.
std::int64_t positionOn(const std::vector<platform::Uuid>& shots, const std::optional<platform::Uuid>& shot) {
    if (!shot) return -1;
    const auto found = std::find(shots.begin(), shots.end(), *shot);
    return found == shots.end() ? -1 : static_cast<std::int64_t>(found - shots.begin());
}

}  // namespace

// --- Selection -------------------------------------------------------------------------------------

void InspectionReview::selectOnlyInspectionShot(const platform::Uuid& shotID) {
    if (!inspecting()) return;
    const auto batch = inspectionBatch();
    if (!batch || positionOn(batch->shotIDs, shotID) < 0) return;
    setSelection({shotID});
    state_.inspectionSelectionAnchorShotID = shotID;
    setLoupeShot(shotID);
    setFocusedShot(shotID);
    core_.persistLocalViewResume();
    core_.scheduleInspectionDraft();
}

// Unlike the selecting methods it sets no selection, anchor or focus, so looking at a shot does
// not change what a decision will apply to.
void InspectionReview::showInspectionLoupe(const platform::Uuid& shotID) {
    if (!inspecting()) return;
    const auto batch = inspectionBatch();
    if (!batch || positionOn(batch->shotIDs, shotID) < 0) return;
    setLoupeShot(shotID);
}

// Selects from the anchor to `shotID`, both included and in either direction: with the anchor at 4
// and the shot at 1, positions 1 to 4. Without an anchor on this page the range is the shot alone.
void InspectionReview::selectInspectionRange(const platform::Uuid& shotID, bool adding) {
    if (!inspecting()) return;
    const auto batch = inspectionBatch();
    if (!batch) return;
    const std::int64_t to = positionOn(batch->shotIDs, shotID);
    if (to < 0) return;
    std::int64_t from = positionOn(batch->shotIDs, state_.inspectionSelectionAnchorShotID);
    if (from < 0) from = to;
    std::set<platform::Uuid> range = adding ? state_.inspectionSelectedShotIDs : std::set<platform::Uuid>{};
    for (std::int64_t i = std::min(from, to); i <= std::max(from, to); ++i)
        range.insert(batch->shotIDs[static_cast<std::size_t>(i)]);
    setSelection(std::move(range));
    // An existing anchor stays put, so repeated range selections grow or shrink from the same
    // shot.
    if (!state_.inspectionSelectionAnchorShotID) state_.inspectionSelectionAnchorShotID = shotID;
    setLoupeShot(shotID);
    setFocusedShot(shotID);
    core_.persistLocalViewResume();
    core_.markChanged(StoreChange::inspection);
}

void InspectionReview::toggleInspectionSelection(const platform::Uuid& shotID) {
    if (!inspecting()) return;
    const auto batch = inspectionBatch();
    if (!batch || positionOn(batch->shotIDs, shotID) < 0) return;
    std::set<platform::Uuid> selected = state_.inspectionSelectedShotIDs;
    if (!selected.erase(shotID)) selected.insert(shotID);
    setSelection(std::move(selected));
    // The toggled shot becomes the anchor even when it was just deselected.
    state_.inspectionSelectionAnchorShotID = shotID;
    setLoupeShot(shotID);
    setFocusedShot(shotID);
    core_.persistLocalViewResume();
    core_.markChanged(StoreChange::inspection);
}

void InspectionReview::moveInspectionFocus(std::int64_t step) {
    const FocusWorkflowRecord& current = core_.workflowInForce();
    if (!current.singletonReview || (current.inspectionSession && current.inspectionSession->completed)) return;
    const auto batch = inspectionBatch();
    if (!batch || batch->completed || batch->shotIDs.empty()) return;
    std::optional<platform::Uuid> focused =
        current.inspectionSession ? current.inspectionSession->selectedShotID : std::nullopt;
    // No focus on this page counts as position 0, so a step of 1 then leads to the second shot.
    // The clamp below does not wrap: with four shots, position 3 and step 1 stay on 3.
    std::int64_t position = std::max<std::int64_t>(0, positionOn(batch->shotIDs, focused));
    const auto last = static_cast<std::int64_t>(batch->shotIDs.size()) - 1;
    position = std::clamp(position + step, std::int64_t{0}, last);
    selectOnlyInspectionShot(batch->shotIDs[static_cast<std::size_t>(position)]);
}

// Leads the user to the first kept shot, in page order, that has not been drawn at original size.
// commitInspection calls it when such shots hold up the commit.
void InspectionReview::focusNextUninspectedRetain() {
    const FocusWorkflowRecord& current = core_.workflowInForce();
    if (!current.singletonReview || (current.inspectionSession && current.inspectionSession->completed)) return;
    const auto batch = inspectionBatch();
    if (!batch || batch->completed || busyForDecisions()) return;
    const InspectionPageProgress progress = inspectionPageProgress();
    if (progress.uninspectedRetains.empty()) return;
    const platform::Uuid shot = progress.uninspectedRetains.front();
    // A shot counts as drawn only with the loupe on, so without this the kept shot would stay
    // uninspected.
    if (!core_.displaySettings().loupeEnabled)
        display_.updateSettings([](ProjectSettings& settings) { settings.loupeEnabled = true; });
    selectOnlyInspectionShot(shot);
    core_.setActivity(kFocusRetainText);
}

// Falls back in three steps: the selected shots on this page, else the session's selected shot if
// it is on the page, else the first shot. The result is empty only without a page or on an empty
// one.
std::set<platform::Uuid> InspectionReview::inspectionDecisionTargets() const {
    const auto batch = inspectionBatch();
    if (!batch || batch->shotIDs.empty()) return {};
    std::set<platform::Uuid> targets;
    for (const auto& shot : batch->shotIDs)
        if (state_.inspectionSelectedShotIDs.count(shot)) targets.insert(shot);
    if (!targets.empty()) return targets;
    const FocusWorkflowRecord& current = core_.workflowInForce();
    if (current.inspectionSession && positionOn(batch->shotIDs, current.inspectionSession->selectedShotID) >= 0)
        return {*current.inspectionSession->selectedShotID};
    return {batch->shotIDs.front()};
}

// --- Decisions -------------------------------------------------------------------------------------

void InspectionReview::toggleReject(std::int64_t position, bool clear) {
    const auto batch = inspectionBatch();
    if (!batch || batch->completed || position < 0 || position >= static_cast<std::int64_t>(batch->shotIDs.size()))
        return;
    const platform::Uuid shot = batch->shotIDs[static_cast<std::size_t>(position)];
    ReviewState current = ReviewState::unreviewed;
    if (const ProjectReviewCatalog* catalog = core_.reviewCatalog())
        if (const auto found = catalog->effectiveStates.find(shot); found != catalog->effectiveStates.end())
            current = found->second;
    // `clear` gives keep whatever the state was. Otherwise keep and reject swap, and an unreviewed
    // or held shot takes the side chosen by `inspectionNumberMeansKeep`: with it false, an
    // unreviewed shot becomes reject.
    ReviewState next = ReviewState::keep;
    if (!clear) {
        if (current == ReviewState::keep) next = ReviewState::reject;
        else if (current == ReviewState::reject) next = ReviewState::keep;
        else next = state_.inspectionNumberMeansKeep ? ReviewState::keep : ReviewState::reject;
    }
    reviewInspectionPhoto(shot, next);
}

void InspectionReview::reviewInspectionPhoto(const platform::Uuid& shotID, ReviewState state) {
    if (!inspecting()) return;
    const auto batch = inspectionBatch();
    if (!batch || batch->completed || positionOn(batch->shotIDs, shotID) < 0) return;
    // These checks come before the selection, so a shot they refuse leaves the selection as it
    // was.
    if (!stillSingle(shotID) || busyForDecisions()) return;
    selectOnlyInspectionShot(shotID);
    setInspectionReview({shotID}, state);
}

void InspectionReview::rejectVisibleInspectionPage() {
    if (!inspecting()) return;
    const auto batch = inspectionBatch();
    if (!batch) return;
    const PresentationSnapshot& shown = core_.presentation().presentation;
    // Only slots presented for the current batch count. If the screen still shows another batch,
    // nothing is rejected.
    if (!shown.batchID || *shown.batchID != batch->id) return;
    std::set<platform::Uuid> rejects;
    for (const auto& slot : shown.slots) rejects.insert(slot.shotID);
    applyInspectionDecisions({}, rejects, "不採用");
}

// Splits the whole page in two: with shots A to D and targets A and C, it keeps A and C and
// rejects B and D. With nothing selected the targets fall back to one shot, and the rest of the
// page is rejected.
void InspectionReview::keepOnlyInspectionSelection() {
    const auto batch = inspectionBatch();
    if (!batch) return;
    const std::set<platform::Uuid> targets = inspectionDecisionTargets();
    std::set<platform::Uuid> keep;
    std::set<platform::Uuid> reject;
    for (const auto& shot : batch->shotIDs) (targets.count(shot) ? keep : reject).insert(shot);
    if (keep.empty()) return;
    applyInspectionDecisions(keep, reject, "選択だけ採用");
}

void InspectionReview::setInspectionReview(const std::set<platform::Uuid>& shots, ReviewState state) {
    std::map<platform::Uuid, ReviewState> decisions;
    for (const auto& shot : shots) decisions[shot] = state;
    saveInspectionDecisions(decisions, undo_text::decisionWord(state));
}

void InspectionReview::applyInspectionDecisions(const std::set<platform::Uuid>& keep,
                                                const std::set<platform::Uuid>& reject, const std::string& label) {
    // A shot in both sets makes the request contradictory, and nothing is saved. Either set may be
    // empty.
    for (const auto& shot : keep)
        if (reject.count(shot)) return;
    std::map<platform::Uuid, ReviewState> decisions;
    for (const auto& shot : keep) decisions[shot] = ReviewState::keep;
    for (const auto& shot : reject) decisions[shot] = ReviewState::reject;
    saveInspectionDecisions(decisions, label);
}

void InspectionReview::saveInspectionDecisions(const std::map<platform::Uuid, ReviewState>& decisions,
                                               const std::string& label) {
    core_.mainQueue().assertMainThread("InspectionReview::saveInspectionDecisions");
    if (!inspecting() || core_.isFileOperationRunning()) return;
    const auto batch = inspectionBatch();
    if (!batch || batch->completed || !core_.project()) return;

    // Decisions for shots off the page or no longer single are dropped without a message; the
    // others still go through.
    std::map<platform::Uuid, ReviewState> targets;
    for (const auto& shot : batch->shotIDs)
        if (const auto found = decisions.find(shot); found != decisions.end() && stillSingle(shot))
            targets.emplace(shot, found->second);
    if (targets.empty()) return;

    // The files of the target shots (all of them on the page), in one pass over every photo.
    const auto& assets = core_.project()->assets;
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < assets.size(); ++i)
        if (targets.count(assets[i].shotID)) files.push_back(i);
    // A photo that already has the state but whose decision was not manual still counts as
    // changed, so confirming it by hand is saved.
    const bool unchanged = std::all_of(files.begin(), files.end(), [&](std::size_t i) {
        return assets[i].review == targets.at(assets[i].shotID) && assets[i].decisionOrigin == DecisionOrigin::manual;
    });
    if (unchanged) return;

    FocusWorkflowRecord before = core_.workflow();
    FocusWorkflowRecord after = before;
    // `page` points into `after`, so edits through it go into the workflow to be saved while
    // `before` stays as the undo side.
    InspectionBatch* page = after.inspectionSession ? findBatch(*after.inspectionSession, batch->id) : nullptr;
    if (!page) return;
    for (const auto& [shot, state] : targets) {
        // Erased for each target first, so that a state other than reject leaves the shot
        // unmarked.
        page->draftReject.erase(shot);
        if (state == ReviewState::reject) page->draftReject.insert(shot);
    }

    const bool draftChanged = page->draftReject != batch->draftReject;

    ProjectRecord changed = core_.editableProject();
    std::vector<ReviewChange> beforeChanges;
    std::vector<ReviewChange> afterChanges;
    std::vector<platform::Uuid> changedPhotos;
    beforeChanges.reserve(files.size());
    afterChanges.reserve(files.size());
    for (const std::size_t i : files) {
        AssetRecord& asset = changed.assets[i];
        beforeChanges.push_back(review_change::exact(asset));
        review_change::decideByHand(asset, targets.at(asset.shotID));
        afterChanges.push_back(review_change::exact(asset));
        changedPhotos.push_back(asset.id);
    }

    // Counts shots, not files: two shots with two files each read as 2.
    const std::string count = std::to_string(targets.size());
    ProjectV12Record history = core_.companionForNewStep(changed);
    FastUndoEntry entry = FastUndoEntry::recorded("単独 " + count + "枚・" + label, std::move(beforeChanges),
                                                  std::move(afterChanges), core_.view().selectedGroupID,
                                                  core_.view().selectedGroupID, core_.view().selectedAssetIDs,
                                                  core_.view().selectedAssetIDs);
    entry.beforeWorkflow = std::move(before);
    entry.afterWorkflow = after;
    history.focusWorkflow = after;
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
    // When the commit fails, the draft history and the advance request stay as they were.
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::move(after),
                                           std::move(changedPhotos)))
        return;
    // The draft history: the page's draft rejects before this change, or
    // nothing when they did not change (the project history takes it back).
    if (!restoringDraft_) {
        if (draftChanged) {
            state_.draftUndo.push_back(batch->draftReject);
            state_.draftRedo.clear();
        } else {
            clearDraftHistory();
        }
    }
    // A new decision withdraws the request set by commitInspection, so the page waits for another
    // confirmation.
    core_.setInspectionAdvanceRequested(false);
    core_.setActivity("単独 " + count + "枚・" + label + "を保存しました。Enterで次へ／Ctrl+Zで取り消し");
    core_.noteTrimmedHistory(dropped);
}

}  // namespace selvarin
