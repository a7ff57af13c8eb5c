// One tile of the workspace's photo grid, drawn from the grid model's
// PhotoTile (header, photo canvas, output warning, decision and state
// buttons, frames, badge, shown marker, context menu) and calling the actions
// named there. Main thread only.
#pragma once

#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/TileActionsModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;
class QPushButton;
class QHBoxLayout;

namespace selvarin::ui {

class InspectionDecisionStrip;
class PhotoDecisionButtons;
class PhotoCanvasWidget;
class WorkspaceCanvases;

class PhotoTileWidget final : public QWidget {
public:
    PhotoTileWidget(WorkspaceCanvases& canvases, PhotoGridModel& grid, TileActionsModel& actions,
                    QWidget* parent = nullptr);
    void setTile(const PhotoTile& tile);
    const PhotoTile& tile() const noexcept { return tile_; }
    const TileActions& actions() const noexcept { return actions_; }
    PhotoCanvasWidget* canvas() const { return canvas_; }
    // The photo's context menu as a secondary click opens it.
    std::unique_ptr<QMenu> contextMenu();
    QToolButton* faceMenuButton() const { return faceMenu_; }
    QToolButton* photoMenuButton() const { return photoMenu_; }
    QPushButton* referenceButton() const { return reference_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Overlay;
    void refreshActions();
    void addFaceItems(QMenu& menu);
    void addPhotoItems(QMenu& menu);

    WorkspaceCanvases& canvases_;
    PhotoGridModel& grid_;
    TileActionsModel& tileActions_;
    PhotoTile tile_;
    TileActions actions_;
    QToolButton* faceMenu_ = nullptr;
    QPushButton* reference_ = nullptr;
    QToolButton* photoMenu_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* name_ = nullptr;
    QPushButton* fastChoice_ = nullptr;
    QLabel* recheck_ = nullptr;
    QToolButton* position_ = nullptr;  // the inspection page's "位置" menu
    QPushButton* lock_ = nullptr;
    PhotoCanvasWidget* canvas_ = nullptr;
    QLabel* warning_ = nullptr;
    PhotoDecisionButtons* decisions_ = nullptr;
    InspectionDecisionStrip* inspectionStrip_ = nullptr;  // in place of the decisions on an inspection page
    QWidget* states_ = nullptr;
    Overlay* overlay_ = nullptr;
};

}  // namespace selvarin::ui
