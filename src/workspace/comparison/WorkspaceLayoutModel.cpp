/*
 * Works out the review screen's rows and the photo and loupe areas from the store on each request,
 * and holds the little state that a resize or a drag needs. The plan is made for a settled size
 * while the areas also follow the live one. A divider drag runs through dividerChanged to
 * dividerEnded or dividerDisappeared, and its share sits in the display store, where split reads
 * it ahead of the stored preference. Two delayed tasks on the main queue settle the size and save
 * loupe positions; both check alive_ before they touch the model.
 */
#include "workspace/comparison/WorkspaceLayoutModel.h"

#include "storage/access/ActiveProjectContext.h"
#include "store/display/DisplaySettings.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/images/ImageWork.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/loupe/DockLoupeLayout.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

constexpr double kSimpleControls = 61;
constexpr double kDetailedControls = 85;
constexpr double kEightPhotoColumnWidth = 220;

template <class D>
platform::Clock::Duration duration(D d) {
    return std::chrono::duration_cast<platform::Clock::Duration>(d);
}

}  // namespace

WorkspaceLayoutModel::WorkspaceLayoutModel(StoreCore& core, ReviewNavigation& navigation,
                                           ComparisonViewEdits& viewEdits, DisplaySettings& display,
                                           ImageWork& images, WorkspaceInterfaceSeam& interface,
                                           platform::MainQueue& queue)
    : core_(core),
      display_(display),
      navigation_(navigation),
      viewEdits_(viewEdits),
      images_(images),
      interface_(interface),
      queue_(queue) {}

// Cancels both pending tasks; the weak reference each one holds covers a task that still gets to
// run.
WorkspaceLayoutModel::~WorkspaceLayoutModel() {
    if (settle_) settle_->cancel();
    if (flush_) flush_->cancel();
}

WorkspaceRows WorkspaceLayoutModel::rows() const {
    WorkspaceRows r;
    const bool simple = interface_.simpleInterface();
    const FocusWorkflowRecord& flow = core_.workflowInForce();
    const bool single = flow.singletonReview;
    const bool dock = core_.displaySettings().loupeEnabled && flow.destination == LoupeDestination::docked;
    r.toolbar = !simple && !single;
    r.header = !simple;
    r.brightness = !dock;
    r.inspectionProgress = single && !simple;
    r.simpleSelectionBar = simple;
    const std::string save = core_.saveStatus();
    const std::string& activity = core_.save().activity;
    // A save alarm takes the line ahead of the activity text, which shows only if it contains
    // 原寸準備中. With neither, the line stays empty.
    if (isAlarm(core_.saveHealth())) r.warningLine = save;
    else if (activity.find("原寸準備中") != std::string::npos) r.warningLine = activity;
    if (single) r.saveLine = save;
    r.endOfSession = single ? flow.inspectionSession && flow.inspectionSession->completed
                            : navigation_.state().comparisonFinished;
    return r;
}

WorkspaceSplit WorkspaceLayoutModel::split(const Size& live) const {
    WorkspaceSplit s;
    const FocusWorkflowRecord& flow = core_.workflowInForce();
    const auto& slots = core_.presentation().presentation.slots;
    std::vector<Size> dimensions;
    if (const ProjectReviewCatalog* catalog = core_.reviewCatalog()) {
        const auto& assets = core_.project()->assets;
        const auto& context = core_.open().activeContext;
        // A slot whose asset the catalog lacks adds no size, so the list can be shorter than the
        // slot count given to the planner.
        for (const PresentationSlot& slot : slots) {
            const AssetRecord* asset = catalog->asset(slot.assetID, assets);
            if (!asset) continue;
            Size size{1, 1};  // unknown sizes are planned square; the lookup never reads the file
            if (context) {
                const imaging::PixelSize p =
                    images_.imageCache().cachedPixelSize(context->root() / asset->currentRelativePath);
                if (p.width > 0 && p.height > 0) size = Size{double(p.width), double(p.height)};
            }
            dimensions.push_back(size);
        }
    }
    // Until areaChanged has taken a first size, the live one is planned.
    const Size canvas = layoutSize_ == Size{} ? live : layoutSize_;
    const DockLoupeLayoutPreference layout = DockLoupeLayout::inForce(core_);
    // During a drag the side is the one the drag began with, even if the stored preference changes
    // meanwhile.
    const DockSide side = resize_ ? (resize_->vertical ? DockSide::right : DockSide::bottom) : layout.side;
    const std::optional<double> fraction = dockFractionPreview() ? dockFractionPreview() : layout.fraction;
    const double controls = interface_.simpleInterface() ? kSimpleControls : kDetailedControls;
    s.dockVisible = core_.displaySettings().loupeEnabled && flow.destination == LoupeDestination::docked;
    s.plan = LayoutEngine::readablePlan(static_cast<std::int64_t>(slots.size()),
                                        flow.singletonReview ? std::optional<std::int64_t>(1) : std::nullopt,
                                        Rect{0, 0, canvas.width, canvas.height}, dimensions, s.dockVisible, side,
                                        fraction, controls);
    s.vertical = s.plan.loupeOnRight;
    // A loupe frame 300 wide on a canvas 1000 wide gives 0.3. The floor of 1 keeps an empty canvas
    // from dividing by zero.
    s.share = s.vertical ? s.plan.loupeFrame.width / std::max(canvas.width, 1.0)
                         : s.plan.loupeFrame.height / std::max(canvas.height, 1.0);
    // The plan sets the extent along the split and the live size the extent across it. The divider
    // is taken from the loupe's side: a frame 300 wide leaves 286.
    if (s.vertical) {
        s.photoArea = Size{s.plan.photoFrame.width, live.height};
        if (s.dockVisible) s.loupeArea = Size{std::max(s.plan.loupeFrame.width - kDivider, 1.0), live.height};
    } else {
        s.photoArea = Size{live.width, s.plan.photoFrame.height};
        if (s.dockVisible) s.loupeArea = Size{live.width, std::max(s.plan.loupeFrame.height - kDivider, 1.0)};
    }
    // Eight photos in four columns over a width of 800 get 200 each, below the limit of 220, so
    // the hint shows; over 1000 they get 250 and it does not.
    s.eightPhotoHint = slots.size() == 8 &&
                       s.plan.photoFrame.width / static_cast<double>(std::max<std::int64_t>(s.plan.columns, 1)) <
                           kEightPhotoColumnWidth;
    return s;
}

