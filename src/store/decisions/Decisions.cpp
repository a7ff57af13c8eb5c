/*
 * Applies review decisions to whole shots, or sets groups back to unreviewed, as single undoable
 * steps. The keyboard and tile entries only choose which photos are meant and hand them to
 * setReview. The three operations that edit the project work alike: change a copy, take each
 * file's form before and after, record both in the companion history, and commit. Messages about a
 * saved step and changes of page come only after the commit succeeds, so a failed one leaves the
 * view where it was.
 */
#include "store/decisions/ReviewDecisions.h"

#include "platform/SortedIds.h"
#include "store/core/ReviewChangeForms.h"
#include "store/paging/ComparisonPaging.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace selvarin {

namespace {

constexpr const char* kNothingToRestart = "選び直す判定はありません";
constexpr const char* kPageAlreadyDecided = "このページは判定済みです。残りの写真を表示しました";
constexpr const char* kGroupAlreadyDecided = "この候補は選別済みです。次の未完了候補へ進みました";

// A linear search, used here for the photo IDs of one page.
bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

ReviewDecisions::ReviewDecisions(StoreCore& core, Slices slices)
    : core_(core),
      navigation_(slices.navigation),
      comparison_(slices.comparison),
      staged_(slices.staged),
      display_(slices.display),
      images_(slices.images),
      faceMode_(slices.faceMode),
      inspection_(slices.inspection),
      paging_(slices.paging) {}

// --- Shared by the decision operations ---------------------------------------------

std::set<platform::Uuid> ReviewDecisions::decisionSelectionTargets() const {
    // Chooses what a key press applies to: the picked photos on screen, else the active photo if
    // it is on screen, else the first slot. With nothing shown the set is empty.
    const auto& slots = core_.presentation().presentation.slots;
    const std::set<platform::Uuid>& picked = display_.state().displayRotationSelection;
    // Picks that are not on screen are left out, so a key press does not decide photos the user
    // cannot see.
    std::set<platform::Uuid> shownPicked;
    for (const auto& slot : slots)
        if (picked.count(slot.assetID)) shownPicked.insert(slot.assetID);
    if (!shownPicked.empty()) return shownPicked;
    // The active photo may belong to another page, so it counts only when a slot shows it.
    if (const auto active = core_.activeAssetID()) {
        const bool shown = std::any_of(slots.begin(), slots.end(),
                                       [&](const PresentationSlot& slot) { return slot.assetID == *active; });
        if (shown) return {*active};
    }
    if (!slots.empty()) return {slots.front().assetID};
    return {};
}

// Decides every shot that has a file in `assetIDs`, with all files of the shot. In explicit batch
// mode, unless singleton review is in force, a keep or reject is only staged; other states go on
// to the direct path.
void ReviewDecisions::setReview(ReviewState state, const std::set<platform::Uuid>& assetIDs) {
    if (core_.view().viewExplicitBatchMode && !core_.workflowInForce().singletonReview &&
        (state == ReviewState::keep || state == ReviewState::reject)) {
        // A copy, so staging a decision cannot alter the list while the loop checks against it.
        // IDs not on the page are ignored.
        const std::vector<platform::Uuid> page = core_.view().selectedAssetIDs;
        for (const auto& id : assetIDs)
            if (contains(page, id)) staged_.stageExplicitDecision(state, id);
        return;
    }
    if (!navigation_.passesActionGuards(ActionGuards::setReview())) return;

    // The shots of the photos picked: through the review catalog's index of
    // the photos when it is built (it stands for the open project), else in a
    // pass over every photo.
    platform::SortedIds shots;
    // The catalog gives the places of a photo directly, which spares a pass over the project.
    // Those places index the open project's asset list, so the catalog must belong to that
    // project.
    if (const ProjectReviewCatalog* catalog = core_.builtReviewCatalog()) {
        for (const auto& id : assetIDs)
            if (const auto at = catalog->positions.find(id); at != catalog->positions.end())
                for (const std::size_t i : at->second) shots.insert(core_.project()->assets[i].shotID);
    } else {
        const platform::SortedIds targets(assetIDs);
        for (const auto& asset : core_.project()->assets)
            if (targets.contains(asset.id)) shots.insert(asset.shotID);
    }
    // Reached when nothing was picked or the IDs are unknown; no empty undo step is made.
    if (shots.empty()) return;

    // Every file of the shots, found and checked in the open project before a copy is made.
    std::vector<std::size_t> files;
    const auto& assets = core_.project()->assets;
    for (std::size_t i = 0; i < assets.size(); ++i)
        if (shots.contains(assets[i].shotID)) files.push_back(i);
    // The origin has to match as well. A photo already at keep through something other than a
    // manual decision still goes through, so that its origin becomes manual.
    const bool unchanged = std::all_of(files.begin(), files.end(), [&](std::size_t i) {
        return assets[i].review == state && assets[i].decisionOrigin == DecisionOrigin::manual;
    });
    if (unchanged) return;

    ProjectRecord changed = core_.editableProject();
    // Pointers into the copy's asset list. They hold only while that list is neither resized nor
    // moved, and they are last used for the label, before the commit takes the copy.
    std::vector<AssetRecord*> affected;
    affected.reserve(files.size());
    // The places were found in the open project, so this relies on the editable copy having its
    // files in the same order.
    for (const std::size_t i : files) affected.push_back(&changed.assets[i]);

    std::vector<ReviewChange> before, after;
    before.reserve(affected.size());
    after.reserve(affected.size());
    for (AssetRecord* asset : affected) {
        // The form is taken before the decision and again after it, so before[i] and after[i]
        // describe the same file.
        before.push_back(review_change::plain(*asset));
        review_change::decideByHand(*asset, state);
        after.push_back(review_change::plain(*asset));
    }
    // The count is of shots, not files: a RAW and JPEG pair gets the one-photo label, with the
    // name of its first file in project order.
    const std::string label = shots.size() == 1 ? undo_text::decisionOnOnePhoto(affected.front()->originalName, state)
                                                : undo_text::decisionOnPhotos(shots.size(), state);

    // Has to be read from `after` before the undo entry takes that vector over.
    std::vector<platform::Uuid> changedPhotos = photosOf(after);
    ProjectV12Record history = core_.companionForNewStep(changed);
    // Group and page are the same on both sides of the step, since deciding here does not move the
    // selection.
    const std::size_t dropped =
        core_.recordUndoStep(history, FastUndoEntry::recorded(label, std::move(before), std::move(after),
                                                        core_.view().selectedGroupID, core_.view().selectedGroupID,
                                                        core_.view().selectedAssetIDs, core_.view().selectedAssetIDs));
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt,
                                     std::move(changedPhotos)))
        return;
    core_.setActivity(std::to_string(shots.size()) + "ショットを" + undo_text::decisionWord(state) +
                "。選択は維持しています");
    core_.noteTrimmedHistory(dropped);
}

