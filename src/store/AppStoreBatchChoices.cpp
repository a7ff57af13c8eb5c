/*
 * Lets the user mark shown photos to keep, or reserve rejecting the whole display, and then
 * commits the choice as one undoable step. Marks live in the view as viewPendingKeepIDs and
 * viewPendingRejectAll until commitBatch turns them into review changes for whole shots. The
 * commit writes the project and its companion record together, and the view is updated only once
 * that succeeded. In explicit batch mode, marking and committing are passed on to the explicit
 * decisions instead.
 */
#include "store/AppStore.h"

#include "platform/SortedIds.h"

#include "store/ReviewChangeForms.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kRejectAllReserved = "表示中を不採用に予約。Enterで確定して次へ（Ctrl+Zで戻せます）";
constexpr const char* kNothingChosen =
    "1〜8で採用候補を選ぶか、0で表示中を不採用に予約してからEnterを押してください";
constexpr const char* kRejectAllLabel = "表示中を不採用にして次へ";
constexpr const char* kRejectAllSaved = "表示中を不採用として保存。";
constexpr const char* kMovedOn = "次の表示へ。Ctrl+Zで前の判定へ戻せます";
constexpr const char* kLastPage = "最後の表示です。Ctrl+Zで戻せます";

// The form a batch commit records a decision in: an absent origin as
// `legacyUnknown`, suppression true only when it is true.
ReviewChange batchForm(const AssetRecord& asset) {
    return ReviewChange{asset.id, asset.review, asset.decisionOrigin.value_or(DecisionOrigin::legacyUnknown),
                        asset.singletonSuppressed == true, std::nullopt};
}

}  // namespace

// `index` is the zero-based place among the shown photos; one outside the display is ignored in
// both modes.
void AppStore::togglePendingKeep(std::int64_t index) {
    const auto& shown = view_.selectedAssetIDs;
    const bool inRange = index >= 0 && index < static_cast<std::int64_t>(shown.size());
    if (view_.viewExplicitBatchMode) {
        if (inRange) stageExplicitDecision(ReviewState::keep, shown[static_cast<std::size_t>(index)]);
        return;
    }
    if (!view_.viewBatchMode || busyForDecisions() || !inRange || !project_) return;
    std::set<platform::Uuid> keeps = view_.viewPendingKeepIDs;
    const platform::Uuid id = shown[static_cast<std::size_t>(index)];
    // erase returns 0 when the photo was not marked, and only then is it added, so a second call
    // takes the mark off again.
    if (!keeps.erase(id)) keeps.insert(id);
    setViewPendingKeepIDs(std::move(keeps));
    // Marking a photo and rejecting the whole display exclude each other; reserveBatchRejectAll
    // likewise clears the marks.
    setViewPendingRejectAll(false);
    persistLocalViewResume();
}

void AppStore::reserveBatchRejectAll() {
    if (busyForDecisions() || !project_) return;
    setViewPendingKeepIDs({});
    setViewPendingRejectAll(true);
    persistLocalViewResume();
    setActivity(kRejectAllReserved);
}

// Marks can belong to photos outside the display, so the size of the set is not the answer. With
// A, B and X marked and A, B and C shown, the count is 2.
std::int64_t AppStore::visiblePendingCount() const {
    std::int64_t count = 0;
    for (const auto& id : view_.selectedAssetIDs) count += view_.viewPendingKeepIDs.count(id) ? 1 : 0;
    return count;
}

