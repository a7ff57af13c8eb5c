// The comparison workflow: the pages of the current group and the paging
// between them, and the way on when a session ends. The decisions staged on a
// page are the staged decisions' (store/decisions/StagedDecisions.h), their
// commits the review decisions'. Refusals and results go to `activity`; every
// change of the shown page saves the view position at once, and a change
// rolled back on a failed save says so. Main thread only.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "store/comparison/ComparisonWorkflowState.h"
#include "store/core/WorkflowQueue.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace selvarin {

class ComparisonPaging;
class FaceMode;
class InspectionReview;
class LoupeDisplay;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;

class ComparisonWorkflow {
public:
    ComparisonWorkflow(StoreCore& core, ComparisonPaging& paging, ReviewNavigation& navigation, LoupeDisplay& loupe, StagedDecisions& staged,
                       InspectionReview& inspection, FaceMode& faceMode);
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
    // The current group's counts, its unreviewed and unseen shots and its page
    // status, as the functions above give them; computed once per change of
    // what they are made of (the open project's generation, the group and the
    // photos shown, the page size and the reference photo) and shared by
    // every reader. Valid until the next call.
    const CurrentGroupCounts& currentGroupCounts();
    // The current group's first page in `project`, after the page showing
    // `pageAssetIDs` and wrapping round to it, with a held or unreviewed photo.
    std::optional<WorkflowQueue::Page> nextIncompleteComparisonPage(
        const ProjectRecord& project, const std::vector<platform::Uuid>& pageAssetIDs) const;
    // The first page of the next comparison group of `project` after
    // `groupID`, wrapping round and skipping it, with a held or unreviewed photo.
    std::optional<WorkflowQueue::Page> nextActionableComparison(const ProjectRecord& project,
                                                                const platform::Uuid& groupID) const;

    // The arrow keys: the next or previous page (the person in face mode).
    void navigateArrow(std::int64_t step);

private:
    // The index of `project` (the open one, or a changed copy of it that an edit asks about), shared where it can be.
    WorkflowQueue::AssetIndex indexOf(const ProjectRecord& project) const;
    // The places in `project.groups` of the groups holding more than one shot, in order: kept for the open
    // project's files and groups (by their generation) and given for `project` when its groups and its
    // files' shots are the open one's (a decision's copy), found afresh otherwise.
    std::vector<std::size_t> comparisonGroupPlaces(const ProjectRecord& project,
                                                   const WorkflowQueue::AssetIndex& index) const;

    // What currentGroupCounts() is made of.
    struct CountInputs {
        platform::Uuid project;  // the open project's generation
        std::optional<platform::Uuid> group;
        std::vector<platform::Uuid> shown;
        std::int64_t pageSize = 0;
        std::optional<platform::Uuid> reference;

        friend bool operator==(const CountInputs&, const CountInputs&) = default;
    };
    struct CountsCache {
        CountInputs inputs;
        CurrentGroupCounts counts;
    };

    StoreCore& core_;
    ComparisonPaging& paging_;
    ReviewNavigation& navigation_;
    LoupeDisplay& loupeDisplay_;
    StagedDecisions& staged_;
    InspectionReview& inspection_;
    FaceMode& faceMode_;
    ComparisonWorkflowState state_;
    std::optional<CountsCache> countsCache_;
    struct ComparisonGroups {
        std::uint64_t filesGeneration = 0;
        std::vector<std::size_t> places;
    };
    mutable std::optional<ComparisonGroups> comparisonGroups_;
};

}  // namespace selvarin
