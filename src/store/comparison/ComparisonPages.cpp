#include "store/comparison/ComparisonWorkflow.h"

#include "platform/MainQueue.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/LoupeDisplay.h"
#include "store/facemode/FaceMode.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <set>

namespace selvarin {

namespace {

constexpr const char* kViewPositionNotSaved = "再開位置を保存できません。元の表示を維持しています";
constexpr const char* kEndOfPagesPrefix = "表示の終端です。未判定・保留 ";
constexpr const char* kEndOfPagesSuffix = "ショット";
constexpr const char* kSingleShotsWaiting = "未確認の単独ショットがあります。次の確認ページを開いてください";
constexpr const char* kSelectionComplete = "写真の選別がすべて完了しました";

bool sameMembers(const std::vector<platform::Uuid>& a, const std::set<platform::Uuid>& b) {
    return std::set<platform::Uuid>(a.begin(), a.end()) == b;
}

}  // namespace

ComparisonWorkflow::ComparisonWorkflow(StoreCore& core, ComparisonPaging& paging, ReviewNavigation& navigation, LoupeDisplay& loupe,
                                       StagedDecisions& staged, InspectionReview& inspection, FaceMode& faceMode)
    : core_(core),
      paging_(paging),
      navigation_(navigation),
      loupeDisplay_(loupe),
      staged_(staged),
      inspection_(inspection),
      faceMode_(faceMode) {}

bool ComparisonWorkflow::supportsExtendedComparison() const {
    const FocusWorkflowRecord current = core_.workflow();
    return !current.singletonReview && current.destination == LoupeDestination::secondaryDisplay &&
           core_.links().loupeScreen().loupeDisplayHasOutput();
}

std::vector<std::int64_t> ComparisonWorkflow::comparisonCountChoices() const {
    std::vector<std::int64_t> choices;
    const std::int64_t maximum = paging_.comparisonMaximum();
    for (std::int64_t n = 1; n <= maximum; ++n) choices.push_back(n);
    choices.push_back(0);
    return choices;
}

std::vector<WorkflowQueue::Page> ComparisonWorkflow::comparisonGroupPages() {
    if (!core_.project() || !core_.view().selectedGroupID) return {};
    const WorkflowQueue::AssetIndex& index = *core_.assetIndex();
    std::vector<GroupRecord> groups;
    for (const auto& group : core_.project()->groups) {
        if (group.id != *core_.view().selectedGroupID) continue;
        const auto members = index.members(group);
        const bool oneShot = !members.empty() && std::all_of(members.begin(), members.end(), [&](const AssetRecord* a) {
            return a->shotID == members.front()->shotID;
        });
        if (!oneShot) groups.push_back(group);
    }
    return WorkflowQueue::pages(index, groups, paging_.comparisonPageSize(), core_.view().viewReferenceAssetID);
}

std::optional<WorkflowQueue::Page> ComparisonWorkflow::adjacentPage(std::int64_t offset) {
    const std::vector<WorkflowQueue::Page>& pages = paging_.comparisonPages();
    if (pages.empty()) return std::nullopt;
    const std::set<platform::Uuid> shown(core_.view().selectedAssetIDs.begin(), core_.view().selectedAssetIDs.end());
    std::optional<std::size_t> current;
    std::optional<std::size_t> firstOfGroup;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].groupID != core_.view().selectedGroupID) continue;
        if (!firstOfGroup) firstOfGroup = i;
        if (pages[i].assetIDs.size() >= shown.size() && sameMembers(pages[i].assetIDs, shown)) {
            current = i;
            break;
        }
    }
    if (!current) current = firstOfGroup;
    if (!current) return offset > 0 ? std::optional<WorkflowQueue::Page>(pages.front()) : std::nullopt;
    const std::int64_t target = static_cast<std::int64_t>(*current) + offset;
    if (target < 0 || target >= static_cast<std::int64_t>(pages.size())) return std::nullopt;
    return pages[static_cast<std::size_t>(target)];
}

void ComparisonWorkflow::moveComparisonPage(std::int64_t offset) {
    if (const auto page = adjacentPage(offset)) {
        showComparisonPage(*page);
        return;
    }
    core_.setActivity(kEndOfPagesPrefix + std::to_string(navigation_.reviewCounts().pending) + kEndOfPagesSuffix);
}

void ComparisonWorkflow::showComparisonPageNumber(std::int64_t number) {
    if (core_.workflowInForce().singletonReview || core_.isFileOperationRunning()
        || navigation_.state().showingFinishCheck) return;
    const std::vector<WorkflowQueue::Page> pages = comparisonGroupPages();
    if (number < 1 || number > static_cast<std::int64_t>(pages.size())) return;
    showComparisonPage(pages[static_cast<std::size_t>(number - 1)]);
}

