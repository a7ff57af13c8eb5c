// The store's own slices, as the store hands them to the slices of the
// subsystems above its layer (face mode, keep-copy and organisation, …) when
// it makes them, and with those to the screens (WorkspaceSlices). References
// only; the store owns them all. Main thread only.
#pragma once

namespace selvarin {

class BrowseSettings;
class ComparisonPaging;
class ComparisonViewEdits;
class ComparisonWorkflow;
class DisplaySettings;
class GroupEdits;
class ImageWork;
class InspectionReview;
class LoupeDisplay;
class ProjectOpening;
class RecordRecovery;
class ReviewDecisions;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class WorkspaceCommands;

struct StoreSlices {
    StoreCore& core;
    ComparisonPaging& paging;
    ProjectOpening& opening;
    RecordRecovery& recovery;
    ReviewDecisions& decisions;
    StagedDecisions& staged;
    ComparisonWorkflow& comparison;
    ComparisonViewEdits& viewEdits;
    WorkspaceCommands& commands;
    DisplaySettings& display;
    LoupeDisplay& loupe;
    GroupEdits& groups;
    ReviewNavigation& navigation;
    BrowseSettings& browse;
    ImageWork& images;
    InspectionReview& inspection;
};

}  // namespace selvarin
