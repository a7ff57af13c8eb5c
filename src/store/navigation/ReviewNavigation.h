// The review screen: which group is current and which photos of it are shown,
// the sidebar's list, search and counts, the overview board's way back into a
// photo, the two culling sessions, and the checks that the project-changing
// operations run first. Its flags are published as `review`. Main thread only.
#pragma once

#include "model/GroupRecord.h"
#include "model/NormalizedPoint.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "store/navigation/ActionGuards.h"
#include "store/board/OverviewBoardEntry.h"
#include "store/board/OverviewSortOrder.h"
#include "store/core/ReviewCounts.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class ComparisonPaging;
class DisplaySettings;
class InspectionReview;
class LoupeDisplay;
class StagedDecisions;
class StoreCore;

// The review screen's flags (published: review).
struct ReviewScreenState {
    bool comparisonFinished = false;
    std::set<platform::Uuid> sidebarSelectedGroupIDs;
    bool onlyPendingGroups = false;
    std::string groupSearch;
    bool showingAutoKeptSingletonGroups = false;  // the sidebar lists the single-shot groups
    bool showingFinishCheck = false;
    bool showingOverviewBoard = false;
    // Clicks on a comparison photo place its alignment anchor (or, in face
    // mode, its eye point) instead of choosing a feature.
    bool anchorEditing = false;
    OverviewSortOrder overviewSortOrder = OverviewSortOrder::chronological;
    double overviewThumbnailSize = 150.0;  // the overview board's tile size
    // The face review's sheet of the open project; every open closes it.
    bool showingFaceReview = false;
};

class ReviewNavigation {
public:
    // Built over the display, loupe, staged decisions and inspection slices;
    // the comparison workflow and face mode, above it, are reached through the
    // core's followers. Reads the overview board's sort order and tile size
    // from the user defaults.
    ReviewNavigation(StoreCore& core, ComparisonPaging& paging, DisplaySettings& display, LoupeDisplay& loupe, StagedDecisions& staged,
                     InspectionReview& inspection);
    ReviewNavigation(const ReviewNavigation&) = delete;
    ReviewNavigation& operator=(const ReviewNavigation&) = delete;

    const ReviewScreenState& state() const noexcept { return state_; }

    void setComparisonFinished(bool finished);
    void setSidebarSelectedGroupIDs(std::set<platform::Uuid> ids);
    void setOnlyPendingGroups(bool on);
    void setGroupSearch(std::string text);
    void setShowingAutoKeptSingletonGroups(bool on);
    void setShowingFinishCheck(bool on);
    void setShowingOverviewBoard(bool on);
    // The face review's sheet is shown; set by the face review slice as its own flag changes.
    void setShowingFaceReview(bool on);
    void setAnchorEditing(bool on);
    // Another project opens: the face review's sheet closes (the agent link forgets the evidence it read).
    void forgetEvidence();

    // The first of `guards` that fires now, in the order of ActionGuard; none when all pass.
    std::optional<ActionGuard> firingActionGuard(ActionGuards guards) const;
    // Runs `guards`: false when one fires, the staged-decision check then
    // writing its text into `activity`. Changes nothing else.
    bool passesActionGuards(ActionGuards guards);

    // Shot counts of the group (of the whole project without one); zeros without a catalog.
    ShotReviewCounts reviewCounts(const GroupRecord* group = nullptr);
    // Each shot of the group once, by its strongest decision.
    ShotReviewCounts effectiveReviewCounts(const GroupRecord& group);
    std::int64_t unreviewedShotCount(const GroupRecord& group);
    // Whether the group's photos make exactly one shot: from the catalog when
    // no project is passed, else from `project` (the open one when null).
    bool isSingletonGroup(const GroupRecord& group, const ProjectRecord* project = nullptr);
    // The sidebar's list: the single or the comparison groups that pass the
    // only-pending filter and the search, plus the highlighted group.
    std::vector<GroupRecord> filteredGroups();
    // The same groups in the catalog, uncopied; valid until the catalog changes.
    std::vector<const GroupRecord*> filteredGroupRecords();
    // The group the sidebar highlights: during inspection the group of the
    // batch's first shot, else the current group.
    std::optional<platform::Uuid> sidebarCurrentGroupID() const;
    // The group's first representative photo; null without one.
    const AssetRecord* sidebarRepresentative(const GroupRecord& group) const;

    // Makes a group current and shows its first page; refused with the
    // staged-decision text for another group while choices are staged.
    void select(const std::optional<platform::Uuid>& groupID);
    void alignSidebarSelectionToCurrentGroup();
    // Leaves or enters the sidebar's single-shot view.
    void showDecisionGroups();
    void showAutomaticSingletonGroups();
    // Shows the next comparison page with a photo still to decide, wrapping
    // round and trying the current page last; otherwise says why not.
    void nextPendingGroup();
    // Steps `step` groups (single-shot view), batches (inspection) or pages.
    void moveGroup(std::int64_t step);
    void selectSidebarGroups(const std::set<platform::Uuid>& groupIDs);
    // The first compared group with photos to decide, else the first compared group.
    std::optional<platform::Uuid> decisionGroupInPlaceOfSingleton();
    // Stores the order and writes it to the user defaults at once.
    void setOverviewSortOrder(OverviewSortOrder order);
    // Stores the tile size clamped to 90...280 points and writes it to the
    // user defaults at once; not finite: 150.
    void setOverviewThumbnailSize(double size);
    // Whether a photo of the overview board may be opened now: a project is
    // open and settled, no file operation runs, nothing is staged, no
    // inspection session is open and the face review is not busy.
    bool canNavigateFromReviewOverview() const;
    // Whether the face review is detecting, saving or otherwise not to be left.
    bool faceReviewBusy() const;
    // Jumps to the entry's photo (its shot in a single-shot session, else its
    // group's page with the photo on it, active) and closes the board; a stale
    // entry, or one opened while navigation is not allowed, changes nothing.
    void openOverviewEntry(const OverviewBoardEntry& entry);

    // The shown photo decisions act on, and making a shown photo active.
    void setActiveAsset(const platform::Uuid& assetID);
    bool showsWholePhotos() const;
    // One photo per shot of the group, ordered by capture date (undated last),
    // original name and ID.
    std::vector<platform::Uuid> representativeAssetIDs(const GroupRecord& group) const;
    // The original name of the other file of a RAW+JPEG pair.
    std::optional<std::string> pairedJPEGName(const platform::Uuid& assetID) const;
    const ComparisonPositionSet* activePositionSet() const;
    std::optional<NormalizedPoint> anchor(const platform::Uuid& assetID) const;

    // The sidebar's two session buttons (nothing without a project or while an
    // open runs; refused while choices are staged). The duplicate session
    // leaves the single-shot check and shows a comparison group that still
    // needs work; the single-shot session starts the check over the single shots.
    void startDuplicateSession();
    void startSingleShotSession();

private:
    StoreCore& core_;
    ComparisonPaging& paging_;
    DisplaySettings& display_;
    LoupeDisplay& loupeDisplay_;
    StagedDecisions& staged_;
    InspectionReview& inspection_;
    ReviewScreenState state_;
};

}  // namespace selvarin
