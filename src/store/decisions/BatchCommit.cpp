// The batch commit: the chosen shots become keeps (the other shown shots
// rejects when reject-unchosen is on, or all of them under the reject-all
// reservation) as one undoable step, and the view moves on.
#include "store/decisions/ReviewDecisions.h"

#include "platform/MainQueue.h"
#include "platform/SortedIds.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/ReviewChangeForms.h"
#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"
#include "store/facemode/FaceMode.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>

namespace selvarin {

namespace {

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

// Must run on the main thread. Explicit batch mode has its own commit; otherwise the pending
// choices are turned into decisions on a copy of the project, recorded with the undo step, and
// committed together. The staged choices are cleared only once that commit has succeeded.
void ReviewDecisions::commitBatch() {
    core_.environment().mainQueue->assertMainThread("ReviewDecisions::commitBatch");
    if (core_.view().viewExplicitBatchMode) {
        commitExplicitDecisions();
        return;
    }
    if (navigation_.state().comparisonFinished || !core_.view().viewBatchMode || staged_.busyForDecisions()
        || !core_.project()) return;
    const GroupRecord* current = core_.selectedGroup();
    if (!current) return;
    // The group's ID and the shown list are copied, so later steps do not read them through the
    // open project or the view.
    const platform::Uuid currentGroup = current->id;
    const std::vector<platform::Uuid> shownIDs = core_.view().selectedAssetIDs;
    const platform::SortedIds shown(shownIDs);
    // Only keeps on the shown page are committed; those of other pages are collected in leftOver
    // further down.
    platform::SortedIds chosen;
    for (const auto& id : shownIDs)
        if (core_.view().viewPendingKeepIDs.count(id)) chosen.insert(id);
    // Read now because choicesCommitted clears the flag, while the label and the closing message
    // still need it.
    const bool rejectAll = core_.view().viewPendingRejectAll;
    if (chosen.empty() && !rejectAll) {
        core_.setActivity(kNothingChosen);
        return;
    }

    // Decisions apply to whole shots. Choosing the JPEG of a shot puts its shot ID in chosenShots,
    // so the RAW beside it is kept too, even if that file is not on the page.
    platform::SortedIds shownShots, chosenShots;
    for (const auto& asset : core_.project()->assets) {
        if (!shown.contains(asset.id)) continue;
        shownShots.insert(asset.shotID);
        if (chosen.contains(asset.id)) chosenShots.insert(asset.shotID);
    }
    // A project without a v12 record behaves as if reject-unchosen were on.
    const bool rejectUnchosen = !core_.open().v12Record || core_.open().v12Record->effectiveRejectUnchosen();
    const bool rejectsShown = rejectAll || rejectUnchosen;

    ProjectRecord changed = core_.editableProject();
    std::vector<ReviewChange> before, after;
    for (auto& asset : changed.assets) {
        const bool keep = chosenShots.contains(asset.shotID);
        // A chosen shot is kept even under the reject-all reservation. With four shots shown and
        // one chosen, the other three are rejected if rejectsShown is set and left as they are if
        // not; files of shots not shown are skipped.
        if (!keep && !(rejectsShown && shownShots.contains(asset.shotID))) continue;
        // Has to come before decideByHand, which alters the record that this form describes.
        before.push_back(batchForm(asset));
        review_change::decideByHand(asset, keep ? ReviewState::keep : ReviewState::reject);
        after.push_back(batchForm(asset));
    }

    // Asked for before the commit, while the view still stands on the page being decided.
    const std::optional<WorkflowQueue::Page> next = comparison_.adjacentPage(1);
    // Stays on the current group when there is no next page or when its group is not in the
    // project.
    platform::Uuid targetGroup = currentGroup;
    if (next && std::any_of(core_.project()->groups.begin(), core_.project()->groups.end(),
                            [&](const GroupRecord& g) { return g.id == next->groupID; }))
        targetGroup = next->groupID;
    const std::vector<platform::Uuid> targetPhotos = next ? next->assetIDs : shownIDs;

    // Keeps on pages not shown survive this commit and go into the undo entry, the history and the
    // view alike.
    std::set<platform::Uuid> leftOver;
    for (const auto& id : core_.view().viewPendingKeepIDs)
        if (!shown.contains(id)) leftOver.insert(id);
    const std::vector<platform::Uuid> leftOverList(leftOver.begin(), leftOver.end());

    const std::string label = rejectAll ? std::string(kRejectAllLabel)
                                        : std::to_string(chosenShots.size()) + "ショットを採用して次へ";
    // Taken before `after` is moved into the undo entry, since the moved-from vector could not
    // supply the IDs.
    std::vector<platform::Uuid> changedPhotos = photosOf(after);
    FastUndoEntry entry = FastUndoEntry::recorded(label, std::move(before), std::move(after), currentGroup,
                                                  targetGroup, shownIDs, targetPhotos);
    // The full set is recorded, other pages' keeps included, so the entry describes the pending
    // state on both sides of the step.
    entry.beforePendingKeepIDs =
        std::vector<platform::Uuid>(core_.view().viewPendingKeepIDs.begin(), core_.view().viewPendingKeepIDs.end());
    entry.afterPendingKeepIDs = leftOverList;
    entry.beforePendingRejectAll = rejectAll;
    entry.afterPendingRejectAll = false;

    ProjectV12Record history = core_.companionForNewStep(changed);
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
    // The companion record is saved with the same leftovers the view will hold, so the two agree
    // after the commit.
    history.pendingKeepIDs = leftOverList;
    history.pendingRejectAll = false;
    changed.settings.lastGroupID = targetGroup;
    changed.settings.visibleAssetIDs = targetPhotos;
    // On failure the function leaves here with the pending choices untouched, so the user can
    // press Enter again.
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt,
                                     std::move(changedPhotos)))
        return;

    staged_.choicesCommitted(std::move(leftOver));
    core_.persistLocalViewResume();
    // Without a next page the comparison counts as finished, and the guard at the top then stops a
    // further batch commit.
    navigation_.setComparisonFinished(!next);
    if (core_.view().viewFaceMode) faceMode_.detectVisibleFaces(false);
    const std::string prefix =
        rejectAll ? std::string(kRejectAllSaved) : std::to_string(chosenShots.size()) + "ショットを採用・保存。";
    core_.setActivity(prefix + (next ? kMovedOn : kLastPage));
    core_.noteTrimmedHistory(dropped);
}

// Changes only the companion record; the project is committed with its contents as they are. No
// undo entry is recorded for it.
void ReviewDecisions::setRejectUnchosen(bool on) {
    if (!core_.project()) return;
    // Compares the stored value, not the effective one. Without a v12 record there is nothing to
    // compare, so the setting is written.
    if (core_.open().v12Record && core_.open().v12Record->rejectUnchosen == on) return;
    ProjectV12Record history = core_.companionForNewStep(*core_.project());
    history.rejectUnchosen = on;
    core_.commitProjectDomainMutation(*core_.project(), std::move(history), std::nullopt, std::nullopt);
}

}  // namespace selvarin
