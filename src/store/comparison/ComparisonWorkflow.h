// The comparison workflow: the pages of the current group and the paging
// between them, the way on when a session ends, the explicit (choose, then
// Enter) draft with its own undo and redo, and the batch choices. Refusals
// and results go to `activity`; every change of a decision mode, of the draft
// or of the shown page saves the view position at once, and where a change is
// rolled back on a failed save it says so. Main thread only.
#pragma once

#include "model/ProjectRecord.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"
#include "store/comparison/ComparisonWorkflowState.h"
#include "store/decisions/ExplicitDecisionDraft.h"
#include "store/core/WorkflowQueue.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace selvarin {

class LoupeDisplay;
class ProjectOpening;
class ReviewNavigation;
class StoreCore;

class ComparisonWorkflow {
public:
    // Reads the decision-mode preference from the user defaults.
    ComparisonWorkflow(StoreCore& core, ReviewNavigation& navigation, LoupeDisplay& loupe, ProjectOpening& opening);
    ComparisonWorkflow(const ComparisonWorkflow&) = delete;
    ComparisonWorkflow& operator=(const ComparisonWorkflow&) = delete;

    const ComparisonWorkflowState& state() const noexcept { return state_; }

    // --- Pages -----------------------------------------------------------------------

    // Pages of 9 to 12 photos may be offered (the loupe on a second display with output).
    bool supportsExtendedComparison() const;
    // 1 … comparisonMaximum(), then 0 (automatic).
    std::vector<std::int64_t> comparisonCountChoices() const;
    // The pages of the current group; none for a group of a single shot.
    std::vector<WorkflowQueue::Page> comparisonGroupPages();
    // The page `offset` pages from the shown one among all comparison pages.
    std::optional<WorkflowQueue::Page> adjacentPage(std::int64_t offset);
    // Shows the adjacent page, or says that the end is reached.
    void moveComparisonPage(std::int64_t offset);
    // Shows page `number` (1-based) of the current group.
    void showComparisonPageNumber(std::int64_t number);
    // Makes `page` the one on screen and saves the view position; when that
    // save fails, puts every value back and says so. False when refused.
    bool showComparisonPage(const WorkflowQueue::Page& page);
    std::optional<ComparisonPageStatus> comparisonPageStatus();
    CompletionNextAction completionNextAction();
    // The next pending group, the single-shot inspection or the completion sheet.
    void routeAfterSelectionSessionCompletion();
    void setShowingSelectionCompletion(bool on);
    // The shots on the current group's other pages that are wholly unreviewed.
    std::int64_t unseenOverflowShotCount();
    // The current group's first page in `project`, after the page showing
    // `pageAssetIDs` and wrapping round to it, with a held or unreviewed photo.
    std::optional<WorkflowQueue::Page> nextIncompleteComparisonPage(
        const ProjectRecord& project, const std::vector<platform::Uuid>& pageAssetIDs) const;
    // The first page of the next comparison group of `project` after
    // `groupID`, wrapping round and skipping it, with a held or unreviewed photo.
    std::optional<WorkflowQueue::Page> nextActionableComparison(const ProjectRecord& project,
                                                                const platform::Uuid& groupID) const;

    // --- The explicit draft ---------------------------------------------------------------

    // The draft of explicit (choose-then-Enter) mode.
    ExplicitDecisionDraft explicitDraft() const;
    // Sets the draft and clears the reject-all reservation.
    void setExplicitDraft(ExplicitDecisionDraft draft);
    bool canChangeDecisionMode() const;
    std::optional<ReviewState> pendingExplicitDecision(const platform::Uuid& assetID) const;
    ReviewPresentation reviewPresentation(const platform::Uuid& assetID) const;
    // Before `groupID` becomes current: leaves explicit mode that was switched
    // on automatically for the group being left.
    void prepareDecisionModeForGroup(const platform::Uuid& groupID);
    void changeExplicitDecisionMode(bool explicitMode, bool automatic);
    // Stages keep or reject for a shown photo; the same decision again unstages it.
    void stageExplicitDecision(ReviewState decision, const platform::Uuid& assetID);
    // Stages `decision` for every shown photo, dropping every other staged photo.
    void stageAllExplicit(ReviewState decision);
    void cancelExplicitDecisions();
    // Step the draft; true when the request was taken here.
    bool undoExplicitDraft();
    bool redoExplicitDraft();
    void clearExplicitDraftHistory();
    // The shown photos a commit of the draft turns into rejects besides the staged ones.
    std::set<platform::Uuid> explicitCompletionRejectIDs() const;
    // The user preference, written to "Selvarin.preferInstantDecisions".
    void setPreferInstantDecisions(bool on);
    // Enter in explicit mode: the draft becomes decisions of whole shots as one
    // undoable step and the view moves to the next page. Touches the disk.
    void commitExplicitDecisions();
    // The staged-decision refusal: its text (the unconfirmed-save one while a
    // save is unconfirmed) into `activity`.
    void refuseForStagedDecisions();
    // The single-shot inspection runs, or a file operation or the finish check holds the store.
    bool inspectionRunning() const;
    bool busyForDecisions() const;

    // --- Batch choices -----------------------------------------------------------------

    // Batch mode: chooses or unchooses the shown photo at `index`.
    void togglePendingKeep(std::int64_t index);
    // Batch mode: reserves the rejection of every shown photo (key 0).
    void reserveBatchRejectAll();
    // Enter: in explicit mode commits the draft; in batch mode the chosen shots
    // become keeps (the other shown shots rejects when reject-unchosen is on)
    // as one undoable step and the view moves on. Touches the disk.
    void commitBatch();
    // The pending keeps among the shown photos.
    std::int64_t visiblePendingCount() const;
    // Stores the reject-unchosen option in the companion record. Touches the disk.
    void setRejectUnchosen(bool on);
    // The arrow keys: the next or previous page (the person in face mode).
    void navigateArrow(std::int64_t step);

private:
    StoreCore& core_;
    ReviewNavigation& navigation_;
    LoupeDisplay& loupeDisplay_;
    ProjectOpening& opening_;
    ComparisonWorkflowState state_;
};

}  // namespace selvarin
