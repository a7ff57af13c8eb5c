/*
 * Turns the staged keeps and rejects of the shown page into saved reviews and moves to the next
 * page in one undoable step. Checks run first and leave the draft as it is when they fail; then
 * the reviews, the undo entry and the target page are prepared on copies and committed together.
 * Only after that commit succeeds is the view changed and its resume state persisted. Photos are
 * staged one by one, but decisions are applied to whole shots.
 */
#include "store/AppStore.h"

#include "store/ReviewChangeForms.h"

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

void AppStore::commitExplicitDecisions() {
    environment_.mainQueue->assertMainThread("AppStore::commitExplicitDecisions");
    if (!view_.viewExplicitBatchMode || inspectionRunning() || busyForDecisions() || !project_) return;
    const GroupRecord* current = selectedGroup();
    if (!current) return;
    const platform::Uuid currentGroup = current->id;
    // A copy, because the undo entry needs the page as it was before the selection is overwritten
    // below.
    const std::vector<platform::Uuid> shownIDs = view_.selectedAssetIDs;
    const std::unordered_set<platform::Uuid> shown(shownIDs.begin(), shownIDs.end());
    const ExplicitDecisionDraft draft = explicitDraft();

    bool onPage = true;
    // A draft fits the page only if each staged photo is shown and none is both kept and rejected.
    for (const auto& id : draft.keeps) onPage = onPage && shown.count(id) && !draft.rejects.count(id);
    for (const auto& id : draft.rejects) onPage = onPage && shown.count(id);
    if (!onPage) {
        setActivity(kDraftNotOnPage);
        return;
    }

    const std::optional<WorkflowQueue::Page> next = adjacentPage(1);
    const std::set<platform::Uuid> completion = explicitCompletionRejectIDs();
    // With nothing to decide, this only turns the page: no project change and no undo step. On the
    // last page it just reports that.
    if (!hasExplicitDecisions() && completion.empty()) {
        clearExplicitDraftHistory();
        if (!next) {
            setActivity(kLastPageUntouched);
        } else {
            showComparisonPage(*next);
        }
        return;
    }

    // Every staged photo must be a photo of the project; the shots each side decides.
    std::unordered_set<platform::Uuid> known, keepShots, rejectShots;
    for (const auto& asset : project_->assets) {
        known.insert(asset.id);
        if (draft.keeps.count(asset.id)) keepShots.insert(asset.shotID);
        // The completion set holds photos that were not staged but are to be rejected along with
        // the page.
        if (draft.rejects.count(asset.id) || completion.count(asset.id)) rejectShots.insert(asset.shotID);
    }
    for (const auto* side : {&draft.keeps, &draft.rejects})
        for (const auto& id : *side)
            if (!known.count(id)) {
                setActivity(kUnknownPhoto);
                return;
            }
    // Two photos of one shot can land on opposite sides, such as one staged as keep and the other
    // in the completion set. A shot takes a single decision, so the commit stops here.
    for (const auto& shot : keepShots)
        if (rejectShots.count(shot)) {
            setActivity(kShotBothWays);
            return;
        }

    ProjectRecord changed = editableProject();
    std::vector<ReviewChange> before, after;
    // Goes through all photos of the project, so those of a decided shot are changed even if they
    // are not shown.
    for (auto& asset : changed.assets) {
        const bool keep = keepShots.count(asset.shotID) > 0;
        if (!keep && !rejectShots.count(asset.shotID)) continue;
        // The earlier state must be captured before decideByHand overwrites it, or undo would have
        // nothing to return to.
        before.push_back(review_change::exact(asset));
        review_change::decideByHand(asset, keep ? ReviewState::keep : ReviewState::reject);
        after.push_back(review_change::exact(asset));
    }

    const platform::Uuid targetGroup = next ? next->groupID : currentGroup;
    const std::vector<platform::Uuid> targetPhotos = next ? next->assetIDs : shownIDs;
    // Instant mode comes back only when it is preferred, this group was the one marked for it, and
    // the next page lies in another group. Further pages of the same group stay in explicit mode.
    const bool backToInstant = workflowState_.preferInstantDecisions &&
                               view_.viewInstantReturnGroupID == currentGroup && targetGroup != currentGroup;
    const std::optional<platform::Uuid> returnGroupAfter =
        targetGroup == currentGroup ? view_.viewInstantReturnGroupID : std::nullopt;

    // These are numbers of shots, so two kept photos of one shot count as 1.
    const std::string counts = "採用" + std::to_string(keepShots.size()) + "・不採用" + std::to_string(rejectShots.size());
    FastUndoEntry entry = FastUndoEntry::recorded(counts + "ショットを確定", std::move(before), std::move(after),
                                                  currentGroup, targetGroup, shownIDs, targetPhotos);
    entry.explicitBatchMode = true;
    entry.beforeExplicitDecisionMode = true;
    entry.afterExplicitDecisionMode = !backToInstant;
    entry.beforeInstantReturnGroupID = view_.viewInstantReturnGroupID;
    entry.afterInstantReturnGroupID = returnGroupAfter;
    // The draft is recorded on the before side and left empty on the after side, because this
    // commit uses it up.
    entry.beforePendingRejectIDs = std::vector<platform::Uuid>(draft.rejects.begin(), draft.rejects.end());
    entry.afterPendingRejectIDs = std::vector<platform::Uuid>{};
    entry.beforePendingKeepIDs = std::vector<platform::Uuid>(draft.keeps.begin(), draft.keeps.end());
    entry.afterPendingKeepIDs = std::vector<platform::Uuid>{};
    entry.beforePendingRejectAll = false;
    entry.afterPendingRejectAll = false;

    ProjectV12Record history = companionForNewStep(changed);
    const std::size_t dropped = recordUndoStep(history, std::move(entry));
    history.pendingKeepIDs = std::vector<platform::Uuid>{};
    history.pendingRejectAll = false;
    // The target page is stored in the same commit as the reviews, so the project cannot hold one
    // without the other.
    changed.settings.lastGroupID = targetGroup;
    changed.settings.visibleAssetIDs = targetPhotos;
    // On failure the view has not been touched yet, so the draft and page are still there for
    // another try.
    if (!commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt)) return;

    setExplicitDraft({});
    clearExplicitDraftHistory();
    setViewExplicitBatchMode(!backToInstant);
    setViewBatchMode(!backToInstant);
    setViewInstantReturnGroupID(returnGroupAfter);
    setSelectedGroupID(targetGroup);
    setSelectedAssetIDs(targetPhotos);
    setSidebarSelectedGroupIDs({targetGroup});
    persistLocalViewResume();
    presentationChanged(false);
    setActivity(counts + "ショットを保存。" + (next ? kMovedOn : kStayedOnLastPage) + (backToInstant ? kBackToInstant : ""));
    noteTrimmedHistory(dropped);
}

}  // namespace selvarin
