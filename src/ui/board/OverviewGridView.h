// The overview board's scrolling grid of tiles: each tile draws its thumbnail
// with the decision badge, the group title, the file name, the AI line and
// the inspection marks. Only the tiles in view (and a row either side) have a
// loader, those in view loading first; a tile that leaves that range cancels
// its decode at once. The tiles a few rows ahead of the scroll load too,
// after those in view. A click on the thumbnail opens the lightbox, elsewhere
// on the tile the photo's group; hovering a tile highlights its whole group.
// A scroll step only looks up the tiles in view: the layout is made again
// only when the width, the tile size, the number of rows or the AI line
// change, the loaders change only when the range in view does. A tile's
// picture is scaled on the worker to the pixels it is drawn in
// (OverviewTilePicture), and each tile is drawn from three kept layers: its
// ground (fill, border, highlight, the photo's black ground), the picture,
// and over it the decision badge and the labels, each made again only when
// its own look changes, so that a picture's landing makes no other layer
// anew. The landings between two frames are taken together and drawn in one
// update (OverviewTileLandings); a scroll moves what is drawn and paints only
// the band it uncovers, and the texts are laid out once per text and width.
// A tile's load shows a first look at once where the photo carries one (its
// EXIF thumbnail, read from the file's head), so that tiles show their photos
// while a fast scroll goes on, and reads its picture behind it, a step below
// the first looks of the tiles coming into view; a first look is never
// remembered. A tile that comes back into view shows the placeholder until its new load
// lands; that load hands back the picture the tile showed before (the board's
// thumbnail memory) when the file is still as it was, without reading the
// photo again. Over a photo the pointer is the zoom cursor. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/board/OverviewBoardModel.h"
#include "workspace/board/OverviewGridLayout.h"
#include "workspace/board/OverviewImageLoader.h"
#include "workspace/board/OverviewThumbnailMemory.h"
#include "workspace/board/OverviewTileLandings.h"
#include "workspace/board/OverviewTilePicture.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStaticText>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace selvarin::ui {

class OverviewGridView final : public QAbstractScrollArea {
public:
    // `model` and the services' queues must outlive the view.
    OverviewGridView(OverviewBoardModel& model, OverviewImageLoader::Services services, QWidget* parent = nullptr);
    ~OverviewGridView() override;

