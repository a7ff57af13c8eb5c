// The review screen's layout arithmetic and its few pieces of view state:
// which rows stand, whether the end-of-session panel replaces the split, the
// split of photos and docked loupe planned by the layout engine from the
// settled area size, the divider's drag with its live share, the settle of
// the area size 0.22 s after its last change and the 2-second flush of the
// single-shot loupe positions, both on an injected main queue. The dock share
// preview lives here while a divider or share slider is dragged, and the
// planner prefers it. Main thread only.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "workspace/comparison/LayoutEngine.h"
#include "workspace/comparison/WorkspaceSeams.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class ComparisonViewEdits;
class DisplaySettings;
class ImageWork;
class ReviewNavigation;
class StoreCore;

struct WorkspaceRows {
    bool toolbar = false;             // the comparison toolbar: detailed interface, comparison session
    bool header = false;
    bool brightness = false;          // under the main area while the loupe is not docked and shown
    bool inspectionProgress = false;
    bool simpleSelectionBar = false;
    std::optional<std::string> warningLine;  // orange
    std::optional<std::string> saveLine;     // single-shot review
    bool endOfSession = false;
    friend bool operator==(const WorkspaceRows&, const WorkspaceRows&) = default;
};

struct WorkspaceSplit {
    LayoutPlan plan;
    bool dockVisible = false;
    bool vertical = false;   // the loupe beside the photos
    double share = 0;        // the loupe's share handed to the divider
    Size photoArea;
    Size loupeArea;          // without the 14-point divider; at least 1
    bool eightPhotoHint = false;
    friend bool operator==(const WorkspaceSplit&, const WorkspaceSplit&) = default;
};

class WorkspaceLayoutModel {
public:
    static constexpr double kDivider = 14;
    static constexpr double kMinimumDragDistance = 2;
    static constexpr auto kSettleDelay = std::chrono::milliseconds(220);
    static constexpr auto kFlushInterval = std::chrono::seconds(2);
    static constexpr const char* kEightPhotoHint = "小さく感じたら設定で4枚・6枚へ（8枚すべて表示中）";

    // Every reference must outlive the model.
    WorkspaceLayoutModel(StoreCore& core, ReviewNavigation& navigation, ComparisonViewEdits& viewEdits,
                         DisplaySettings& display, ImageWork& images,
                         WorkspaceInterfaceSeam& interface, platform::MainQueue& queue);
    ~WorkspaceLayoutModel();
    WorkspaceLayoutModel(const WorkspaceLayoutModel&) = delete;
    WorkspaceLayoutModel& operator=(const WorkspaceLayoutModel&) = delete;

    WorkspaceRows rows() const;
    // The split for the reader's current size `live`.
    WorkspaceSplit split(const Size& live) const;

    // The reader's size changed: the first one is taken at once, later ones 0.22 s after the last.
    void areaChanged(const Size& size);
    const Size& layoutSize() const noexcept { return layoutSize_; }

    // The dock share shown while a control is dragged (the divider or a
    // slider); none otherwise. It is the store's one value, so the split, the
    // divider and every slider follow it live.
    const std::optional<double>& dockFractionPreview() const noexcept;
    void setDockFractionPreview(std::optional<double> value);
    // Stores the share (clamped to 0.2 … 0.6) for `side` and clears the preview; a non-finite one only clears.
    bool commitDockFraction(double fraction, std::optional<DockSide> side);

    // The divider: each change of a drag of `translation` along the split,
    // measured against `extent`, from the share `fraction` on screen.
    void dividerChanged(double translation, double extent, double fraction, bool vertical);
    void dividerEnded();
    // The divider left the screen during a drag.
    void dividerDisappeared();
    bool dividerRejected() const noexcept { return rejected_; }

    // The flush of the single-shot loupe positions; runs every 2 s once started.
    void startPositionFlush();
    void flushPositions();

private:
    struct ResizeStart {
        platform::Uuid project;
        platform::Uuid generation;
        double fraction = 0;
        bool vertical = false;
    };
    void scheduleFlush();

    StoreCore& core_;
    DisplaySettings& display_;
    ReviewNavigation& navigation_;
    ComparisonViewEdits& viewEdits_;
    ImageWork& images_;
    WorkspaceInterfaceSeam& interface_;
    platform::MainQueue& queue_;
    Size layoutSize_;
    platform::WorkItemHandle settle_;
    platform::WorkItemHandle flush_;
    std::optional<ResizeStart> resize_;
    bool rejected_ = false;
    std::shared_ptr<WorkspaceLayoutModel*> alive_ = std::make_shared<WorkspaceLayoutModel*>(this);
};

}  // namespace selvarin
