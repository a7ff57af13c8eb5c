// The comparison page of the floating-loupe arrangement: the comparison
// toolbar, the rows above the grid (the quick adoption note, the reference
// bar, the A/B row), the grid of photo tiles with their floating lenses
// standing together as one formation in an overlay over the whole page, and
// the group's filmstrip below. Thin over the comparison grid model and one
// floating lens per tile; photos come from the shared image resources (no
// decode on the main thread). refresh() re-reads the store; the live loupe
// state moves the lenses in between. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/comparison/TileActionsModel.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"
#include "workspace/loupe/ComparisonGridModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

namespace selvarin {
class ComparisonViewEdits;
class DisplaySettings;
class ImageWork;
class LoupeDisplay;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class ComparisonGridModel;
class PhotoCanvasServices;
class ShellSession;
class TileActionsModel;
class WorkspaceControls;
class WorkspaceLayoutModel;
class WorkspaceToolbarModel;
class StoreWorkspaceSeams;
class SessionWorkspaceInterface;
class LoupeDisplayController;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class FloatingLensCanvas;
class FloatingLoupeOverlay;
class FloatingTileWidget;
class FilmstripStrip;
class QtWorkspaceWindow;
class WorkspaceToolbar;

// The slices the floating page reads itself and those of the models it
// makes; they outlive the view.
struct FloatingComparisonViewSlices {
    StoreCore& core;
    ReviewNavigation& navigation;
    ComparisonViewEdits& viewEdits;
    StagedDecisions& staged;
    DisplaySettings& display;
    LoupeDisplay& loupe;
    ImageWork& images;
    WorkspaceControlsSlices controls;
    WorkspaceToolbarSlices toolbar;
    ComparisonGridSlices grid;
    TileActionsSlices tiles;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static FloatingComparisonViewSlices of(const Slices& s) {
        return {s.core,    s.navigation, s.viewEdits, s.staged, s.display, s.loupe, s.images,
                WorkspaceControlsSlices::of(s), WorkspaceToolbarSlices::of(s), ComparisonGridSlices::of(s),
                TileActionsSlices::of(s)};
    }
};

class FloatingComparisonView final : public QWidget {
public:
    // Every reference must outlive the view; `display` may be none.
    FloatingComparisonView(const FloatingComparisonViewSlices& store, ShellSession& session, PhotoCanvasServices& canvas,
                           platform::MainQueue& mainQueue, LoupeDisplayController* display, QWidget* parent = nullptr);
    ~FloatingComparisonView() override;

    void refresh();
    // The page carries the simple interface's selection bar at its foot (the window's, shown under it).
    bool showsSelectionBar() const;

    // For the window tests.
    const std::vector<FloatingTileWidget*>& tiles() const noexcept { return tiles_; }
    FloatingLensCanvas* canvas(std::size_t tile) const;
    FloatingLoupeOverlay* overlay() const noexcept { return overlay_; }
    QScrollArea* filmstrip() const noexcept { return filmstripArea_; }
    FilmstripStrip* filmstripStrip() const noexcept { return strip_; }
    WorkspaceToolbar* toolbar() const noexcept { return toolbar_; }  // none before the first showing
    // The tiles' area in the page, below the toolbar and the rows (the part of the grid in view): a dragged
    // formation of lenses stays in it, and a lens at its first place shows only inside it.
    QRect tilesArea() const;
    // The grid's scroll area: the rows that do not fit its height are scrolled into view.
    QScrollArea* grid() const noexcept { return gridArea_; }

    // Every lens and its controls follow the live loupe state (also between refreshes).
    void liveChanged();
    // The lenses' place in the page changed (a resize, a new grid).
    void placeLenses();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTiles();
    void placeGrid();

    FloatingComparisonViewSlices store_;
    ShellSession& session_;
    PhotoCanvasServices& canvas_;
    platform::MainQueue& mainQueue_;
    std::unique_ptr<QtWorkspaceWindow> window_;
    std::unique_ptr<StoreWorkspaceSeams> adapter_;
    std::unique_ptr<WorkspaceLayoutModel> layout_;
    std::unique_ptr<WorkspaceControls> controls_;
    std::unique_ptr<WorkspaceToolbarModel> toolbarModel_;
    std::unique_ptr<ComparisonGridModel> model_;
    std::unique_ptr<TileActionsModel> actions_;
    std::uint64_t liveToken_ = 0;

    WorkspaceToolbar* toolbar_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* referenceBar_ = nullptr;
    QLabel* referenceText_ = nullptr;
    QPushButton* referenceA_ = nullptr;
    QPushButton* referenceB_ = nullptr;
    QWidget* abRow_ = nullptr;
    QScrollArea* gridArea_ = nullptr;
    QWidget* gridContent_ = nullptr;  // the tiles, as high as their rows
    QScrollArea* filmstripArea_ = nullptr;
    FilmstripStrip* strip_ = nullptr;
    FloatingLoupeOverlay* overlay_ = nullptr;
    std::vector<FloatingTileWidget*> tiles_;
    std::vector<FloatingTileWidget*> spareTiles_;  // hidden, for a longer page to take again
    std::vector<platform::Uuid> shown_;
};

}  // namespace selvarin::ui