    // The rows, the tile size or the flags may have changed.
    void refresh();
    const OverviewGridLayout& layout() const noexcept { return layout_; }
    // How many layouts the view has made so far; a scroll makes none.
    std::size_t layoutsMade() const noexcept { return layoutsMade_; }
    // The tiles in view at the last paint, as [first, last) of the rows; a
    // paint of a part of the view draws only the tiles that part meets.
    std::pair<std::size_t, std::size_t> paintedRange() const noexcept { return painted_; }
    // The rows past the row either side of the view that load ahead of a scroll, the way it goes.
    static constexpr int kRowsAhead = 3;
    // The tiles that hold a loader now (those in view, a row either side and the rows ahead of the scroll).
    std::size_t liveTileCount() const noexcept { return tiles_.size(); }
    const OverviewImageLoader* loader(const platform::Uuid& assetID) const;
    // The picture the tile of `index` draws now: its current load's; none while that load runs.
    imaging::SharedImage shownImage(std::size_t index);
    // The drawings asked for the tiles' landed pictures so far: one for all that land between two frames.
    std::int64_t landingUpdates() const noexcept { return landings_.takes(); }
    const OverviewThumbnailMemory& memory() const noexcept { return memory_; }
    // The box in device pixels a tile's picture is scaled to fit (on the worker): it fills it on one side.
    QSize pictureBox() const;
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
    // A tile's texts laid out for the width and fonts of one drawing of its picture.
    struct TileTexts {
        QStaticText titleText, nameText, inspectedText;
    };
    // What a tile's ground and its badge and labels layer were drawn from;
    // while it stays the same, a frame only copies them.
    struct TileLook {
        OverviewTileContent content;
        std::optional<std::string> inspected;
        bool highlighted = false;
        QRectF cell;   // in the content's coordinates
        QRectF photo;  // the thumbnail's place in the content
        qreal ratio = 0;
        QRgb text = 0, secondary = 0, accent = 0, tone = 0;
        std::uint64_t fonts = 0;
        bool operator==(const TileLook& o) const;
    };
    struct Tile {
        std::size_t index = 0;  // its row at the last sync
        std::unique_ptr<OverviewImageLoader> loader;
        std::shared_ptr<OverviewTilePicture> making;  // what its loads fit and may take again
        std::optional<OverviewImageRequest> request;
        imaging::SharedImage drawn;  // the image the cached pixmap was made from
        QPixmap pixmap;
        std::optional<TileLook> look;  // what the layers below show
        QPixmap ground;                // its ground, from the shared grounds
        QPointF groundAt;              // the ground's corner in the content
        QPixmap badge;                 // the decision badge, from the shared badges
        QPixmap labels;                // the labels and the marks under the photo
        QPointF labelsAt;
    };
    // What the tile draws now: its load's picture, else while the load runs the one remembered for its request.
    imaging::SharedImage tileImage(const Tile& tile);
    void relayout();
    void syncTiles();
    // The range of tiles that hold a loader at the scroll position now: those
    // in view, a row either side and kRowsAhead rows more the way the last
    // scroll went, so that their pictures are read before they come into view.
    std::pair<std::size_t, std::size_t> liveRange() const;
    // The fonts of the badge and the labels, made again when the view's font changes.
    void updateFonts();
    TileTexts texts(const OverviewTileContent& content, const std::string* inspected, double width);
    // `text` in one of the tile's fonts, elided to `width` (none when 0) and
    // laid out once per text, font and width: laying texts out is most of
    // what drawing a tile's picture costs, and the group titles, the
    // decisions and a tile scrolled back repeat them.
    enum class TextFont { badge, title, small };
    struct LaidOutText {
        QStaticText text;
        qreal advance = 0;  // the shown text's width in its font
    };
    const LaidOutText& laidOut(const std::string& text, TextFont font, Qt::TextElideMode elide, double width);
    // The tile's ground (fill, border, highlight) with the thumbnail's black
    // ground, drawn once per look; `at` is the tile's corner in the picture.
    static constexpr double kGroundMargin = 4;  // room for the highlight ring
    const QPixmap& ground(const QPointF& at, const QSizeF& cellSize, const QPointF& photoAt, const QSizeF& photoSize,
                          const QColor& tone, bool highlighted);
    // A symbol drawn once per name, size, colour and scale.
    const QPixmap& symbol(const QString& name, int side, const QColor& color);
    // The decision badge's picture, drawn once per text, tone, font and scale.
    const QPixmap& badge(const std::string& status, const QColor& tone);
    void paintTile(QPainter& painter, std::size_t index, const OverviewBoardRow& row);
    // Draws `image` centred in `photo` (content coordinates), from the tile's
    // kept pixmap when it has one: a picture made at the box is copied as it
    // is, any other scaled once.
    void drawPhoto(QPainter& painter, const QRectF& photo, const imaging::SharedImage& image, Tile* tile);
    // The labels, the AI line and the inspection marks of tile `index`, in content coordinates.
    void drawLabels(QPainter& painter, std::size_t index, const OverviewTileContent& content,
                    const std::optional<std::string>& inspected);
    // The tiles whose loads landed: their pictures remembered, one drawing asked for them all.
    void takeLandings(const std::vector<platform::Uuid>& tiles);
    std::size_t indexAt(const QPoint& point) const;

    OverviewBoardModel& model_;
    OverviewImageLoader::Services services_;
    OverviewGridLayout layout_;
    std::unordered_map<platform::Uuid, Tile> tiles_;
    OverviewThumbnailMemory memory_;
    OverviewTileLandings landings_;
    std::size_t layoutsMade_ = 0;
    std::optional<std::pair<std::size_t, std::size_t>> synced_;  // the live range of the last sync
    std::pair<std::size_t, std::size_t> painted_{0, 0};
    bool fontsMade_ = false;
    std::uint64_t fontGeneration_ = 0;  // counts the times the fonts were made
    QFont baseFont_, badgeFont_, titleFont_, smallFont_;
    QHash<QString, QPixmap> symbols_;
    QHash<QString, QPixmap> grounds_;
    QHash<QString, QPixmap> badges_;
    QHash<QString, LaidOutText> laidOut_;
    std::optional<platform::Uuid> firstRow_;
    std::optional<platform::Uuid> hoveredGroup_;
    double lastSize_ = 0;
    bool scrollingDown_ = true;  // the way the last scroll went; down before any
};

}  // namespace selvarin::ui
