/*
 * Moves between pages of photos to compare and decides where to go when a selection is finished. A
 * page is found by matching the photos on screen against the page lists, and showComparisonPage
 * then changes group, photos and decision mode together, rolling them back if the view position
 * cannot be saved. The status and completion methods read the same pages and the review catalog to
 * report progress and choose the next step.
 */
#include "store/AppStore.h"

#include <algorithm>
#include <set>

namespace selvarin {

namespace {

constexpr const char* kViewPositionNotSaved = "再開位置を保存できません。元の表示を維持しています";
constexpr const char* kEndOfPagesPrefix = "表示の終端です。未判定・保留 ";
constexpr const char* kEndOfPagesSuffix = "ショット";
constexpr const char* kSingleShotsWaiting = "未確認の単独ショットがあります。次の確認ページを開いてください";
constexpr const char* kSelectionComplete = "写真の選別がすべて完了しました";

// Order and repeats do not matter: both sides are compared as sets.
bool sameMembers(const std::vector<platform::Uuid>& a, const std::set<platform::Uuid>& b) {
    return std::set<platform::Uuid>(a.begin(), a.end()) == b;
}

}  // namespace

bool AppStore::supportsExtendedComparison() const {
    const FocusWorkflowRecord current = workflow();
    return !current.singletonReview && current.destination == LoupeDestination::secondaryDisplay &&
           loupe_.loupeDisplayHasOutput();
}

// The choices run from 1 up to the maximum, with 0 put last: a maximum of 4 gives 1, 2, 3, 4, 0.
std::vector<std::int64_t> AppStore::comparisonCountChoices() const {
    std::vector<std::int64_t> choices;
    const std::int64_t maximum = comparisonMaximum();
    for (std::int64_t n = 1; n <= maximum; ++n) choices.push_back(n);
    choices.push_back(0);
    return choices;
}

std::vector<WorkflowQueue::Page> AppStore::comparisonGroupPages() {
    if (!project_ || !view_.selectedGroupID) return {};
    const WorkflowQueue::AssetIndex index(*project_);
    std::vector<GroupRecord> groups;
    for (const auto& group : project_->groups) {
        if (group.id != *view_.selectedGroupID) continue;
        const auto members = index.members(group);
        // A group whose photos all belong to one shot has nothing to compare, so it gets no pages.
        // The empty test comes first because front() needs a member.
        const bool oneShot = !members.empty() && std::all_of(members.begin(), members.end(), [&](const AssetRecord* a) {
            return a->shotID == members.front()->shotID;
        });
        if (!oneShot) groups.push_back(group);
    }
    return WorkflowQueue::pages(*project_, groups, comparisonPageSize(), view_.viewReferenceAssetID);
}

// The current page is the one in the selected group that holds exactly the photos shown. If the
// shown photos match none, counting starts from the group's first page.
std::optional<WorkflowQueue::Page> AppStore::adjacentPage(std::int64_t offset) {
    const std::vector<WorkflowQueue::Page>& pages = comparisonPages();
    if (pages.empty()) return std::nullopt;
    const std::set<platform::Uuid> shown(view_.selectedAssetIDs.begin(), view_.selectedAssetIDs.end());
    std::optional<std::size_t> current;
    std::optional<std::size_t> firstOfGroup;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].groupID != view_.selectedGroupID) continue;
        if (!firstOfGroup) firstOfGroup = i;
        // The size test is a cheap filter that spares building a set for pages too small to match.
        if (pages[i].assetIDs.size() >= shown.size() && sameMembers(pages[i].assetIDs, shown)) {
            current = i;
            break;
        }
    }
    if (!current) current = firstOfGroup;
    // The selected group has no page in the list at all: going forward enters at the very first
    // page, and going back finds nothing.
    if (!current) return offset > 0 ? std::optional<WorkflowQueue::Page>(pages.front()) : std::nullopt;
    // The sum is done in signed numbers so that one step back from page 0 gives -1 and is refused,
    // not a huge index.
    const std::int64_t target = static_cast<std::int64_t>(*current) + offset;
    if (target < 0 || target >= static_cast<std::int64_t>(pages.size())) return std::nullopt;
    return pages[static_cast<std::size_t>(target)];
}

void AppStore::moveComparisonPage(std::int64_t offset) {
    if (const auto page = adjacentPage(offset)) {
        showComparisonPage(*page);
        return;
    }
    setActivity(kEndOfPagesPrefix + std::to_string(reviewCounts().pending) + kEndOfPagesSuffix);
}

void AppStore::showComparisonPageNumber(std::int64_t number) {
    if (workflow().singletonReview || isFileOperationRunning_ || review_.showingFinishCheck) return;
    // Numbers count from 1 within the selected group, whereas moveComparisonPage walks the wider
    // list and can cross into another group.
    const std::vector<WorkflowQueue::Page> pages = comparisonGroupPages();
    if (number < 1 || number > static_cast<std::int64_t>(pages.size())) return;
    showComparisonPage(pages[static_cast<std::size_t>(number - 1)]);
}

