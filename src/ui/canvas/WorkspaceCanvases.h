// The photo canvases of the workspace on screen and the one canvas model
// behind them: each canvas registers itself here; a pass (at most one per
// event-loop turn, asked for by the store's changes, the live loupe state,
// a photo's image resource or a canvas's new size) plans every canvas and
// repaints only those whose plan changed, or whose images did; a tile whose
// plan moved only its loupe outline repaints the outline's old and new place.
// Holds the services every canvas draws and gestures with. Main thread only.
#pragma once

#include "workspace/canvas/CanvasModel.h"

#include <QObject>

#include <functional>
#include <set>
#include <vector>

namespace selvarin {
class DisplaySettings;
class DockLoupeOperations;
class FaceMode;
class ImageWork;
class InspectionReview;
class LoupeDisplay;
class LoupeDisplayControls;
class LoupeRegionPurge;
class ReviewNavigation;
class SharedImageResourceStore;
class StagedDecisions;
class StoreCore;
class WorkspaceCommands;
}  // namespace selvarin

namespace selvarin::imaging {
class ImageWorkQueue;
}

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class PhotoCanvasWidget;

// The slices the canvas model, the canvases and their tiles read and write; they outlive the canvases.
struct CanvasSlices {
    StoreCore& core;
    ReviewNavigation& navigation;
    ImageWork& images;
    LoupeDisplay& loupe;
    FaceMode& faceMode;
    DisplaySettings& display;
    InspectionReview& inspection;
    WorkspaceCommands& commands;
    StagedDecisions& staged;
};

struct CanvasServices {
    CanvasSlices store;
    SharedImageResourceStore& resources;
    imaging::ImageWorkQueue& regionQueue;
    imaging::ImageWorkQueue& tilePictureQueue;  // a tile's picture scaled to its size
    LoupeRegionPurge& purge;
    platform::MainQueue& mainQueue;
    DockLoupeOperations& dock;
    LoupeDisplayControls& controls;
};

class WorkspaceCanvases final : public QObject {
public:
    // Every reference of `services` must outlive the object.
    explicit WorkspaceCanvases(CanvasServices services, QObject* parent = nullptr);
    ~WorkspaceCanvases() override;

    CanvasServices& services() noexcept { return services_; }
    CanvasModel& model() noexcept { return model_; }

    void add(PhotoCanvasWidget* canvas);
    void remove(PhotoCanvasWidget* canvas);
    // The canvas's images changed: it is repainted at the next pass even with an unchanged plan.
    void imagesChanged(PhotoCanvasWidget* canvas);
    // Asks for one pass in this event-loop turn.
    void schedule();
    // Plans every canvas on screen now; gives how many were repainted.
    std::size_t pass();

    std::size_t passes() const noexcept { return passes_; }
    // Tiles whose only change is the loupe outline repaint just its old and
    // new rectangles (on by default; off repaints them whole).
    void setOutlineRepaint(bool on) { outlineRepaint_ = on; }
    // Of the last pass: the tiles that repainted only their outline.
    std::size_t outlineRepaints() const noexcept { return outlineRepaints_; }

private:
    CanvasServices services_;
    CanvasModel model_;
    std::vector<PhotoCanvasWidget*> canvases_;
    std::set<PhotoCanvasWidget*> dirty_;
    bool scheduled_ = false;
    std::size_t passes_ = 0;
    std::size_t outlineRepaints_ = 0;
    bool outlineRepaint_ = true;
    std::uint64_t liveSubscription_ = 0;
};

}  // namespace selvarin::ui