void AppStore::commitBatch() {
    environment_.mainQueue->assertMainThread("AppStore::commitBatch");
    if (view_.viewExplicitBatchMode) {
        commitExplicitDecisions();
        return;
    }
    if (review_.comparisonFinished || !view_.viewBatchMode || busyForDecisions() || !project_) return;
    const GroupRecord* current = selectedGroup();
    if (!current) return;
    const platform::Uuid currentGroup = current->id;
    const std::vector<platform::Uuid> shownIDs = view_.selectedAssetIDs;
    const platform::SortedIds shown(shownIDs);
    platform::SortedIds chosen;
    for (const auto& id : shownIDs)
        if (view_.viewPendingKeepIDs.count(id)) chosen.insert(id);
    const bool rejectAll = view_.viewPendingRejectAll;
    if (chosen.empty() && !rejectAll) {
        setActivity(kNothingChosen);
        return;
    }

    // Choices widen from photos to shots here, so a raw file and its JPEG get the same decision
    // even when only one of them is shown.
    platform::SortedIds shownShots, chosenShots;
    for (const auto& asset : project_->assets) {
        if (!shown.contains(asset.id)) continue;
        shownShots.insert(asset.shotID);
        if (chosen.contains(asset.id)) chosenShots.insert(asset.shotID);
    }
    // Without a companion record, unchosen shots are rejected.
    const bool rejectUnchosen = !open_.v12Record || open_.v12Record->effectiveRejectUnchosen();
    const bool rejectsShown = rejectAll || rejectUnchosen;

    ProjectRecord changed = editableProject();
    std::vector<ReviewChange> before, after;
    for (auto& asset : changed.assets) {
        const bool keep = chosenShots.contains(asset.shotID);
        // With shots 1, 2 and 3 shown and 1 chosen, shot 1 is kept and 2 and 3 are rejected; when
        // unchosen shots are not to be rejected, 2 and 3 stay untouched and out of the undo step.
        if (!keep && !(rejectsShown && shownShots.contains(asset.shotID))) continue;
        before.push_back(batchForm(asset));
        review_change::decideByHand(asset, keep ? ReviewState::keep : ReviewState::reject);
        after.push_back(batchForm(asset));
    }

    const std::optional<WorkflowQueue::Page> next = adjacentPage(1);
    platform::Uuid targetGroup = currentGroup;
    // A next page whose group is not in the project leaves the target at the current group.
    if (next && std::any_of(project_->groups.begin(), project_->groups.end(),
                            [&](const GroupRecord& g) { return g.id == next->groupID; }))
        targetGroup = next->groupID;
    // On the last page the target is the present display, so the step has a valid place to end.
    const std::vector<platform::Uuid> targetPhotos = next ? next->assetIDs : shownIDs;

    // Marks on photos outside this display are not used up by the commit. With A and X marked and
    // only A shown, X stays marked for later.
    std::set<platform::Uuid> leftOver;
    for (const auto& id : view_.viewPendingKeepIDs)
        if (!shown.contains(id)) leftOver.insert(id);
    const std::vector<platform::Uuid> leftOverList(leftOver.begin(), leftOver.end());

    // Counts shots, not photos: a raw file and its JPEG both marked make one.
    const std::string label = rejectAll ? std::string(kRejectAllLabel)
                                        : std::to_string(chosenShots.size()) + "ショットを採用して次へ";
    // Must be read before `after` is moved into the undo entry below.
    std::vector<platform::Uuid> changedPhotos = photosOf(after);
    FastUndoEntry entry = FastUndoEntry::recorded(label, std::move(before), std::move(after), currentGroup,
                                                  targetGroup, shownIDs, targetPhotos);
    // The entry carries the marks from before and after the step along with the decisions, so both
    // sides of the choice are on record.
    entry.beforePendingKeepIDs =
        std::vector<platform::Uuid>(view_.viewPendingKeepIDs.begin(), view_.viewPendingKeepIDs.end());
    entry.afterPendingKeepIDs = leftOverList;
    entry.beforePendingRejectAll = rejectAll;
    entry.afterPendingRejectAll = false;

    ProjectV12Record history = companionForNewStep(changed);
    const std::size_t dropped = recordUndoStep(history, std::move(entry));
    // The companion record gets the same leftover marks that the view takes after the commit, so
    // the two agree.
    history.pendingKeepIDs = leftOverList;
    history.pendingRejectAll = false;
    changed.settings.lastGroupID = targetGroup;
    changed.settings.visibleAssetIDs = targetPhotos;
    // On failure the method leaves before touching the view, so the user's marks are still there
    // for another try.
    if (!commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt,
                                     std::move(changedPhotos)))
        return;

    setViewPendingKeepIDs(std::move(leftOver));
    setViewPendingRejectAll(false);
    persistLocalViewResume();
    // No next page means the comparison is finished, and a further commitBatch in this mode
    // returns early.
    setComparisonFinished(!next);
    if (view_.viewFaceMode) comparison_.detectVisibleFaces(false);
    const std::string prefix =
        rejectAll ? std::string(kRejectAllSaved) : std::to_string(chosenShots.size()) + "ショットを採用・保存。";
    setActivity(prefix + (next ? kMovedOn : kLastPage));
    noteTrimmedHistory(dropped);
}

void AppStore::setRejectUnchosen(bool on) {
    if (!project_) return;
    // Compares the stored field, not the effective value. Without a companion record even `true`,
    // which commitBatch already assumes, is written.
    if (open_.v12Record && open_.v12Record->rejectUnchosen == on) return;
    ProjectV12Record history = companionForNewStep(*project_);
    history.rejectUnchosen = on;
    // The project goes in as an unchanged copy; only the companion record differs.
    commitProjectDomainMutation(*project_, std::move(history), std::nullopt, std::nullopt);
}

void AppStore::navigateArrow(std::int64_t step) {
    if (input_.isEditingText() || busyForDecisions()) return;
    if (view_.viewFaceMode) {
        comparison_.movePerson(step);
        return;
    }
    moveGroup(step);
}

}  // namespace selvarin
