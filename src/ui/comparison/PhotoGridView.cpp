#include "ui/comparison/PhotoGridView.h"

#include <algorithm>
#include <unordered_map>

namespace selvarin::ui {

PhotoGridView::PhotoGridView(WorkspaceCanvases& canvases, PhotoGridModel& grid, TileActionsModel& actions,
                             QWidget* parent)
    : QWidget(parent), canvases_(canvases), grid_(grid), actions_(actions) {
    setObjectName("photoGrid");
}

void PhotoGridView::refresh(std::int64_t columns) {
    const std::int64_t wanted = std::max<std::int64_t>(columns, 1);
    const std::vector<PhotoTile> tiles = grid_.tiles();
    // A photo that stays on the page keeps its tile; the tiles of the photos
    // that left take the new ones in order, so that a move to a page of the
    // same shape makes and removes no widget, and only a page of another
    // size adds or removes tiles.
    std::unordered_map<platform::Uuid, PhotoTileWidget*> staying;
    for (PhotoTileWidget* w : tiles_) staying.emplace(w->tile().slot.assetID, w);
    std::vector<PhotoTileWidget*> next(tiles.size(), nullptr);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (const auto it = staying.find(tiles[i].slot.assetID); it != staying.end() && it->second) {
            next[i] = it->second;
            it->second = nullptr;
        }
    std::vector<PhotoTileWidget*> leaving;
    for (PhotoTileWidget* w : tiles_)
        if (std::find(next.begin(), next.end(), w) == next.end()) leaving.push_back(w);
    std::size_t reused = 0;
    std::vector<PhotoTileWidget*> made;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (next[i]) continue;
        if (reused < leaving.size()) {
            next[i] = leaving[reused++];
        } else {
            next[i] = new PhotoTileWidget(canvases_, grid_, actions_, this);
            made.push_back(next[i]);
        }
    }
    for (std::size_t i = reused; i < leaving.size(); ++i) delete leaving[i];
    for (std::size_t i = 0; i < tiles.size(); ++i) next[i]->setTile(tiles[i]);
    const bool moved = next != tiles_ || wanted != columns_;
    tiles_ = std::move(next);
    columns_ = wanted;
    // Tiles that stand where they stood keep their geometry.
    if (moved || !made.empty()) place();
    for (PhotoTileWidget* w : made) w->show();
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
