/*
 * Turns a number key or a reject-all request into decisions on whole shots. numberedChoice and
 * rejectAllChoice pick the path by decision mode: the staging ones go to the staged decisions,
 * while fastChoose and fastRejectAll decide at once. Both fast paths check the guards and the
 * page, edit a copy of the project and collect the before and after form of each photo they touch.
 * commitPageDecision then finds the next page, records the undo step and commits, and the screen
 * moves only once the commit has succeeded.
 */
#include "store/decisions/ReviewDecisions.h"

#include "store/core/ReviewChangeForms.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/decisions/StagedDecisions.h"
#include "store/facemode/FaceMode.h"
#include "store/images/ImageWork.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

namespace {

constexpr const char* kChooseInABMode = "A/B比較を解除して、全候補を並べてから高速選択してください。";
constexpr const char* kRejectAllInABMode = "A/B比較を解除してから、表示中の写真を不採用にできます";

}  // namespace

// The text-field test comes first, so digits typed into a field decide nothing. An `index` of -1
// goes to the reject-all path before the mode is looked at; other values are slots counted from 0.
void ReviewDecisions::numberedChoice(std::int64_t index) {
    if (core_.links().input().isEditingText()) return;
    if (index == -1) {
        rejectAllChoice();
    } else if (core_.view().viewBatchMode) {
        staged_.togglePendingKeep(index);
    } else {
        fastChoose(index);
    }
}

// The order of the tests matters: explicit mode wins over the single-shot inspection, which
// ignores the request, and only then does batch mode reserve a rejection. With none of these in
// force the page is rejected and committed at once.
void ReviewDecisions::rejectAllChoice() {
    if (core_.view().viewExplicitBatchMode) {
        staged_.stageAllExplicit(ReviewState::reject);
    } else if (core_.workflowInForce().singletonReview) {
        return;
    } else if (core_.view().viewBatchMode) {
        staged_.reserveBatchRejectAll();
    } else {
        fastRejectAll();
    }
}

void ReviewDecisions::fastChoose(std::int64_t index) {
    if (!navigation_.passesActionGuards(ActionGuards::fastChoice())) return;
    if (core_.view().viewABMode) {
        core_.setErrorMessage(kChooseInABMode);
        return;
    }
    // Group and page are held as copies, so they go on describing the page being decided while the
    // project copy is edited and committed.
    const GroupRecord group = *core_.selectedGroup();
    const std::vector<platform::Uuid> page = core_.view().selectedAssetIDs;
    // This also covers an empty page, where no index is in range.
    if (index < 0 || index >= static_cast<std::int64_t>(page.size())) return;
    const std::vector<platform::Uuid> representatives = navigation_.representativeAssetIDs(group);
    const std::unordered_set<platform::Uuid> plain(representatives.begin(), representatives.end());
    // A page with even one photo that is not a representative of the group is left undecided,
    // without a message.
    if (!std::all_of(page.begin(), page.end(), [&](const platform::Uuid& id) { return plain.count(id); })) return;

    const std::unordered_set<platform::Uuid> onPage(page.begin(), page.end());
    const std::unordered_set<platform::Uuid> members(group.assetIDs.begin(), group.assetIDs.end());
    // Slots name photos but decisions fall on shots, so the page is translated into shot IDs
    // first. With photos A, B and C on the page, index 1 makes B's shot the chosen one and puts
    // all three shots into `shownShots`.
    std::optional<platform::Uuid> chosenShot;
    std::unordered_set<platform::Uuid> shownShots;
    for (const auto& asset : core_.project()->assets) {
        if (!onPage.count(asset.id)) continue;
        shownShots.insert(asset.shotID);
        if (!chosenShot && asset.id == page[static_cast<std::size_t>(index)]) chosenShot = asset.shotID;
    }
    // The chosen photo has no record in the project, so there is no shot to keep.
    if (!chosenShot) return;

    ProjectRecord changed = core_.editableProject();
    std::vector<ReviewChange> before, after;
    for (auto& asset : changed.assets) {
        // Matching by shot rather than by photo gives a RAW and its JPEG the same decision even
        // when only one of them is on the page. Shots of the group that are not on the page stay
        // as they are.
        if (!members.count(asset.id) || !shownShots.count(asset.shotID)) continue;
        // The before form has to be taken ahead of decideByHand, or undo would have nothing to go
        // back to.
        before.push_back(review_change::plain(asset));
        review_change::decideByHand(asset, asset.shotID == *chosenShot ? ReviewState::keep : ReviewState::reject);
        after.push_back(review_change::plain(asset));
    }
    // Index 0 reads as photo 1, matching the key that was pressed.
    const std::string number = std::to_string(index + 1);
    if (!commitPageDecision(std::move(changed), group, page, "ページ選択「写真" + number + "を採用」", std::move(before),
                            std::move(after), false, "写真" + number + "を採用して次のページへ。Ctrl+Zで判定とページを戻せます",
                            "写真" + number + "を採用してセッション完了。Ctrl+Zで判定とページを戻せます"))
        return;
    // By now the next page is on screen, so detection and prefetch work for that page; a refused
    // commit returns before them.
    if (core_.view().viewFaceMode) faceMode_.detectVisibleFaces(false);
    images_.prefetchWorkflowPage();
}

