// The overview board's scrolling grid of tiles: each tile draws its thumbnail
// with the decision badge, the group title, the file name, the AI line and
// the inspection marks. Only the tiles in view (and a row either side) have a
// loader; a tile that leaves that range cancels its decode at once. A click on
// the thumbnail opens the lightbox, elsewhere on the tile the photo's group;
// hovering a tile highlights its whole group. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/board/OverviewBoardModel.h"
#include "workspace/board/OverviewGridLayout.h"
#include "workspace/board/OverviewImageLoader.h"

#include <QAbstractScrollArea>
#include <QPixmap>

#include <memory>
#include <optional>
#include <unordered_map>

namespace selvarin::ui {

class OverviewGridView final : public QAbstractScrollArea {
public:
    // `model` and the services' queues must outlive the view.
    OverviewGridView(OverviewBoardModel& model, OverviewImageLoader::Services services, QWidget* parent = nullptr);
    ~OverviewGridView() override;

    // The rows, the tile size or the flags may have changed.
    void refresh();
    const OverviewGridLayout& layout() const noexcept { return layout_; }
    // The tiles that hold a loader now (those in view and a row either side).
    std::size_t liveTileCount() const noexcept { return tiles_.size(); }
    const OverviewImageLoader* loader(const platform::Uuid& assetID) const;
    // The tile's rectangle in the viewport's coordinates; empty when it has none.
    QRect tileRect(std::size_t index) const;
    QRect thumbnailRect(std::size_t index) const;
    // The tile's inspection badge, in the content's coordinates (scrolled with the grid).
    QRectF badgeRect(std::size_t index) const;
    // Opens the badge's list of looks under it; nothing for a tile without inspections.
    void openBadge(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Tile {
        std::unique_ptr<OverviewImageLoader> loader;
        std::optional<OverviewImageRequest> request;
        imaging::SharedImage drawn;  // the image the cached pixmap was made from
        QPixmap pixmap;
    };
    void relayout();
    void syncTiles();
    void paintTile(QPainter& painter, std::size_t index, const OverviewBoardRow& row);
    std::size_t indexAt(const QPoint& point) const;

    OverviewBoardModel& model_;
    OverviewImageLoader::Services services_;
    OverviewGridLayout layout_;
    std::unordered_map<platform::Uuid, Tile> tiles_;
    std::optional<platform::Uuid> firstRow_;
    std::optional<platform::Uuid> hoveredGroup_;
    double lastSize_ = 0;
};

}  // namespace selvarin::ui
