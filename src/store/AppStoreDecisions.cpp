/*
 * Records decisions on photos as undoable steps and moves on when a group is finished. Each
 * operation edits a copy of the project, pairs every touched file's state before and after in an
 * undo entry, and hands both to commitProjectDomainMutation. Screen, pending marks and messages
 * change only once that commit succeeds. The helpers at the top supply the history, the undo step,
 * the page change and the note about dropped steps.
 */
#include "store/AppStore.h"

#include "platform/SortedIds.h"
#include "store/ReviewChangeForms.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

namespace {

constexpr const char* kNothingToRestart = "選び直す判定はありません";
constexpr const char* kPageAlreadyDecided = "このページは判定済みです。残りの写真を表示しました";
constexpr const char* kGroupAlreadyDecided = "この候補は選別済みです。次の未完了候補へ進みました";

bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// --- Shared by the decision operations ---------------------------------------------

ProjectV12Record AppStore::companionForNewStep(const ProjectRecord& changed) {
    // An open project without a history record gets a fresh one built from the changed copy, so
    // the first step has somewhere to go.
    return open_.v12Record ? editableHistory() : ProjectV12Record::bootstrap(changed);
}

std::size_t AppStore::recordUndoStep(ProjectV12Record& history, FastUndoEntry entry) {
    entry.createdAt = environment_.now();
    history.undoHistory.push_back(std::move(entry));
    // A new decision ends the redo line, since those steps were recorded against a state that no
    // longer follows.
    history.redoHistory.clear();
    // Returns how many old steps were dropped to stay within the bound; callers hand it to
    // noteTrimmedHistory after the commit.
    return undoHistoryBound_.trim(history);
}

bool AppStore::moveToCommittedPage(const std::optional<platform::Uuid>& groupID,
                                   const std::vector<platform::Uuid>& assetIDs) {
    // The commit moves the screen only to a group and photos that differ from
    // what the open record names, which may be an older view than the one shown.
    bool moved = false;
    if (groupID && view_.selectedGroupID != groupID &&
        std::any_of(project_->groups.begin(), project_->groups.end(),
                    [&](const GroupRecord& g) { return g.id == *groupID; })) {
        setSelectedGroupID(groupID);
        moved = true;
    }
    std::vector<platform::Uuid> shown = assetIDs;
    // Cut before the comparison, so an overlong list whose first photos are already on screen does
    // not count as a move.
    if (shown.size() > kMaxSelectedAssets) shown.resize(kMaxSelectedAssets);
    if (view_.selectedAssetIDs != shown) {
        setSelectedAssetIDs(std::move(shown));
        moved = true;
    }
    return moved;
}

void AppStore::showCommittedPage(const std::optional<platform::Uuid>& groupID,
                                 const std::vector<platform::Uuid>& assetIDs) {
    // The commit has already saved the view and announced the change, so both are repeated only if
    // something moved here.
    if (!moveToCommittedPage(groupID, assetIDs)) return;
    persistLocalViewResume();
    presentationChanged(false);
}

void AppStore::noteTrimmedHistory(std::size_t dropped) {
    if (dropped == 0) return;
    // Appends to the message already showing, so it must be called after setActivity; the other
    // way round the note would be overwritten.
    setActivity(save_.activity + undoHistoryTrimNote(dropped));
}

// --- One decision on chosen photos ---------------------------------------------------

void AppStore::setReview(ReviewState state, const std::set<platform::Uuid>& assetIDs) {
    // In explicit mode keep and reject are only staged, and only for photos on the page. Hold and
    // unreviewed go on to an immediate commit.
    if (view_.viewExplicitBatchMode && !workflow().singletonReview &&
        (state == ReviewState::keep || state == ReviewState::reject)) {
        const std::vector<platform::Uuid> page = view_.selectedAssetIDs;
        for (const auto& id : assetIDs)
            if (contains(page, id)) comparison_.stageExplicitDecision(state, id);
        return;
    }
    if (!passesActionGuards(ActionGuards::setReview())) return;

    // The shots of the photos picked: through the review catalog's index of
    // the photos when it is built (it stands for the open project), else in a
    // pass over every photo.
    platform::SortedIds shots;
    // Decisions belong to shots, not files: picking one file brings in each file that shares its
    // shot ID.
    if (reviewCatalogCache_) {
        for (const auto& id : assetIDs)
            if (const auto at = reviewCatalogCache_->positions.find(id); at != reviewCatalogCache_->positions.end())
                for (const std::size_t i : at->second) shots.insert(project_->assets[i].shotID);
    } else {
        const platform::SortedIds targets(assetIDs);
        for (const auto& asset : project_->assets)
            if (targets.contains(asset.id)) shots.insert(asset.shotID);
    }
    if (shots.empty()) return;

    // Every file of the shots, found and checked in the open project before a copy is made.
    std::vector<std::size_t> files;
    const auto& assets = project_->assets;
    for (std::size_t i = 0; i < assets.size(); ++i)
        if (shots.contains(assets[i].shotID)) files.push_back(i);
    // The origin counts as well. A photo already at keep but not decided by hand is still written,
    // so that it becomes a manual decision.
    const bool unchanged = std::all_of(files.begin(), files.end(), [&](std::size_t i) {
        return assets[i].review == state && assets[i].decisionOrigin == DecisionOrigin::manual;
    });
    if (unchanged) return;

    ProjectRecord changed = editableProject();
    // These pointers lead into the copy's asset list, which must not grow or shrink until the loop
    // below is done.
    std::vector<AssetRecord*> affected;
    affected.reserve(files.size());
    for (const std::size_t i : files) affected.push_back(&changed.assets[i]);

    std::vector<ReviewChange> before, after;
    before.reserve(affected.size());
    after.reserve(affected.size());
    for (AssetRecord* asset : affected) {
        // The order matters: state is captured, the decision applied, and state captured again.
        // Undo depends on the first copy being untouched.
        before.push_back(review_change::plain(*asset));
        review_change::decideByHand(*asset, state);
        after.push_back(review_change::plain(*asset));
    }
    // The count is of shots: two shots with two files each are labelled as two.
    const std::string label = shots.size() == 1 ? undo_text::decisionOnOnePhoto(affected.front()->originalName, state)
                                                : undo_text::decisionOnPhotos(shots.size(), state);

    // Taken now because the after list is moved into the undo entry a few lines down.
    std::vector<platform::Uuid> changedPhotos = photosOf(after);
    ProjectV12Record history = companionForNewStep(changed);
    // The view before and after is the same, so undoing this step asks for no other page.
    const std::size_t dropped =
        recordUndoStep(history, FastUndoEntry::recorded(label, std::move(before), std::move(after),
                                                        view_.selectedGroupID, view_.selectedGroupID,
                                                        view_.selectedAssetIDs, view_.selectedAssetIDs));
    // On failure the copies are simply dropped. The commit has already set the error text, so no
    // message is added here.
    if (!commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt,
                                     std::move(changedPhotos)))
        return;
    setActivity(std::to_string(shots.size()) + "ショットを" + undo_text::decisionWord(state) +
                "。選択は維持しています");
    noteTrimmedHistory(dropped);
}

