#include "ui/comparison/PhotoGridView.h"

#include <algorithm>
#include <map>

namespace selvarin::ui {

PhotoGridView::PhotoGridView(WorkspaceCanvases& canvases, PhotoGridModel& grid, TileActionsModel& actions,
                             QWidget* parent)
    : QWidget(parent), canvases_(canvases), grid_(grid), actions_(actions) {
    setObjectName("photoGrid");
}

void PhotoGridView::refresh(std::int64_t columns) {
    columns_ = std::max<std::int64_t>(columns, 1);
    const std::vector<PhotoTile> tiles = grid_.tiles();
    // Tiles keep their widget while their photo stays on the page.
    std::map<platform::Uuid, PhotoTileWidget*> old;
    for (PhotoTileWidget* w : tiles_) old.emplace(w->tile().slot.assetID, w);
    std::vector<PhotoTileWidget*> next;
    for (const PhotoTile& tile : tiles) {
        PhotoTileWidget* widget = nullptr;
        if (const auto it = old.find(tile.slot.assetID); it != old.end()) {
            widget = it->second;
            old.erase(it);
        } else {
            widget = new PhotoTileWidget(canvases_, grid_, actions_, this);
        }
        widget->setTile(tile);
        next.push_back(widget);
    }
    for (auto& [id, widget] : old) delete widget;
    tiles_ = std::move(next);
    place();
    for (PhotoTileWidget* w : tiles_) w->show();
}

void PhotoGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void PhotoGridView::place() {
    const PhotoGridGeometry g = PhotoGridGeometry::of(tiles_.size(), columns_, height());
    const double spacing = PhotoGridGeometry::kSpacing;
    const double columnWidth = std::max((width() - spacing * static_cast<double>(g.columns - 1)) /
                                            static_cast<double>(g.columns), 10.0);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const auto row = static_cast<std::int64_t>(i) / g.columns, column = static_cast<std::int64_t>(i) % g.columns;
        const double x = static_cast<double>(column) * (columnWidth + spacing);
        const double y = static_cast<double>(row) * (g.tileHeight + spacing);
        tiles_[i]->setGeometry(QRectF(x, y, columnWidth, g.tileHeight).toRect());
    }
}

}  // namespace selvarin::ui