void ReviewDecisions::keyboardReview(ReviewState state) {
    // While text is being edited, the key belongs to the text field.
    if (core_.links().input().isEditingText()) return;
    setReview(state, decisionSelectionTargets());
}

void ReviewDecisions::setReviewFromTile(ReviewState state, const platform::Uuid& assetID) {
    const std::set<platform::Uuid>& picked = display_.state().displayRotationSelection;
    std::set<platform::Uuid> selection;
    for (const auto& slot : core_.presentation().presentation.slots)
        if (picked.count(slot.assetID)) selection.insert(slot.assetID);
    // With A and B picked, a button on A's tile decides both, while one on C's tile decides C
    // alone and leaves the picks out of it.
    if (selection.count(assetID)) {
        setReview(state, selection);
    } else {
        setReview(state, {assetID});
    }
}

// Sets every file of the given groups to unreviewed, drops their pending keeps and shows the first
// page of one of them. Group IDs not in the project are ignored.
void ReviewDecisions::restartSelection(const std::set<platform::Uuid>& groupIDs) {
    if (!navigation_.passesActionGuards(ActionGuards::restartSelection())) return;
    std::vector<const GroupRecord*> restarted;
    for (const auto& group : core_.project()->groups)
        if (groupIDs.count(group.id)) restarted.push_back(&group);
    if (restarted.empty()) return;

    // Goes by the groups' own file IDs rather than by shot, so a file of the same shot outside
    // these groups is not reset.
    std::unordered_set<platform::Uuid> members;
    for (const GroupRecord* group : restarted) members.insert(group->assetIDs.begin(), group->assetIDs.end());
    const std::vector<platform::Uuid> pendingKeeps(core_.view().viewPendingKeepIDs.begin(),
                                                   core_.view().viewPendingKeepIDs.end());
    const bool pendingRejectAll = core_.view().viewPendingRejectAll;
    // Decides two things below: whether a reject-all reservation counts as work to undo, and which
    // group is shown afterwards.
    const bool currentRestarted =
        core_.view().selectedGroupID && std::any_of(restarted.begin(), restarted.end(), [&](const GroupRecord* g) {
            return g->id == *core_.view().selectedGroupID;
        });
    // Pending choices alone justify a restart. If all photos are unreviewed but one has a pending
    // keep, the step is still made in order to clear that keep.
    const bool pendingWork =
        std::any_of(pendingKeeps.begin(), pendingKeeps.end(), [&](const platform::Uuid& id) { return members.count(id); }) ||
        (pendingRejectAll && currentRestarted);

    ProjectRecord changed = core_.editableProject();
    std::vector<AssetRecord*> affected;
    for (auto& asset : changed.assets)
        if (members.count(asset.id)) affected.push_back(&asset);
    // all_of is true for an empty list, so groups whose files are not in the project count as
    // unreviewed.
    const bool allUnreviewed = std::all_of(affected.begin(), affected.end(),
                                           [](const AssetRecord* a) { return a->review == ReviewState::unreviewed; });
    if (allUnreviewed && !pendingWork) {
        core_.setActivity(kNothingToRestart);
        return;
    }

    std::vector<ReviewChange> before, after;
    for (AssetRecord* asset : affected) {
        before.push_back(review_change::plain(*asset));
        asset->review = ReviewState::unreviewed;
        // The origin and the suppression flag are reset along with the review, so no trace of the
        // earlier decision stays in these fields.
        asset->decisionOrigin = DecisionOrigin::fresh;
        asset->singletonSuppressed = false;
        after.push_back(review_change::plain(*asset));
    }

    // The current group is preferred, so the view stays in it if it was restarted; otherwise the
    // first restarted group in project order is shown.
    const GroupRecord& target = currentRestarted ? *core_.selectedGroup() : *restarted.front();
    // over() reuses the existing places when the copy has the same files in the same order; only
    // reviews changed here, so no new index should be needed.
    std::vector<platform::Uuid> firstPage = core_.assetIndex()->over(changed).representatives(target);
    // With 20 representatives and a page size of 8, the first 8 are shown. resize is called only
    // to shorten, as growing would add empty IDs.
    if (firstPage.size() > static_cast<std::size_t>(paging_.comparisonPageSize()))
        firstPage.resize(static_cast<std::size_t>(paging_.comparisonPageSize()));
    // Keeps in groups that are not restarted stay pending.
    std::vector<platform::Uuid> remainingKeeps;
    for (const auto& id : pendingKeeps)
        if (!members.count(id)) remainingKeeps.push_back(id);
    std::set<platform::Uuid> restartedIDs;
    for (const GroupRecord* group : restarted) restartedIDs.insert(group->id);

    ProjectV12Record history = core_.companionForNewStep(changed);
    history.pendingKeepIDs = remainingKeeps;
    history.pendingRejectAll = false;
    FastUndoEntry entry =
        FastUndoEntry::recorded(undo_text::restartGroups(restarted.size()), std::move(before), std::move(after),
                                core_.view().selectedGroupID, target.id, core_.view().selectedAssetIDs, firstPage);
    // The entry carries the pending choices of both sides, because this step changes them as well
    // as the reviews.
    entry.beforePendingKeepIDs = pendingKeeps;
    entry.afterPendingKeepIDs = remainingKeeps;
    entry.beforePendingRejectAll = pendingRejectAll;
    entry.afterPendingRejectAll = false;
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
    // `target` refers into the open project, so its ID is copied here for use after the commit.
    const platform::Uuid targetID = target.id;
    changed.settings.lastGroupID = targetID;
    changed.settings.visibleAssetIDs = firstPage;
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt)) return;

    core_.showCommittedPage(targetID, firstPage);
    // The page is shown and the choices replaced before the view position is persisted, so what is
    // saved describes the new state.
    staged_.choicesCommitted(std::set<platform::Uuid>(remainingKeeps.begin(), remainingKeeps.end()));
    core_.persistLocalViewResume();
    navigation_.setComparisonFinished(false);
    navigation_.setSidebarSelectedGroupIDs(restartedIDs);
    core_.setActivity(std::to_string(restartedIDs.size()) + "候補を未判定へ戻しました。Ctrl+Zで取り消せます");
    core_.noteTrimmedHistory(dropped);
}