void AppStore::keyboardReview(ReviewState state) {
    if (input_.isEditingText()) return;
    setReview(state, decisionSelectionTargets());
}

void AppStore::setReviewFromTile(ReviewState state, const platform::Uuid& assetID) {
    const std::set<platform::Uuid>& picked = workspace_.displayRotationSelection;
    std::set<platform::Uuid> selection;
    // Picks are cut down to photos now on screen. With A, B and Z picked and Z not shown, a
    // decision on A covers A and B, while one on an unpicked C covers C alone.
    for (const auto& slot : presentation_.presentation.slots)
        if (picked.count(slot.assetID)) selection.insert(slot.assetID);
    if (selection.count(assetID)) {
        setReview(state, selection);
    } else {
        setReview(state, {assetID});
    }
}

// --- Starting groups again ---------------------------------------------------------------

void AppStore::restartSelection(const std::set<platform::Uuid>& groupIDs) {
    if (!passesActionGuards(ActionGuards::restartSelection())) return;
    // These pointers lead into the open project's groups and are good only until the commit
    // replaces the project.
    std::vector<const GroupRecord*> restarted;
    for (const auto& group : project_->groups)
        if (groupIDs.count(group.id)) restarted.push_back(&group);
    if (restarted.empty()) return;

    std::unordered_set<platform::Uuid> members;
    for (const GroupRecord* group : restarted) members.insert(group->assetIDs.begin(), group->assetIDs.end());
    const std::vector<platform::Uuid> pendingKeeps(view_.viewPendingKeepIDs.begin(), view_.viewPendingKeepIDs.end());
    const bool pendingRejectAll = view_.viewPendingRejectAll;
    const bool currentRestarted =
        view_.selectedGroupID && std::any_of(restarted.begin(), restarted.end(), [&](const GroupRecord* g) {
            return g->id == *view_.selectedGroupID;
        });
    // Pending marks count as work even when no photo has been decided: a kept mark inside a
    // restarted group, or a pending reject-all on the current group.
    const bool pendingWork =
        std::any_of(pendingKeeps.begin(), pendingKeeps.end(), [&](const platform::Uuid& id) { return members.count(id); }) ||
        (pendingRejectAll && currentRestarted);

    ProjectRecord changed = editableProject();
    std::vector<AssetRecord*> affected;
    for (auto& asset : changed.assets)
        if (members.count(asset.id)) affected.push_back(&asset);
    const bool allUnreviewed = std::all_of(affected.begin(), affected.end(),
                                           [](const AssetRecord* a) { return a->review == ReviewState::unreviewed; });
    // All three conditions make up a restart with no effect, so no empty undo step is recorded. A
    // group with only pending marks still goes on.
    if (allUnreviewed && !pendingWork) {
        setActivity(kNothingToRestart);
        return;
    }

    std::vector<ReviewChange> before, after;
    for (AssetRecord* asset : affected) {
        before.push_back(review_change::plain(*asset));
        asset->review = ReviewState::unreviewed;
        asset->decisionOrigin = DecisionOrigin::fresh;
        asset->singletonSuppressed = false;
        after.push_back(review_change::plain(*asset));
    }

    // The current group stays on screen if it is among those restarted; otherwise the first one in
    // project order is shown.
    const GroupRecord& target = currentRestarted ? *selectedGroup() : *restarted.front();
    std::vector<platform::Uuid> firstPage = WorkflowQueue::AssetIndex(changed).representatives(target);
    if (firstPage.size() > static_cast<std::size_t>(comparisonPageSize()))
        firstPage.resize(static_cast<std::size_t>(comparisonPageSize()));
    // Pending keeps in groups that are not restarted survive.
    std::vector<platform::Uuid> remainingKeeps;
    for (const auto& id : pendingKeeps)
        if (!members.count(id)) remainingKeeps.push_back(id);
    std::set<platform::Uuid> restartedIDs;
    for (const GroupRecord* group : restarted) restartedIDs.insert(group->id);

    ProjectV12Record history = companionForNewStep(changed);
    history.pendingKeepIDs = remainingKeeps;
    history.pendingRejectAll = false;
    FastUndoEntry entry =
        FastUndoEntry::recorded(undo_text::restartGroups(restarted.size()), std::move(before), std::move(after),
                                view_.selectedGroupID, target.id, view_.selectedAssetIDs, firstPage);
    // The pending marks are stored with the entry on both sides, because the file changes alone
    // could not bring them back.
    entry.beforePendingKeepIDs = pendingKeeps;
    entry.afterPendingKeepIDs = remainingKeeps;
    entry.beforePendingRejectAll = pendingRejectAll;
    entry.afterPendingRejectAll = false;
    const std::size_t dropped = recordUndoStep(history, std::move(entry));
    // Copied because target refers into the project that the commit replaces, and the ID is needed
    // afterwards.
    const platform::Uuid targetID = target.id;
    // The commit does not store these two fields as they stand; it reads them as a request to move
    // the view.
    changed.settings.lastGroupID = targetID;
    changed.settings.visibleAssetIDs = firstPage;
    if (!commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt)) return;

    showCommittedPage(targetID, firstPage);
    setViewPendingKeepIDs(std::set<platform::Uuid>(remainingKeeps.begin(), remainingKeeps.end()));
    setViewPendingRejectAll(false);
    // Saved again because the pending marks were set after the earlier view saves, which still
    // held the old ones.
    persistLocalViewResume();
    setComparisonFinished(false);
    setSidebarSelectedGroupIDs(restartedIDs);
    setActivity(std::to_string(restartedIDs.size()) + "候補を未判定へ戻しました。Ctrl+Zで取り消せます");
    noteTrimmedHistory(dropped);
}

