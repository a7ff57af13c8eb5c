// The store of the application: it owns the store core (the open project, the
// view state and the one commit path) and one slice per subsystem, built over
// the core in order, and hands them out. It holds no state of its own beyond
// them. Each slice takes only the core and the slices built before it; what a
// lower slice or the core asks of a higher one flows up through the core's
// followers (store/core/StoreCoreFollowers.h), which the store answers by the
// slice named there. Views and view-models take the slices they use, not the
// whole store; only the application's composition root and the tests that
// drive the store as the application does hold it. Main thread only.
#pragma once

#include "store/StoreEnvironment.h"
#include "store/StoreSlices.h"
#include "store/board/OverviewBoard.h"
#include "store/browse/BrowseSettings.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/facemode/FaceMode.h"
#include "store/groups/GroupEdits.h"
#include "store/images/ImageWork.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "store/paging/ComparisonPaging.h"
#include "store/recovery/RecordRecovery.h"
#include "store/storage/StorageSwitching.h"
#include "store/transfer/RecordTransfer.h"

#include <memory>

namespace selvarin {

class AgentLink;
namespace lightroom {
class LightroomLink;
}
class FaceReview;
class FaceReviewControls;
class FileOperations;
class HelpDesk;
class KeepCopyControls;

class AppStore final : private StoreCoreFollowers {
public:
    using Environment = StoreEnvironment;

