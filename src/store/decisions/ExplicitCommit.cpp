// The explicit commit: Enter in explicit mode turns the draft into decisions
// of whole shots as one undoable step and moves to the next page.
#include "store/decisions/ReviewDecisions.h"

#include "platform/MainQueue.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/ReviewChangeForms.h"
#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"
#include "store/navigation/ReviewNavigation.h"

#include <unordered_set>

namespace selvarin {

namespace {

constexpr const char* kDraftNotOnPage = "選択と表示が一致しません。Escで未確定の選択を取り消してください";
constexpr const char* kLastPageUntouched = "最後の表示です。未確認の写真はそのまま残しています";
constexpr const char* kUnknownPhoto = "写真の識別を確認できません。選択を取り消して開き直してください";
constexpr const char* kShotBothWays = "同じショットの採否が重複しています。選択をやり直してください";
constexpr const char* kMovedOn = "次の候補へ。Ctrl+Zでまとめて戻せます";
constexpr const char* kStayedOnLastPage = "最後の表示です。保護された既存判定・未表示写真はそのままです";
constexpr const char* kBackToInstant = " 番号で即決に戻りました";

}  // namespace

// The checks run first and change no decision; a refusal leaves the project and the draft as they
// were. The decisions are then built on local copies, saved in one call, and only a successful
// save lets the draft, the selection and the mode move on.
void ReviewDecisions::commitExplicitDecisions() {
    core_.environment().mainQueue->assertMainThread("ReviewDecisions::commitExplicitDecisions");
    if (!core_.view().viewExplicitBatchMode || staged_.inspectionRunning() || staged_.busyForDecisions() ||
        !core_.project())
        return;
    const GroupRecord* current = core_.selectedGroup();
    if (!current) return;
    const platform::Uuid currentGroup = current->id;
    const std::vector<platform::Uuid> shownIDs = core_.view().selectedAssetIDs;
    const std::unordered_set<platform::Uuid> shown(shownIDs.begin(), shownIDs.end());
    const ExplicitDecisionDraft draft = staged_.explicitDraft();

    // One stray ID refuses the whole draft instead of being dropped from it. The overlap of keeps
    // and rejects is tested in the first loop only, since an ID in both sets is met there already.
    bool onPage = true;
    for (const auto& id : draft.keeps) onPage = onPage && shown.count(id) && !draft.rejects.count(id);
    for (const auto& id : draft.rejects) onPage = onPage && shown.count(id);
    if (!onPage) {
        core_.setActivity(kDraftNotOnPage);
        return;
    }

    // Both values are read while the draft is still staged and the current page still selected;
    // draftCommitted and the new selection further down would change what they are computed from.
    const std::optional<WorkflowQueue::Page> next = comparison_.adjacentPage(1);
    const std::set<platform::Uuid> completion = staged_.explicitCompletionRejectIDs();
    // With nothing staged and no photo to complete, Enter just turns the page: no undo step is
    // recorded and no decision changes. The staging history is dropped so that its drafts cannot
    // come back on another page.
    if (!core_.hasExplicitDecisions() && completion.empty()) {
        staged_.clearExplicitDraftHistory();
        if (!next) {
            core_.setActivity(kLastPageUntouched);
        } else {
            comparison_.showComparisonPage(*next);
        }
        return;
    }

    // Every staged photo must be a photo of the project; the shots each side decides.
    std::unordered_set<platform::Uuid> known, keepShots, rejectShots;
    // Photo IDs are turned into shot IDs here. Staging one file of a two-file shot puts that shot
    // in the set, and both files are then decided below, shown or not.
    for (const auto& asset : core_.project()->assets) {
        known.insert(asset.id);
        if (draft.keeps.count(asset.id)) keepShots.insert(asset.shotID);
        if (draft.rejects.count(asset.id) || completion.count(asset.id)) rejectShots.insert(asset.shotID);
    }
    // The completion IDs need no such test, because they are taken from the project's own assets.
    for (const auto* side : {&draft.keeps, &draft.rejects})
        for (const auto& id : *side)
            if (!known.count(id)) {
                core_.setActivity(kUnknownPhoto);
                return;
            }
    // The page check compares photos, this one compares shots. File A staged as keep and file B of
    // the same shot as reject pass the first check and are stopped here.
    for (const auto& shot : keepShots)
        if (rejectShots.count(shot)) {
            core_.setActivity(kShotBothWays);
            return;
        }

    ProjectRecord changed = core_.editableProject();
    std::vector<ReviewChange> before, after;
    for (auto& asset : changed.assets) {
        const bool keep = keepShots.count(asset.shotID) > 0;
        if (!keep && !rejectShots.count(asset.shotID)) continue;
        // The earlier state has to be captured before decideByHand overwrites the asset; the two
        // lists stay parallel, one entry for each changed file.
        before.push_back(review_change::exact(asset));
        review_change::decideByHand(asset, keep ? ReviewState::keep : ReviewState::reject);
        after.push_back(review_change::exact(asset));
    }

    // Without a next page the target is the page already shown, so the step starts and ends in the
    // same place.
    const platform::Uuid targetGroup = next ? next->groupID : currentGroup;
    const std::vector<platform::Uuid> targetPhotos = next ? next->assetIDs : shownIDs;
    // Instant mode returns only when the commit leaves the group for which explicit mode was
    // switched on automatically. Going from page 1 to page 2 of that group stays explicit; going
    // on to the next group switches back.
    const bool backToInstant = staged_.state().preferInstantDecisions &&
                               core_.view().viewInstantReturnGroupID == currentGroup && targetGroup != currentGroup;
    const std::optional<platform::Uuid> returnGroupAfter =
        targetGroup == currentGroup ? core_.view().viewInstantReturnGroupID : std::nullopt;

    // The numbers count shots, not files: keeping one shot of two files while three other shots
    // are rejected reads 採用1・不採用3.
    const std::string counts = "採用" + std::to_string(keepShots.size()) + "・不採用" + std::to_string(rejectShots.size());
    FastUndoEntry entry = FastUndoEntry::recorded(counts + "ショットを確定", std::move(before), std::move(after),
                                                  currentGroup, targetGroup, shownIDs, targetPhotos);
    // The entry holds mode, return group and draft for both sides of the step, so undo has the
    // staged choices to bring back along with the saved decisions.
    entry.explicitBatchMode = true;
    entry.beforeExplicitDecisionMode = true;
    entry.afterExplicitDecisionMode = !backToInstant;
    entry.beforeInstantReturnGroupID = core_.view().viewInstantReturnGroupID;
    entry.afterInstantReturnGroupID = returnGroupAfter;
    entry.beforePendingRejectIDs = std::vector<platform::Uuid>(draft.rejects.begin(), draft.rejects.end());
    entry.afterPendingRejectIDs = std::vector<platform::Uuid>{};
    entry.beforePendingKeepIDs = std::vector<platform::Uuid>(draft.keeps.begin(), draft.keeps.end());
    entry.afterPendingKeepIDs = std::vector<platform::Uuid>{};
    entry.beforePendingRejectAll = false;
    entry.afterPendingRejectAll = false;

    ProjectV12Record history = core_.companionForNewStep(changed);
    // The step goes into the local history before the save, so decisions and undo step are handed
    // over together and neither can be stored without the other being passed.
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
    history.pendingKeepIDs = std::vector<platform::Uuid>{};
    history.pendingRejectAll = false;
    changed.settings.lastGroupID = targetGroup;
    changed.settings.visibleAssetIDs = targetPhotos;
    // On failure the view, the draft and its staging history have not been touched yet, so the
    // same choices are still staged for another Enter.
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt)) return;

    // This overwrites the return group in the view, which is why backToInstant and
    // returnGroupAfter were worked out beforehand.
    staged_.draftCommitted(!backToInstant, returnGroupAfter);
    core_.setSelectedGroupID(targetGroup);
    core_.setSelectedAssetIDs(targetPhotos);
    navigation_.setSidebarSelectedGroupIDs({targetGroup});
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
    core_.setActivity(counts + "ショットを保存。" + (next ? kMovedOn : kStayedOnLastPage) + (backToInstant ? kBackToInstant : ""));
    core_.noteTrimmedHistory(dropped);
}

}  // namespace selvarin