void WorkspaceLayoutModel::areaChanged(const Size& size) {
    if (layoutSize_ == Size{}) {
        layoutSize_ = size;
        return;
    }
    // Each change restarts the delay, so during a continuous resize the plan keeps the old size
    // until the changes pause.
    if (settle_) settle_->cancel();
    const std::weak_ptr<WorkspaceLayoutModel*> weak = alive_;
    settle_ = queue_.postAfter(duration(kSettleDelay), [weak, size] {
        if (const auto alive = weak.lock()) {
            (*alive)->layoutSize_ = size;
            (*alive)->settle_.reset();
        }
    });
}

const std::optional<double>& WorkspaceLayoutModel::dockFractionPreview() const noexcept {
    return display_.state().dockFractionPreview;
}

// Passes on only a changed value, so drag steps that stay at a clamp limit do not reach the store
// again.
void WorkspaceLayoutModel::setDockFractionPreview(std::optional<double> value) {
    if (display_.state().dockFractionPreview != value) display_.setDockFractionPreview(value);
}

// Stores first and clears the preview afterwards; the other way round, split would fall back to
// the old share until the new one was in.
bool WorkspaceLayoutModel::commitDockFraction(double fraction, std::optional<DockSide> side) {
    bool stored = false;
    if (std::isfinite(fraction)) stored = DockLoupeLayout::update(core_, DockLoupeLayout::fraction(fraction, side));
    setDockFractionPreview(std::nullopt);
    return stored;
}

// Every step counts from the share recorded at the first one, so `translation` must be the total
// since the drag began, and later `fraction` and `vertical` arguments are ignored. If the project
// or the presentation's generation changes meanwhile, the drag is rejected and further steps do
// nothing until dividerEnded.
void WorkspaceLayoutModel::dividerChanged(double translation, double extent, double fraction, bool vertical) {
    if (rejected_ || !core_.project()) return;
    const platform::Uuid& generation = core_.presentation().presentation.generation;
    const platform::Uuid& project = core_.project()->projectID;
    if (!resize_) resize_ = ResizeStart{project, generation, fraction, vertical};
    if (resize_->project == project && resize_->generation == generation) {
        // From 0.4, a translation of 100 over an extent of 1000 gives 0.3: a positive translation
        // shrinks the loupe.
        const double next = resize_->fraction - translation / std::max(extent, 1.0);
        if (std::isfinite(next))
            setDockFractionPreview(
                std::min(std::max(next, DockLoupeLayout::kMinimumFraction), DockLoupeLayout::kMaximumFraction));
        return;
    }
    rejected_ = true;
    setDockFractionPreview(std::nullopt);
}

// Checks project and generation once more, since either may have changed after the last step, and
// commits only a share that still belongs to them. The drag state is cleared in either case, so
// the next drag starts fresh.
void WorkspaceLayoutModel::dividerEnded() {
    if (!rejected_ && resize_ && core_.project() && resize_->project == core_.project()->projectID &&
        resize_->generation == core_.presentation().presentation.generation && dockFractionPreview())
        commitDockFraction(*dockFractionPreview(), resize_->vertical ? DockSide::right : DockSide::bottom);
    resize_.reset();
    rejected_ = false;
    setDockFractionPreview(std::nullopt);
}

// Drops the drag without storing its share. With no drag running the preview is left alone, as a
// share slider may be using it.
void WorkspaceLayoutModel::dividerDisappeared() {
    if (!resize_) return;
    resize_.reset();
    setDockFractionPreview(std::nullopt);
}

// Once a handle is held, a further call does nothing, so there is only one chain of flushes.
void WorkspaceLayoutModel::startPositionFlush() {
    if (!flush_) scheduleFlush();
}

// The task runs once and queues its successor after the flush.
void WorkspaceLayoutModel::scheduleFlush() {
    const std::weak_ptr<WorkspaceLayoutModel*> weak = alive_;
    flush_ = queue_.postAfter(duration(kFlushInterval), [weak] {
        if (const auto alive = weak.lock()) {
            (*alive)->flushPositions();
            (*alive)->scheduleFlush();
        }
    });
}

// The dirty mark goes only when the workflow edit reports success; otherwise the positions stay
// dirty and the next run tries again.
void WorkspaceLayoutModel::flushPositions() {
    InspectionCoordinator& coordinator = core_.inspectionCoordinator();
    if (!core_.workflowInForce().singletonReview || !coordinator.dirty) return;
    const auto positions = coordinator.positions;
    if (viewEdits_.updateWorkflow([&positions](FocusWorkflowRecord& flow) { flow.positions = positions; }))
        coordinator.dirty = false;
}

}  // namespace selvarin