    // Builds the core and the slices over it, then the slices above the
    // store's layer from the environment's makers, and once every slice
    // stands starts the agent link's restore and (unless the environment says
    // not to) the reopening of the last project. Throws std::invalid_argument
    // without a main queue, a clock or a maker of each slice above the store's layer.
    explicit AppStore(Environment environment);
    ~AppStore() override;
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    StoreCore& core() noexcept { return core_; }
    const StoreCore& core() const noexcept { return core_; }
    ProjectOpening& opening() noexcept { return opening_; }
    const ProjectOpening& opening() const noexcept { return opening_; }
    RecordRecovery& recovery() noexcept { return recovery_; }
    const RecordRecovery& recovery() const noexcept { return recovery_; }
    ReviewDecisions& decisions() noexcept { return decisions_; }
    const ReviewDecisions& decisions() const noexcept { return decisions_; }
    StagedDecisions& staged() noexcept { return staged_; }
    const StagedDecisions& staged() const noexcept { return staged_; }
    ComparisonWorkflow& comparison() noexcept { return comparison_; }
    const ComparisonWorkflow& comparison() const noexcept { return comparison_; }
    ComparisonViewEdits& viewEdits() noexcept { return viewEdits_; }
    const ComparisonViewEdits& viewEdits() const noexcept { return viewEdits_; }
    WorkspaceCommands& commands() noexcept { return commands_; }
    const WorkspaceCommands& commands() const noexcept { return commands_; }
    DisplaySettings& display() noexcept { return display_; }
    const DisplaySettings& display() const noexcept { return display_; }
    LoupeDisplay& loupe() noexcept { return loupe_; }
    const LoupeDisplay& loupe() const noexcept { return loupe_; }
    GroupEdits& groups() noexcept { return groups_; }
    const GroupEdits& groups() const noexcept { return groups_; }
    ReviewNavigation& navigation() noexcept { return navigation_; }
    const ReviewNavigation& navigation() const noexcept { return navigation_; }
    ComparisonPaging& paging() noexcept { return paging_; }
    const ComparisonPaging& paging() const noexcept { return paging_; }
    BrowseSettings& browse() noexcept { return browse_; }
    const BrowseSettings& browse() const noexcept { return browse_; }
    ImageWork& images() noexcept { return images_; }
    const ImageWork& images() const noexcept { return images_; }
    OverviewBoard& board() noexcept { return board_; }
    const OverviewBoard& board() const noexcept { return board_; }
    InspectionReview& inspection() noexcept { return inspection_; }
    const InspectionReview& inspection() const noexcept { return inspection_; }
    RecordTransfer& transfer() noexcept { return transfer_; }
    const RecordTransfer& transfer() const noexcept { return transfer_; }
    StorageSwitching& storageSwitching() noexcept { return storageSwitching_; }
    const StorageSwitching& storageSwitching() const noexcept { return storageSwitching_; }
    FaceMode& faceMode() noexcept { return faceMode_; }
    const FaceMode& faceMode() const noexcept { return faceMode_; }
    FaceReview& faceReview() noexcept { return *faceReview_; }
    const FaceReview& faceReview() const noexcept { return *faceReview_; }
    FileOperations& fileOperations() noexcept { return *fileOperations_; }
    const FileOperations& fileOperations() const noexcept { return *fileOperations_; }
    // What the screens use of the face review and keep-copy slices.
    FaceReviewControls& faceReviewControls() noexcept { return core_.links().faceReviewControls(); }
    KeepCopyControls& keepCopyControls() noexcept { return core_.links().keepCopyControls(); }
    // The agent link slice; null when the environment made none.
    AgentLink* agentLink() noexcept { return agentLink_.get(); }
    const AgentLink* agentLink() const noexcept { return agentLink_.get(); }
    // The help desk slice; null when the environment made none.
    HelpDesk* helpDesk() noexcept { return helpDesk_.get(); }
    const HelpDesk* helpDesk() const noexcept { return helpDesk_.get(); }
    // The Lightroom link slice; null when the environment made none.
    lightroom::LightroomLink* lightroomLink() noexcept { return lightroomLink_.get(); }
    const lightroom::LightroomLink* lightroomLink() const noexcept { return lightroomLink_.get(); }
    // Every slice of the store's own layer at once.
    StoreSlices slices() noexcept;

private:
    // StoreCoreFollowers: each answered by the slice named there.
    void pagePresented() override;
    void stopImageWork() override;
    void shownPhotosReplaced() override;
    std::optional<NormalizedPoint> liveLoupePoint() const override;
    void startLiveLoupeAt(const NormalizedPoint& point) override;
    bool endInspection() override;
    void checkpointInspectionResume(bool forUpdate) override;
    void saveInspectionDraft() override;
    void prepareIndependentFaces(const std::vector<PresentationSlot>& slots) override;
    void showSingleShotGroups() override;
    bool showingFinishCheck() const override;
    void detectVisibleFaces(bool force) override;
    std::optional<platform::Uuid> faceReferenceID() const override;
    std::optional<NormalizedPoint> manualEyePoint(const platform::Uuid& assetID) const override;
    std::optional<FacePoints> faceForAsset(const platform::Uuid& assetID) const override;
    void routeAfterSelectionSessionCompletion() override;
    void moveComparisonPage(std::int64_t offset) override;
    bool showComparisonPage(const WorkflowQueue::Page& page) override;
    bool startupRestorePending() const override;
    void reopenProject(const std::filesystem::path& photo, std::shared_ptr<ActiveProjectContext> context) override;

    // Built in this order, each over the core and the slices before it, and
    // destroyed in the reverse one: the slices above the store's layer, the
    // storage switch and the opening go first (their queues finishing their
    // work while the rest stands), the core last.
    StoreCore core_;
    ComparisonPaging paging_;
    BrowseSettings browse_;
    ImageWork images_;
    LoupeDisplay loupe_;
    DisplaySettings display_;
    StagedDecisions staged_;
    InspectionReview inspection_;
    ReviewNavigation navigation_;
    FaceMode faceMode_;
    ComparisonWorkflow comparison_;
    ComparisonViewEdits viewEdits_;
    ReviewDecisions decisions_;
    GroupEdits groups_;
    RecordRecovery recovery_;
    ProjectOpening opening_;
    OverviewBoard board_;
    RecordTransfer transfer_;
    StorageSwitching storageSwitching_;
    WorkspaceCommands commands_;
    std::shared_ptr<FileOperations> fileOperations_;
    std::shared_ptr<FaceReview> faceReview_;
    std::shared_ptr<lightroom::LightroomLink> lightroomLink_;
    std::shared_ptr<AgentLink> agentLink_;  // goes first: its receiver holds the store weakly
    std::shared_ptr<HelpDesk> helpDesk_;    // goes before them all: its wait and export stop with it
};

}  // namespace selvarin
