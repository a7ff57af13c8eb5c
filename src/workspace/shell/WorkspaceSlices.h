// Every slice of the application's store at once, as the composition root
// hands them to the screens that work over most of the store (the shell's
// root, the review screen and its panels, the simple workspace): the store's
// own slices and the face-mode, face review and keep-copy slices above it. A view-model
// that needs a few slices takes those, not this. References only; the store
// owns every slice and outlives the screens. Main thread only.
#pragma once

namespace selvarin {

class BrowseSettings;
class ComparisonViewEdits;
class ComparisonWorkflow;
class DisplaySettings;
class FaceMode;
class FaceReview;
class FileOperations;
class GroupEdits;
class ImageWork;
class InspectionReview;
class LoupeDisplay;
class OverviewBoard;
class ProjectOpening;
class RecordRecovery;
class ReviewDecisions;
class ReviewNavigation;
class StoreCore;
class WorkspaceCommands;

struct WorkspaceSlices {
    StoreCore& core;
    ProjectOpening& opening;
    RecordRecovery& recovery;
    ReviewDecisions& decisions;
    ComparisonWorkflow& comparison;
    ComparisonViewEdits& viewEdits;
    WorkspaceCommands& commands;
    DisplaySettings& display;
    LoupeDisplay& loupe;
    GroupEdits& groups;
    ReviewNavigation& navigation;
    BrowseSettings& browse;
    ImageWork& images;
    FaceMode& faceMode;
    FileOperations& fileOperations;
    OverviewBoard& board;
    InspectionReview& inspection;
    FaceReview& faceReview;

    // The slices of `store` (the application's store, or any owner that
    // hands out the same slices by the same names).
    template <class Store>
    static WorkspaceSlices of(Store& store) {
        return {store.core(),     store.opening(),  store.recovery(), store.decisions(), store.comparison(),
                store.viewEdits(), store.commands(), store.display(),  store.loupe(),     store.groups(),
                store.navigation(), store.browse(),  store.images(),   store.faceMode(),  store.fileOperations(),
                store.board(), store.inspection(), store.faceReview()};
    }
};

}  // namespace selvarin