void ReviewDecisions::fastRejectAll() {
    if (!navigation_.passesActionGuards(ActionGuards::fastChoice())) return;
    if (core_.view().viewABMode) {
        core_.setActivity(kRejectAllInABMode);
        return;
    }
    const GroupRecord group = *core_.selectedGroup();
    const std::vector<platform::Uuid> page = core_.view().selectedAssetIDs;
    // all_of holds for an empty range, so without this test an empty page would go on to record a
    // step that changes nothing.
    if (page.empty()) return;
    const std::vector<platform::Uuid> representatives = navigation_.representativeAssetIDs(group);
    const std::unordered_set<platform::Uuid> plain(representatives.begin(), representatives.end());
    if (!std::all_of(page.begin(), page.end(), [&](const platform::Uuid& id) { return plain.count(id); })) return;

    const std::unordered_set<platform::Uuid> onPage(page.begin(), page.end());
    const std::unordered_set<platform::Uuid> members(group.assetIDs.begin(), group.assetIDs.end());
    std::unordered_set<platform::Uuid> shownShots;
    for (const auto& asset : core_.project()->assets)
        if (onPage.count(asset.id)) shownShots.insert(asset.shotID);

    ProjectRecord changed = core_.editableProject();
    std::vector<ReviewChange> before, after;
    for (auto& asset : changed.assets) {
        // The same reach as in fastChoose: every photo in the group whose shot is on the page, and
        // no other.
        if (!members.count(asset.id) || !shownShots.count(asset.shotID)) continue;
        before.push_back(review_change::exact(asset));
        review_change::decideByHand(asset, ReviewState::reject);
        after.push_back(review_change::exact(asset));
    }
    const std::string shown = "表示中の" + std::to_string(page.size()) + "ショット";
    // `true` clears the reject-all reservation in the same commit, since the rejection has now
    // been carried out.
    if (!commitPageDecision(std::move(changed), group, page, shown + "を不採用", std::move(before), std::move(after),
                            true, shown + "を不採用として保存。次の表示へ。未表示写真は変更していません",
                            shown + "を不採用として保存。最後の表示です。Ctrl+Zで戻せます"))
        return;
    images_.prefetchWorkflowPage();
}

bool ReviewDecisions::commitPageDecision(ProjectRecord changed, const GroupRecord& group,
                                  const std::vector<platform::Uuid>& page, const std::string& label,
                                  std::vector<ReviewChange> before, std::vector<ReviewChange> after,
                                  bool clearPendingRejectAll, const std::string& movedOnText,
                                  const std::string& finishedText) {
    // The search runs on `changed`, which already holds the new decisions, so the page just
    // decided counts with its new states. The incomplete pages are tried first and the actionable
    // comparisons second; if both find nothing, the group and page stay as they are and
    // `finishedText` is shown.
    std::optional<WorkflowQueue::Page> next = comparison_.nextIncompleteComparisonPage(changed, page);
    if (!next) next = comparison_.nextActionableComparison(changed, group.id);
    const platform::Uuid nextGroup = next ? next->groupID : group.id;
    const std::vector<platform::Uuid> nextPage = next ? next->assetIDs : page;

    ProjectV12Record history = core_.companionForNewStep(changed);
    if (clearPendingRejectAll) history.pendingRejectAll = false;
    // The step goes into `history` before that record is moved into the commit, so decisions and
    // undo entry are saved together. It keeps both the old and the new page, which lets undo bring
    // the screen back as well.
    const std::size_t dropped = core_.recordUndoStep(
        history, FastUndoEntry::recorded(label, std::move(before), std::move(after), core_.view().selectedGroupID,
                                         nextGroup,
                                         page, nextPage));
    changed.settings.lastGroupID = nextGroup;
    changed.settings.visibleAssetIDs = nextPage;
    // Everything that touches the screen or the status line waits for this result. `nextGroup` and
    // `nextPage` are separate copies, as `changed` is moved from here.
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt,
                                           std::nullopt)) return false;

    core_.showCommittedPage(nextGroup, nextPage);
    navigation_.setComparisonFinished(!next);
    core_.setActivity(next ? movedOnText : finishedText);
    core_.noteTrimmedHistory(dropped);
    return true;
}

}  // namespace selvarin