// --- Finishing the current group ------------------------------------------------------------

void AppStore::finishCurrentGroupAsReviewed() {
    // The lines below use project_ and selectedGroup() without testing them, so they depend on
    // these guards to refuse when either is absent.
    if (!passesActionGuards(ActionGuards::finishCurrentGroup())) return;
    const GroupRecord group = *selectedGroup();
    const std::vector<platform::Uuid> page = view_.selectedAssetIDs;
    const std::unordered_set<platform::Uuid> members(group.assetIDs.begin(), group.assetIDs.end());

    std::unordered_set<platform::Uuid> pageShots;
    for (const auto& asset : project_->assets)
        if (members.count(asset.id) && contains(page, asset.id) && asset.review == ReviewState::unreviewed)
            pageShots.insert(asset.shotID);
    // Shots not yet shown limit how far this goes. Above zero, only undecided shots on this page
    // are rejected; at zero, every undecided shot of the group is.
    const std::int64_t hidden = unseenOverflowShotCount();

    std::unordered_set<platform::Uuid> targets;
    bool pageFinish = false;
    if (hidden > 0) {
        if (pageShots.empty()) {
            // The page is already decided but others are not: the next incomplete page is shown
            // and nothing is rejected unseen. If there is no such page, the targets stay empty and
            // the next block takes over.
            if (const auto next = nextIncompleteComparisonPage(*project_, page)) {
                comparison_.showComparisonPage(*next);
                setActivity(kPageAlreadyDecided);
                return;
            }
        } else {
            // For example, a page of 4 with 2 kept and 3 more shots unseen rejects the 2 undecided
            // ones and leaves the 3 for the next page.
            targets = std::move(pageShots);
            pageFinish = true;
        }
    } else {
        for (const auto& asset : project_->assets)
            if (members.count(asset.id) && asset.review == ReviewState::unreviewed) targets.insert(asset.shotID);
    }

    // Nothing is left to reject, so no undo step is made. The screen goes to the next comparison
    // with work, or on to the completion routing.
    if (targets.empty()) {
        if (const auto next = nextActionableComparison(*project_, group.id)) {
            comparison_.showComparisonPage(*next);
            setActivity(kGroupAlreadyDecided);
        } else {
            setComparisonFinished(true);
            comparison_.routeAfterSelectionSessionCompletion();
        }
        return;
    }

    ProjectRecord changed = editableProject();
    std::vector<ReviewChange> before, after;
    for (auto& asset : changed.assets) {
        // Matched by shot, so other files of a target shot are rejected with it, not just the file
        // found undecided.
        if (!targets.count(asset.shotID)) continue;
        before.push_back(review_change::plain(asset));
        review_change::decideByHand(asset, ReviewState::reject);
        after.push_back(review_change::plain(asset));
    }
    // The search runs on the changed copy, where the shots just rejected are already decided; on
    // the open project it could return this same page.
    const std::optional<WorkflowQueue::Page> next =
        pageFinish ? nextIncompleteComparisonPage(changed, page) : nextActionableComparison(changed, group.id);
    // With nothing further to do, the view stays on this group and page while the completion
    // routing decides.
    const platform::Uuid nextGroup = next ? next->groupID : group.id;
    const std::vector<platform::Uuid> nextPage = next ? next->assetIDs : page;

    ProjectV12Record history = companionForNewStep(changed);
    const std::size_t dropped = recordUndoStep(
        history, FastUndoEntry::recorded("「" + group.title + "」の未選択を不採用にして完了", std::move(before),
                                         std::move(after), view_.selectedGroupID, nextGroup, page, nextPage));
    changed.settings.lastGroupID = nextGroup;
    changed.settings.visibleAssetIDs = nextPage;
    if (!commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt)) return;

    showCommittedPage(nextGroup, nextPage);
    // Set after the page change and before the routing, which may clear the flag again when
    // comparisons are still pending.
    setComparisonFinished(!next);
    if (!next) {
        comparison_.routeAfterSelectionSessionCompletion();
    } else if (pageFinish) {
        setActivity("表示中の" + std::to_string(targets.size()) +
                    "ショットだけを不採用にしました。残りの写真を確認してください。Ctrl+Zで戻せます");
    } else {
        setActivity("残り" + std::to_string(targets.size()) +
                    "ショットを不採用にして、次の未完了候補へ進みました。Ctrl+Zで戻せます");
    }
    // Last, so that the note is added to whichever message the branches above have left.
    noteTrimmedHistory(dropped);
}

}  // namespace selvarin