// Rejects what is still unreviewed and goes on. If unseen shots remain beyond the page, only the
// page's shots are rejected; otherwise the whole group's are. If nothing is left to reject, it
// only moves to the next page or ends the comparison.
void ReviewDecisions::finishCurrentGroupAsReviewed() {
    if (!navigation_.passesActionGuards(ActionGuards::finishCurrentGroup())) return;
    // A copy, so title and ID stay readable whatever happens to the open project.
    const GroupRecord group = *core_.selectedGroup();
    const std::vector<platform::Uuid> page = core_.view().selectedAssetIDs;
    const std::unordered_set<platform::Uuid> members(group.assetIDs.begin(), group.assetIDs.end());

    // Shots of this group with an unreviewed file on the page. A file counts only if it is in the
    // group, on the page and unreviewed.
    std::unordered_set<platform::Uuid> pageShots;
    for (const auto& asset : core_.project()->assets)
        if (members.count(asset.id) && contains(page, asset.id) && asset.review == ReviewState::unreviewed)
            pageShots.insert(asset.shotID);
    const std::int64_t hidden = comparison_.unseenOverflowShotCount();

    std::unordered_set<platform::Uuid> targets;
    bool pageFinish = false;
    if (hidden > 0) {
        if (pageShots.empty()) {
            // The page is decided already but the group is not, so this moves on without an undo
            // step. If no such page is found, `targets` stays empty and the search for another
            // group below takes over.
            if (const auto next = comparison_.nextIncompleteComparisonPage(*core_.project(), page)) {
                comparison_.showComparisonPage(*next);
                core_.setActivity(kPageAlreadyDecided);
                return;
            }
        } else {
            targets = std::move(pageShots);
            // Remembered for later: it selects which search finds the next page and which message
            // is shown.
            pageFinish = true;
        }
    } else {
        for (const auto& asset : core_.project()->assets)
            if (members.count(asset.id) && asset.review == ReviewState::unreviewed) targets.insert(asset.shotID);
    }

    if (targets.empty()) {
        // Nothing to reject here, so no project copy or undo step is made; the view only moves on
        // or the session ends.
        if (const auto next = comparison_.nextActionableComparison(*core_.project(), group.id)) {
            comparison_.showComparisonPage(*next);
            core_.setActivity(kGroupAlreadyDecided);
        } else {
            navigation_.setComparisonFinished(true);
            comparison_.routeAfterSelectionSessionCompletion();
        }
        return;
    }

    ProjectRecord changed = core_.editableProject();
    std::vector<ReviewChange> before, after;
    for (auto& asset : changed.assets) {
        // Matches by shot, so the other files of a target shot are rejected with it.
        if (!targets.count(asset.shotID)) continue;
        before.push_back(review_change::plain(asset));
        review_change::decideByHand(asset, ReviewState::reject);
        after.push_back(review_change::plain(asset));
    }
    // Searches the changed copy, where the shots just rejected are already decided. The open
    // project would still show them as unreviewed and could lead back to the same page.
    const std::optional<WorkflowQueue::Page> next =
        pageFinish ? comparison_.nextIncompleteComparisonPage(changed,
                                                              page) : comparison_.nextActionableComparison(changed,
                                                                      group.id);
    // With nothing left to do, the step records the current group and page as its destination, so
    // the view stays put.
    const platform::Uuid nextGroup = next ? next->groupID : group.id;
    const std::vector<platform::Uuid> nextPage = next ? next->assetIDs : page;

    ProjectV12Record history = core_.companionForNewStep(changed);
    const std::size_t dropped = core_.recordUndoStep(
        history, FastUndoEntry::recorded("「" + group.title + "」の未選択を不採用にして完了", std::move(before),
                                         std::move(after), core_.view().selectedGroupID, nextGroup, page, nextPage));
    changed.settings.lastGroupID = nextGroup;
    changed.settings.visibleAssetIDs = nextPage;
    // On failure neither the page nor the finished state changes.
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt)) return;

    core_.showCommittedPage(nextGroup, nextPage);
    navigation_.setComparisonFinished(!next);
    // The end of the session is handed to the routing call, and no message is set here; the
    // messages below speak of photos or groups still to come.
    if (!next) {
        comparison_.routeAfterSelectionSessionCompletion();
    } else if (pageFinish) {
        core_.setActivity("表示中の" + std::to_string(targets.size()) +
                    "ショットだけを不採用にしました。残りの写真を確認してください。Ctrl+Zで戻せます");
    } else {
        core_.setActivity("残り" + std::to_string(targets.size()) +
                    "ショットを不採用にして、次の未完了候補へ進みました。Ctrl+Zで戻せます");
    }
    // Called after the other messages are set, as in the other decision steps, with the count that
    // recordUndoStep returned.
    core_.noteTrimmedHistory(dropped);
}

}  // namespace selvarin