bool AppStore::showComparisonPage(const WorkflowQueue::Page& page) {
    environment_.mainQueue->assertMainThread("AppStore::showComparisonPage");
    // Staged decisions belong to the page on screen, so the move is refused before anything is
    // touched.
    if (hasExplicitDecisions()) {
        refuseForStagedDecisions();
        return false;
    }
    if (!project_ || std::none_of(project_->groups.begin(), project_->groups.end(),
                                  [&](const GroupRecord& g) { return g.id == page.groupID; }))
        return false;

    // Everything the decision-mode handover and the page change may alter before the save.
    const auto groupBefore = view_.selectedGroupID;
    const auto shownBefore = view_.selectedAssetIDs;
    const bool explicitBefore = view_.viewExplicitBatchMode;
    const bool batchBefore = view_.viewBatchMode;
    const bool rejectAllBefore = view_.viewPendingRejectAll;
    const auto instantReturnBefore = view_.viewInstantReturnGroupID;
    // The draft undo and redo lists are kept too, because the handover to another group may alter
    // them and a failed save must bring them back.
    const auto draftUndoBefore = workflowState_.explicitDraftUndo;
    const auto draftRedoBefore = workflowState_.explicitDraftRedo;
    const auto localWorkflowBefore = open_.localWorkflow;

    // Remembered now because the block below clears the flag, and the inspection selection is
    // dropped only after the save has succeeded.
    const bool leftInspection = workflow().singletonReview;
    if (leftInspection) {
        FocusWorkflowRecord comparison = workflow();
        comparison.singletonReview = false;
        // Loupe positions live in the coordinator during inspection, so they are copied into the
        // workflow as inspection is left.
        comparison.positions = inspectionCoordinator_.positions;
        setLocalWorkflow(std::move(comparison));
    }
    // This must follow the copies above, or a rollback would restore the state as already changed.
    prepareDecisionModeForGroup(page.groupID);
    setSelectedGroupID(page.groupID);
    setSelectedAssetIDs(page.assetIDs);

    // The save reads the new state, so the change is made first and taken back field by field on
    // failure. A field newly altered above needs its own copy and its own line here.
    if (!persistLocalViewResume()) {
        setSelectedGroupID(groupBefore);
        setSelectedAssetIDs(shownBefore);
        setViewExplicitBatchMode(explicitBefore);
        setViewBatchMode(batchBefore);
        setViewPendingRejectAll(rejectAllBefore);
        setViewInstantReturnGroupID(instantReturnBefore);
        workflowState_.explicitDraftUndo = draftUndoBefore;
        workflowState_.explicitDraftRedo = draftRedoBefore;
        setLocalWorkflow(localWorkflowBefore);
        setActivity(kViewPositionNotSaved);
        return false;
    }
    presentationChanged(false);
    setSidebarSelectedGroupIDs({page.groupID});
    if (leftInspection) inspection_.clearInspectionSelection();
    setComparisonFinished(false);
    resetLiveHover();
    if (view_.viewFaceMode) comparison_.detectVisibleFaces(false);
    return true;
}

std::optional<ComparisonPageStatus> AppStore::comparisonPageStatus() {
    const GroupRecord* group = selectedGroup();
    if (!project_ || !group) return std::nullopt;
    const std::vector<WorkflowQueue::Page> pages = comparisonGroupPages();
    if (pages.empty()) return std::nullopt;
    const std::set<platform::Uuid> shown(view_.selectedAssetIDs.begin(), view_.selectedAssetIDs.end());
    // Stays at the first page when the photos shown match no page.
    std::size_t index = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (sameMembers(pages[i].assetIDs, shown)) {
            index = i;
            break;
        }
    }
    // A set counts a photo repeated across pages once. If page 1 holds R, a, b and page 2 holds R,
    // c, d, five photos are seen on page 2, and with 8 representatives 3 are unseen.
    std::set<platform::Uuid> seen;
    for (std::size_t i = 0; i <= index; ++i) seen.insert(pages[i].assetIDs.begin(), pages[i].assetIDs.end());
    ComparisonPageStatus status;
    status.current = static_cast<std::int64_t>(index) + 1;
    status.total = static_cast<std::int64_t>(pages.size());
    status.shown = static_cast<std::int64_t>(pages[index].assetIDs.size());
    status.all = static_cast<std::int64_t>(WorkflowQueue::AssetIndex(*project_).representatives(*group).size());
    status.unseen = std::max<std::int64_t>(0, status.all - static_cast<std::int64_t>(seen.size()));
    return status;
}

// Open comparisons come before single shots, and completion is reported only when neither is
// counted. Without a catalog both count as none.
CompletionNextAction AppStore::completionNextAction() {
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (catalog && !catalog->pendingComparisonShots.empty())
        return {CompletionNextAction::Kind::pendingComparison,
                static_cast<std::int64_t>(catalog->pendingComparisonShots.size())};
    // The single shots still held or undecided wait for the single-shot inspection.
    const std::int64_t singles = catalog ? catalog->singleCounts.pending : 0;
    if (singles > 0) return {CompletionNextAction::Kind::pendingSingleShots, singles};
    return {CompletionNextAction::Kind::complete, 0};
}

void AppStore::routeAfterSelectionSessionCompletion() {
    const CompletionNextAction next = completionNextAction();
    switch (next.kind) {
        case CompletionNextAction::Kind::pendingComparison:
            // Comparison work cannot be shown during inspection, so inspection has to end first.
            if (workflow().singletonReview) {
                inspection_.endInspection();
                if (workflow().singletonReview) return;  // refused; the refusal reports itself
            }
            setComparisonFinished(false);
            nextPendingGroup();
            return;
        case CompletionNextAction::Kind::pendingSingleShots:
            // A running inspection is not started again; the user is only told that single shots
            // are waiting.
            if (!workflow().singletonReview) {
                inspection_.startSingleShotSession();
            } else {
                setActivity(kSingleShotsWaiting);
            }
            return;
        case CompletionNextAction::Kind::complete:
            setShowingSelectionCompletion(true);
            setActivity(kSelectionComplete);
            return;
    }
}

void AppStore::setShowingSelectionCompletion(bool on) {
    assign(workflowState_.showingSelectionCompletion, on, StoreChange::review);
}

}  // namespace selvarin
