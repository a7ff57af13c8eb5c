// The review screen of an open project: the header and decision row, the
// main area (the end-of-session panel, or the split of the photo grid and
// the docked loupe region with its divider), the brightness row, the simple
// selection bar's place and the status lines, laid out by the workspace
// layout model. It owns the workspace's models and its canvases; refresh()
// re-reads the store (the window calls it on every published change), the
// live loupe state and the photos' image resources repaint the canvases in
// between. Main thread only.
#pragma once

#include "workspace/comparison/TileActionsModel.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include <QWidget>

#include <memory>

class QLabel;
class QCheckBox;
class QStackedWidget;
class QTimer;

namespace selvarin {
class ComparisonViewEdits;
class DisplaySettings;
class FaceMode;
class ImageWork;
class InspectionReview;
class LoupeDisplay;
class ProjectOpening;
class ReviewDecisions;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class ComparisonPaging;
class WorkspaceCommands;
class DockLoupeOperations;
class LoupeControlBarModel;
class LoupeDisplayControls;
class LoupeDisplayController;
class LoupeZoomCycleSetting;
class PhotoCanvasServices;
class PhotoGridModel;
class TileActionsModel;
class ShellSession;
class StoreWorkspaceSeams;
class WorkspaceControls;
class WorkspaceLayoutModel;
class WorkspaceToolbarModel;
class WorkspaceWindowSeam;
struct WorkspaceSeams;
namespace lightroom {
class LightroomLink;
}
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class InspectionProgressLine;

class EndOfSessionView;
class LoupeControlBar;
class LoupeGridView;
class PhotoBrightnessControl;
class PhotoGridView;
class WorkspaceCanvases;
class WorkspaceHeader;
class WorkspaceToolbar;

// What the application gives the workspace beside the store.
struct WorkspaceViewServices {
    PhotoCanvasServices* canvas = nullptr;
    LoupeDisplayControls* controls = nullptr;
    LoupeZoomCycleSetting* zoomCycle = nullptr;  // none: no cycle menu
    lightroom::LightroomLink* lightroom = nullptr;  // none: no Lightroom link
    LoupeDisplayController* loupeDisplay = nullptr;  // none: there is no other display
};

// The slices the review workspace reads itself and those of the models it
// makes; they outlive the view.
struct WorkspaceViewSlices {
    StoreCore& core;
    ComparisonPaging& paging;
    WorkspaceCommands& commands;
    ProjectOpening& opening;
    ReviewNavigation& navigation;
    ComparisonViewEdits& viewEdits;
    ReviewDecisions& decisions;
    StagedDecisions& staged;
    DisplaySettings& display;
    LoupeDisplay& loupe;
    ImageWork& images;
    InspectionReview& inspection;
    FaceMode& faceMode;
    WorkspaceControlsSlices controls;
    TileActionsSlices tiles;
    WorkspaceToolbarSlices toolbar;
    ReviewOverviewSlices overview;  // the header's board button

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static WorkspaceViewSlices of(const Slices& s) {
        return {s.core,         s.paging,        s.commands,      s.opening,
                s.navigation,   s.viewEdits,     s.decisions,
                s.staged,       s.display,       s.loupe,
                s.images,       s.inspection,    s.faceMode,
                WorkspaceControlsSlices::of(s), TileActionsSlices::of(s), WorkspaceToolbarSlices::of(s),
                ReviewOverviewSlices::of(s)};
    }
};

class WorkspaceView final : public QWidget {
    Q_OBJECT
public:
    // Every reference and service must outlive the view.
    WorkspaceView(const WorkspaceViewSlices& store, ShellSession& session, platform::MainQueue& mainQueue,
                  const WorkspaceViewServices& services, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    void refresh();

    PhotoGridView* grid() const { return grid_; }
    LoupeGridView* loupes() const { return loupes_; }
    WorkspaceCanvases& canvases() const { return *canvases_; }
    WorkspaceLayoutModel& layoutModel() const { return *layout_; }
    // A change of the main area's size is still settling: the split is placed again once it has.
    bool splitSettling() const;
    WorkspaceHeader* header() const { return header_; }
    WorkspaceToolbar* toolbar() const { return toolbar_; }
    LoupeControlBar* controlBar() const { return controlBar_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class SplitArea;
    class Divider;
    void placeSplit();
    void refreshLive();

    WorkspaceViewSlices store_;
    ShellSession& session_;
    WorkspaceViewServices services_;
    std::unique_ptr<WorkspaceWindowSeam> window_;
    std::unique_ptr<StoreWorkspaceSeams> adapter_;
    std::unique_ptr<WorkspaceSeams> seams_;
    std::unique_ptr<WorkspaceLayoutModel> layout_;
    std::unique_ptr<WorkspaceControls> controls_;
    struct Loupe;
    std::unique_ptr<Loupe> loupe_;
    std::unique_ptr<PhotoGridModel> gridModel_;
    std::unique_ptr<TileActionsModel> tileActions_;
    std::unique_ptr<LoupeControlBarModel> barModel_;
    std::unique_ptr<WorkspaceToolbarModel> toolbarModel_;
    WorkspaceCanvases* canvases_ = nullptr;

    WorkspaceToolbar* toolbar_ = nullptr;
    WorkspaceHeader* header_ = nullptr;
    QStackedWidget* main_ = nullptr;
    EndOfSessionView* end_ = nullptr;
    SplitArea* split_ = nullptr;
    PhotoGridView* grid_ = nullptr;
    Divider* divider_ = nullptr;
    QWidget* loupeArea_ = nullptr;
    LoupeGridView* loupes_ = nullptr;
    LoupeControlBar* controlBar_ = nullptr;
    PhotoBrightnessControl* loupeBrightness_ = nullptr;
    QCheckBox* allGroups_ = nullptr;
    QLabel* eightHint_ = nullptr;
    QWidget* brightnessRow_ = nullptr;
    InspectionProgressLine* inspectionProgress_ = nullptr;  // the inspection page's line, detailed interface
    PhotoBrightnessControl* brightness_ = nullptr;
    QWidget* simpleBar_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* saveLine_ = nullptr;
    QTimer* settle_ = nullptr;
    std::uint64_t liveSubscription_ = 0;
    bool appeared_ = false;
    bool refreshing_ = false;
};

}  // namespace selvarin::ui
