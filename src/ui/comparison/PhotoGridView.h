// The photo grid of the workspace: one tile per presented slot, in slot
// order, laid out in the columns the layout planned, each a PhotoTileWidget
// over the grid model's PhotoTile. Tiles keep their widgets while their photo
// stays on the page, and the tiles of the photos that left take the new
// ones: a move to a page of the same size makes, removes and moves no
// widget. Main thread only.
#pragma once

#include "ui/comparison/PhotoTileWidget.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/TileActionsModel.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace selvarin::ui {

class WorkspaceCanvases;

class PhotoGridView final : public QWidget {
public:
    PhotoGridView(WorkspaceCanvases& canvases, PhotoGridModel& grid, TileActionsModel& actions,
                  QWidget* parent = nullptr);
    // Re-reads the tiles and lays them out in `columns` columns.
    void refresh(std::int64_t columns);
    const std::vector<PhotoTileWidget*>& tiles() const noexcept { return tiles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    WorkspaceCanvases& canvases_;
    PhotoGridModel& grid_;
    TileActionsModel& actions_;
    std::int64_t columns_ = 1;
    std::vector<PhotoTileWidget*> tiles_;
};

}  // namespace selvarin::ui