bool ComparisonWorkflow::showComparisonPage(const WorkflowQueue::Page& page) {
    core_.environment().mainQueue->assertMainThread("ComparisonWorkflow::showComparisonPage");
    if (core_.hasExplicitDecisions()) {
        staged_.refuseForStagedDecisions();
        return false;
    }
    if (!core_.project() || std::none_of(core_.project()->groups.begin(), core_.project()->groups.end(),
                                  [&](const GroupRecord& g) { return g.id == page.groupID; }))
        return false;

    // Everything the decision-mode handover and the page change may alter before the save.
    const auto groupBefore = core_.view().selectedGroupID;
    const auto shownBefore = core_.view().selectedAssetIDs;
    const StagedDecisions::Handover modeBefore = staged_.handover();
    const auto localWorkflowBefore = core_.open().localWorkflow;

    const bool leftInspection = core_.workflowInForce().singletonReview;
    if (leftInspection) {
        FocusWorkflowRecord comparison = core_.workflow();
        comparison.singletonReview = false;
        comparison.positions = core_.inspectionCoordinator().positions;
        core_.setLocalWorkflow(std::move(comparison));
    }
    staged_.prepareDecisionModeForGroup(page.groupID);
    core_.setSelectedGroupID(page.groupID);
    core_.setSelectedAssetIDs(page.assetIDs);

    if (!core_.persistLocalViewResume()) {
        core_.setSelectedGroupID(groupBefore);
        core_.setSelectedAssetIDs(shownBefore);
        staged_.putBack(modeBefore);
        core_.setLocalWorkflow(localWorkflowBefore);
        core_.setActivity(kViewPositionNotSaved);
        return false;
    }
    core_.presentationChanged(false);
    navigation_.setSidebarSelectedGroupIDs({page.groupID});
    if (leftInspection) inspection_.clearInspectionSelection();
    navigation_.setComparisonFinished(false);
    loupeDisplay_.resetLiveHover();
    if (core_.view().viewFaceMode) faceMode_.detectVisibleFaces(false);
    return true;
}

std::optional<ComparisonPageStatus> ComparisonWorkflow::comparisonPageStatus() {
    const GroupRecord* group = core_.selectedGroup();
    if (!core_.project() || !group) return std::nullopt;
    const std::vector<WorkflowQueue::Page> pages = comparisonGroupPages();
    if (pages.empty()) return std::nullopt;
    const std::set<platform::Uuid> shown(core_.view().selectedAssetIDs.begin(), core_.view().selectedAssetIDs.end());
    std::size_t index = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (sameMembers(pages[i].assetIDs, shown)) {
            index = i;
            break;
        }
    }
    std::set<platform::Uuid> seen;
    for (std::size_t i = 0; i <= index; ++i) seen.insert(pages[i].assetIDs.begin(), pages[i].assetIDs.end());
    ComparisonPageStatus status;
    status.current = static_cast<std::int64_t>(index) + 1;
    status.total = static_cast<std::int64_t>(pages.size());
    status.shown = static_cast<std::int64_t>(pages[index].assetIDs.size());
    status.all = static_cast<std::int64_t>(core_.assetIndex()->representatives(*group).size());
    status.unseen = std::max<std::int64_t>(0, status.all - static_cast<std::int64_t>(seen.size()));
    return status;
}

CompletionNextAction ComparisonWorkflow::completionNextAction() {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (catalog && !catalog->pendingComparisonShots.empty())
        return {CompletionNextAction::Kind::pendingComparison,
                static_cast<std::int64_t>(catalog->pendingComparisonShots.size())};
    // The single shots still held or undecided wait for the single-shot inspection.
    const std::int64_t singles = catalog ? catalog->singleCounts.pending : 0;
    if (singles > 0) return {CompletionNextAction::Kind::pendingSingleShots, singles};
    return {CompletionNextAction::Kind::complete, 0};
}

void ComparisonWorkflow::routeAfterSelectionSessionCompletion() {
    const CompletionNextAction next = completionNextAction();
    switch (next.kind) {
        case CompletionNextAction::Kind::pendingComparison:
            if (core_.workflowInForce().singletonReview) {
                inspection_.endInspection();
                if (core_.workflowInForce().singletonReview) return;  // refused; the refusal reports itself
            }
            navigation_.setComparisonFinished(false);
            navigation_.nextPendingGroup();
            return;
        case CompletionNextAction::Kind::pendingSingleShots:
            if (!core_.workflowInForce().singletonReview) {
                inspection_.startSingleShotSession();
            } else {
                core_.setActivity(kSingleShotsWaiting);
            }
            return;
        case CompletionNextAction::Kind::complete:
            setShowingSelectionCompletion(true);
            core_.setActivity(kSelectionComplete);
            return;
    }
}

void ComparisonWorkflow::setShowingSelectionCompletion(bool on) {
    core_.assign(state_.showingSelectionCompletion, on, StoreChange::review);
}

void ComparisonWorkflow::navigateArrow(std::int64_t step) {
    if (core_.links().input().isEditingText() || staged_.busyForDecisions()) return;
    if (core_.view().viewFaceMode) {
        faceMode_.movePerson(step);
        return;
    }
    navigation_.moveGroup(step);
}

}  // namespace selvarin
