/*
 * Draws the board's rows as a scrolling grid of photo tiles and keeps image loaders just for the
 * tiles in or near view. A refresh, a resize or a scroll leads to syncTiles(), which makes tiles,
 * sets their requests and priorities and drops those out of range; finished loads come back
 * through landings_ to takeLandings(), which repaints their tiles. Loading, painting and hit tests
 * all read layout_, so relayout() has to run before syncTiles() when the rows, the width or the
 * tile size change. The layout is in content coordinates, and the scroll bar's value is the shift
 * to the viewport's.
 */
#include "ui/board/OverviewGridView.h"

#include "agent/screens/VisualCullPanels.h"
#include "ui/canvas/ImageDrawing.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/agent/VisualInspectionBadgePopover.h"
#include "ui/board/OverviewBoardColors.h"
#include "ui/board/OverviewZoomCursor.h"

#include <QHelpEvent>
#include <QToolTip>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace selvarin::ui {

namespace {

QRectF qrect(const Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

}  // namespace

// landings_ takes its queue from services_, as the parameter has been moved from by then. So
// services_ has to be declared before landings_, and mainQueue must not be null.
OverviewGridView::OverviewGridView(OverviewBoardModel& model, OverviewImageLoader::Services services, QWidget* parent)
    : QAbstractScrollArea(parent),
      model_(model),
      services_(std::move(services)),
      landings_(*services_.mainQueue, [this](const std::vector<platform::Uuid>& tiles) { takeLandings(tiles); }) {
    setObjectName("overview.grid");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, and with it the columns and the
    // content's height that decide whether a bar is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, move events arrive just while a button is held, and hovering would not
    // highlight a group.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
}

OverviewGridView::~OverviewGridView() = default;

// Null when the asset has no live tile. The pointer is good until a sync drops the tile, so it is
// not to be kept.
const OverviewImageLoader* OverviewGridView::loader(const platform::Uuid& assetID) const {
    const auto found = tiles_.find(assetID);
    return found == tiles_.end() ? nullptr : found->second.loader.get();
}

// Takes a position among the visible rows. The answer is null past their end and for a row without
// a live tile.
imaging::SharedImage OverviewGridView::shownImage(std::size_t index) {
    const auto& rows = model_.board().visibleRows();
    if (index >= rows.size()) return nullptr;
    const auto found = tiles_.find(rows[index].entry.assetID);
    if (found == tiles_.end()) return nullptr;
    return tileImage(found->second);
}

imaging::SharedImage OverviewGridView::tileImage(const Tile& tile) {
    // Only the current load's picture: one remembered from before may show
    // an earlier state of the file, and its load checks that first.
    return tile.loader->image(tile.request);
}

// Stores the delivered pictures and repaints the tiles they belong to. The list holds asset ids
// and not tiles, since a tile can be dropped between its load's end and this call; such ids are
// skipped.
void OverviewGridView::takeLandings(const std::vector<platform::Uuid>& landed) {
    // The highlight ring is drawn outside the cell, so the repainted area reaches past it by the
    // ground's margin and one pixel more.
    constexpr int margin = static_cast<int>(kGroundMargin) + 1;
    QRegion dirty;
    for (const platform::Uuid& id : landed) {
        const auto found = tiles_.find(id);
        if (found == tiles_.end()) continue;
        Tile& tile = found->second;
        // A delivered picture is remembered, with the file's state it shows,
        // for the tile's next return; a first look is not (its load still reads the picture).
        if (tile.request && !tile.loader->showsFirstLook())
            if (imaging::SharedImage image = tile.loader->image(tile.request)) {
                // The shot from the tile's making is used if it holds the very image the loader
                // shows. Otherwise a shot with that image and its other fields empty or 0 is
                // remembered.
                std::optional<OverviewTileShot> shot = tile.making->landed();
                if (!shot || shot->image != image) shot = OverviewTileShot{image, {}, 0, 0};
                memory_.remember(*tile.request, std::move(*shot));
            }
        // tile.index was set by the last sync, while the scroll position is read now, so the area
        // is where the tile stands at present.
        dirty += tileRect(tile.index).adjusted(-margin, -margin, margin, margin);
    }
    // Only those tiles are drawn again, all in one update.
    if (!dirty.isEmpty()) viewport()->update(dirty);
}

// Gives the room for a picture in device pixels. The first thumbnail stands for all of them, as
// the tiles share one size. A thumbnail 150 wide loses 3 on each side, and at a scale of 1.5 the
// remaining 144 become 216. An empty layout gives an invalid size.
QSize OverviewGridView::pictureBox() const {
    if (layout_.count == 0) return {};
    const QSizeF room = qrect(layout_.thumbnail(0)).adjusted(3, 3, -3, -3).size() * devicePixelRatioF();
    return {std::max(1, static_cast<int>(std::floor(room.width()))), std::max(1, static_cast<int>(std::floor(room.height())))};
}

// Shifts the tile from content to viewport coordinates and widens it to whole pixels, so an update
// covers partly filled edges. An index past the layout gives an empty rectangle.
QRect OverviewGridView::tileRect(std::size_t index) const {
    if (index >= layout_.count) return {};
    return qrect(layout_.tile(index)).translated(0, -verticalScrollBar()->value()).toAlignedRect();
}

QRect OverviewGridView::thumbnailRect(std::size_t index) const {
    if (index >= layout_.count) return {};
    return qrect(layout_.thumbnail(index)).translated(0, -verticalScrollBar()->value()).toAlignedRect();
}

// The layout comes first, because the scroll range has to fit the new content before the position
// is set, and syncTiles() reads both.
void OverviewGridView::refresh() {
    const auto& rows = model_.board().visibleRows();
    const std::optional<platform::Uuid> first = rows.empty() ? std::nullopt : std::optional(rows.front().entry.assetID);
    relayout();
    // A new first row (a new filter, order or snapshot) starts at the top.
    if (first != firstRow_) {
        firstRow_ = first;
        // If the value changes, this runs scrollContentsBy() at once, which may already sync the
        // tiles.
        verticalScrollBar()->setValue(0);
    }
    // Needed even when the range of tiles is the same, since the same positions may now hold other
    // assets or other requests.
    syncTiles();
    viewport()->update();
}

void OverviewGridView::relayout() {
    const auto& rows = model_.board().visibleRows();
    // One row with a choice is enough to set the flag for the whole grid, whose cells share one
    // height.
    const bool withAI = std::any_of(rows.begin(), rows.end(), [](const OverviewBoardRow& r) { return r.choice.has_value(); });
    const OverviewGridLayout next = OverviewGridLayout::make(viewport()->width(), model_.thumbnailSize(), rows.size(), withAI);
    // The first call takes its layout whatever the values are, because nothing has been made yet
    // to compare with.
    const bool same = layoutsMade_ > 0 && next.count == layout_.count && next.columns == layout_.columns &&
                      next.thumbnailSize == layout_.thumbnailSize && next.originX == layout_.originX &&
                      next.cellHeight == layout_.cellHeight && next.contentHeight == layout_.contentHeight;
    if (!same) {
        layout_ = next;
        ++layoutsMade_;
        // An empty synced_ differs from any range, so the next scroll syncs even if it lands on
        // the same indexes as before.
        synced_.reset();
    }
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content 2000.3 high in a viewport of 800 gives a range of 0 to 1201; content that fits gives
    // 0 to 0. A smaller range can move the value and so run scrollContentsBy() from here, which is
    // why layout_ is replaced first.
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(layout_.contentHeight)) - viewport()->height()));
}

// Gives the first index and the one past the last of the tiles that should have loaders. With rows
// 200 apart, scrolling down at 1000, the range starts at 800. The height adds both margins,
// because the start has moved up by the first of them.
std::pair<std::size_t, std::size_t> OverviewGridView::liveRange() const {
    const double top = verticalScrollBar()->value();
    const double row = layout_.cellHeight + OverviewGridLayout::kRowSpacing;
    // A row either side, and the rows the scroll goes towards.
    const double before = row * (scrollingDown_ ? 1 : 1 + kRowsAhead);
    const double after = row * (scrollingDown_ ? 1 + kRowsAhead : 1);
    return layout_.visible(top - before, viewport()->height() + before + after);
}

// Brings tiles_ in line with the rows and the scroll position. Repeating it without a change is
// cheap: tiles are found by asset, and an unchanged request keeps its fit and its remembered
// picture.
void OverviewGridView::syncTiles() {
    const auto& rows = model_.board().visibleRows();
    const auto [first, last] = liveRange();
    synced_ = std::pair(first, last);
    // The tiles in view load first, the row either side after them, the rows ahead of the scroll last.
    const auto [shownFirst, shownLast] = layout_.visible(verticalScrollBar()->value(), viewport()->height());
    const double rowHeight = layout_.cellHeight + OverviewGridLayout::kRowSpacing;
    const auto [nearFirst, nearLast] =
        layout_.visible(verticalScrollBar()->value() - rowHeight, viewport()->height() + 2 * rowHeight);
    const double scale = devicePixelRatioF();
    const QSize box = pictureBox();
    std::unordered_set<platform::Uuid> live;
    live.reserve(last - first);
    for (std::size_t i = first; i < last && i < rows.size(); ++i) {
        const OverviewBoardRow& row = rows[i];
        live.insert(row.entry.assetID);
        // Keyed by asset, so a tile keeps its loader and picture when a new order moves it within
        // the range. A first lookup creates an empty tile, which the missing loader gives away.
        Tile& tile = tiles_[row.entry.assetID];
        if (!tile.loader) {
            // The tile's loads make its picture at the size it is drawn, or take back the one it showed before.
            tile.making = std::make_shared<OverviewTilePicture>();
            // Each loader gets its own copy of the services, with the functions wrapped around
            // this tile's making. services_ keeps the plain ones, so the wrapping does not pile up
            // from tile to tile.
            OverviewImageLoader::Services services = services_;
            services.preview = OverviewTilePicture::preview(tile.making, services_.preview, services_.fileState);
            // An unset `first` stays unset; a wrapper around it would look to the loader like a
            // function it can call.
            if (services_.first)
                services.first = OverviewTilePicture::first(tile.making, services_.first, services_.fileState);
            // The callback keeps the asset's id rather than a reference to the tile, which may be
            // erased before the landing is handled.
            tile.loader = std::make_unique<OverviewImageLoader>(
                std::move(services), [this, id = row.entry.assetID] { landings_.landed(id); });
        }
        // Set on each sync, since a tile that stays live can change its place; takeLandings()
        // repaints by this index.
        tile.index = i;
        tile.request = model_.tileRequest(row, scale);
        // Both values have to be in place before load() below starts work on the new request.
        if (tile.request != tile.loader->request()) {
            // A new load: what it is to fit, and the picture it may take again.
            tile.making->setFit(box.width(), box.height());
            tile.making->setRemembered(tile.request ? memory_.find(*tile.request) : std::nullopt);
        }
        const bool shown = i >= shownFirst && i < shownLast;
        const bool near = i >= nearFirst && i < nearLast;
        // Called for unchanged requests too, because the priority has to follow the scroll: a tile
        // loaded ahead at low priority rises to normal and then to high as it comes into view.
        tile.loader->load(tile.request, shown  ? platform::OperationPriority::high
                                        : near ? platform::OperationPriority::normal
                                               : platform::OperationPriority::low);
    }
    // Tiles out of range stop their decode and go.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (live.contains(it->first)) {
            ++it;
        } else {
            // The tile's cached layers go with it. A picture that was delivered stays in memory_,
            // for the tile's next return.
            it->second.loader->cancel();
            it = tiles_.erase(it);
        }
    }
}

void OverviewGridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    // Run even if the layout came out the same, as a taller viewport alone brings more rows into
    // range.
    syncTiles();
}

void OverviewGridView::scrollContentsBy(int dx, int dy) {
    // What is drawn moves with the content; only the band it uncovers is
    // painted. Then the loaders (whose changes repaint their tiles at the new
    // place): the rows and the requests are as the last sync left them, so
    // only a new range of tiles in view changes them.
    viewport()->scroll(dx, dy);
    // Qt passes the old value minus the new one, so scrolling down gives a negative dy. The
    // direction has to be updated before liveRange() is asked, because that reaches further on the
    // side the scroll goes to. A purely sideways call leaves it alone.
    if (dy != 0) scrollingDown_ = dy < 0;
    if (synced_ != liveRange()) syncTiles();
}

// Takes a point in the viewport. Callers have to compare the answer with the number of rows before
// they use it.
std::size_t OverviewGridView::indexAt(const QPoint& point) const {
    return layout_.tileAt(point.x(), point.y() + verticalScrollBar()->value());
}

void OverviewGridView::mouseMoveEvent(QMouseEvent* event) {
    const auto& rows = model_.board().visibleRows();
    const std::size_t index = indexAt(event->position().toPoint());
    std::optional<platform::Uuid> group;
    if (index < rows.size()) group = rows[index].entry.groupID;
    // The tiles of the old and the new group can be anywhere in view, so the whole viewport is
    // repainted, but just when the group changes and not at each move.
    if (group != hoveredGroup_) {
        hoveredGroup_ = group;
        viewport()->update();
    }
    const bool overPhoto = index < rows.size() && model_.tile(rows[index]).thumbnailButton &&
                           thumbnailRect(index).contains(event->position().toPoint());
    if (overPhoto)
        viewport()->setCursor(OverviewZoomCursor::cursor(devicePixelRatioF()));
    else
        viewport()->setCursor(Qt::ArrowCursor);
    if (overPhoto)
        viewport()->setToolTip(QString::fromUtf8(OverviewBoardModel::kThumbnailHelp));
    else if (index < rows.size() && model_.tile(rows[index]).groupEnabled)
        viewport()->setToolTip(QString::fromUtf8(OverviewBoardModel::kGroupHelp));
    else
        viewport()->setToolTip({});
}

void OverviewGridView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    // Without this the last group would stay highlighted after the pointer has left the grid.
    if (hoveredGroup_) {
        hoveredGroup_.reset();
        viewport()->update();
    }
}

// One release does one thing, tested in this order: the inspection marks, the photo, then the rest
// of the tile, which opens the group.
void OverviewGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto& rows = model_.board().visibleRows();
    const std::size_t index = indexAt(event->position().toPoint());
    if (index >= rows.size()) return;
    const OverviewBoardRow row = rows[index];  // the call below may replace the rows
    // badgeRect() is in content coordinates while the event's point is in the viewport's, hence
    // the shift. Without inspections the same strip counts as part of the rest of the tile.
    QRectF badge = badgeRect(index);
    badge.translate(0, -verticalScrollBar()->value());
    if (!row.inspections.empty() && badge.contains(event->position())) {
        openBadge(index);
        return;
    }
    const OverviewTileContent tile = model_.tile(row);
    // A click on the photo ends here even if the photo is not a button, so it does not open the
    // group instead.
    if (thumbnailRect(index).contains(event->position().toPoint())) {
        if (tile.thumbnailButton) model_.inspect(row);
        return;
    }
    if (tile.groupEnabled) model_.openGroup(row);
}

void OverviewGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // The tiles' pictures are copied one to one on whole pixels: without
    // smooth scaling asked for, Qt copies them with its plain blend, not
    // through its span fill, which hands each picture's rows to its thread
    // pool and waits for them.
    painter.setRenderHint(QPainter::Antialiasing);
    // Has to run before the tiles are painted: a changed font empties the text cache and raises
    // the generation their looks are compared by.
    updateFonts();
    const auto& rows = model_.board().visibleRows();
    const int top = verticalScrollBar()->value();
    const auto [first, last] = layout_.visible(top, viewport()->height());
    painted_ = {first, std::min(last, rows.size())};
    // Only the tiles the paint's area meets (the pictures' landings repaint their own tiles).
    const QRegion& area = event->region();
    // Tiles are painted in content coordinates from here on. The event's region is still in the
    // viewport's, so the test below shifts each cell back, and widens it by the margin the
    // highlight ring needs.
    painter.translate(0, -top);
    for (std::size_t i = first; i < last && i < rows.size(); ++i) {
        const QRectF cell = qrect(layout_.tile(i)).translated(0, -top);
        if (!area.intersects(cell.adjusted(-kGroundMargin, -kGroundMargin, kGroundMargin, kGroundMargin).toAlignedRect()))
            continue;
        paintTile(painter, i, rows[i]);
    }
}

void OverviewGridView::updateFonts() {
    // baseFont_ starts as a default font that may equal font(), so the flag makes sure the first
    // call sets up the derived fonts.
    if (fontsMade_ && baseFont_ == font()) return;
    fontsMade_ = true;
    // The generation is part of each tile's look and of each badge's key, so labels and badges
    // made with the old font no longer match.
    ++fontGeneration_;
    baseFont_ = font();
    badgeFont_ = baseFont_;
    // From a 13 point base the badge and the small text get 11 and the title 12, with 7 as the
    // lower limit.
    badgeFont_.setPointSizeF(std::max(7.0, baseFont_.pointSizeF() - 2));
    badgeFont_.setBold(true);
    titleFont_ = baseFont_;
    titleFont_.setPointSizeF(std::max(7.0, baseFont_.pointSizeF() - 1));
    titleFont_.setWeight(QFont::DemiBold);
    smallFont_ = baseFont_;
    smallFont_.setPointSizeF(std::max(7.0, baseFont_.pointSizeF() - 2));
    symbols_.clear();
    // The keys of laidOut_ name a font's role and not the font itself, so old entries would still
    // match and has to be dropped here. badges_ needs no clearing, as its keys hold the
    // generation.
    laidOut_.clear();
}

namespace {

// Laid out with the font it is drawn in, so that its size, which places it, is that of the drawn text.
QStaticText staticText(const QString& text, const QFont& font) {
    QStaticText out(text);
    out.setTextFormat(Qt::PlainText);
    out.prepare(QTransform(), font);
    return out;
}

// `text` centred in height in `box`, from its left edge or centred across it.
void drawIn(QPainter& painter, const QRectF& box, const QStaticText& text, bool centred = false) {
    const QSizeF size = text.size();
    const qreal x = centred ? box.center().x() - size.width() / 2 : box.x();
    painter.drawStaticText(QPointF(x, box.center().y() - size.height() / 2), text);
}

}  // namespace

// Elides, lays out and caches a text by role, elide mode, width and content; a width of 0 turns
// eliding off. The returned reference lasts until the next call, which may clear or grow the
// cache.
const OverviewGridView::LaidOutText& OverviewGridView::laidOut(const std::string& text, TextFont font, Qt::TextElideMode elide,
                                             double width) {
    const QString key = QString::number(static_cast<int>(font)) + QLatin1Char('/') +
                        QString::number(static_cast<int>(elide)) + QLatin1Char('/') + QString::number(width) +
                        QLatin1Char('/') + qs(text);
    auto found = laidOut_.find(key);
    if (found != laidOut_.end()) return *found;
    // A new tile size or font lays the texts out anew: keep only the recent ones.
    if (laidOut_.size() > 4096) laidOut_.clear();
    const QFont& f = font == TextFont::badge ? badgeFont_ : font == TextFont::title ? titleFont_ : smallFont_;
    const QFontMetricsF metrics(f);
    const QString shown = width > 0 ? metrics.elidedText(qs(text), elide, width) : qs(text);
    // The advance is that of the text as shown, after eliding, and badge() takes its width from
    // it.
    return *laidOut_.insert(key, LaidOutText{staticText(shown, f), metrics.horizontalAdvance(shown)});
}

// Copies each text out of the cache before asking for the next, so no reference is held across
// calls.
OverviewGridView::TileTexts OverviewGridView::texts(const OverviewTileContent& content, const std::string* inspected,
                                                    double width) {
    TileTexts t;
    t.titleText = laidOut(content.groupTitle, TextFont::title, Qt::ElideRight, width).text;
    t.nameText = laidOut(content.originalName, TextFont::small, Qt::ElideMiddle, width).text;
    // The 15 taken off the width are the eye symbol's 11 and the gap of 4 that drawLabels() leaves
    // before this text.
    t.inspectedText = laidOut(inspected ? *inspected : std::string(), TextFont::small, Qt::ElideRight, width - 15).text;
    return t;
}

// Colour and scale are part of the key, so a theme change or a move to another screen makes a new
// pixmap. The reference lasts until the next call.
const QPixmap& OverviewGridView::symbol(const QString& name, int side, const QColor& color) {
    const QString key = name + QLatin1Char('/') + QString::number(side) + QLatin1Char('/') +
                        QString::number(color.rgba(), 16) + QLatin1Char('/') + QString::number(devicePixelRatioF());
    auto found = symbols_.find(key);
    if (found == symbols_.end()) {
        // The sizes follow the tile-size slider: keep only the recent ones.
        if (symbols_.size() > 32) symbols_.clear();
        found = symbols_.insert(key, symbolPixmap(name, side, color, devicePixelRatioF()));
    }
    return *found;
}

// Draws a cell's background, border, highlight ring and photo ground into one pixmap that tiles of
// the same look share. `at` is the cell's place inside the pixmap and holds the fraction lost when
// the tile's origin was floored, so tiles at different fractions get their own.
const QPixmap& OverviewGridView::ground(const QPointF& at, const QSizeF& cellSize, const QPointF& photoAt,
                                        const QSizeF& photoSize, const QColor& tone, bool highlighted) {
    const ThemeColors& colors = currentTheme();
    QColor fill = highlighted ? colors(SelvarinColorRole::accent) : colors(SelvarinColorRole::text);
    fill.setAlphaF(highlighted ? 0.14f : 0.055f);
    const QColor ring = colors(SelvarinColorRole::accent);
    const qreal ratio = devicePixelRatioF();
    // Everything that changes the drawing has to be in the key. The ring's colour counts as 0 for
    // a plain cell, which has no ring.
    const QString key = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9")
                            .arg(at.x())
                            .arg(at.y())
                            .arg(cellSize.width())
                            .arg(cellSize.height())
                            .arg(photoAt.x())
                            .arg(photoAt.y())
                            .arg(photoSize.width())
                            .arg(photoSize.height())
                            .arg(ratio) +
                        QStringLiteral(",%1,%2,%3,%4")
                            .arg(tone.rgba(), 0, 16)
                            .arg(fill.rgba(), 0, 16)
                            .arg(highlighted ? ring.rgba() : 0u, 0, 16)
                            .arg(highlighted ? 1 : 0);
    auto found = grounds_.find(key);
    if (found != grounds_.end()) return *found;
    // A new tile size or theme makes new looks: keep only the recent ones.
    if (grounds_.size() > 64) grounds_.clear();
    // The margin on both sides holds the ring, and the extra 1 makes room for the cell's
    // fractional offset.
    const QSizeF logical(cellSize.width() + 2 * kGroundMargin + 1, cellSize.height() + 2 * kGroundMargin + 1);
    QPixmap picture((logical * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cell(at, cellSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(cell, 10, 10);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tone, 1.5));
    // A pen 1.5 wide is centred on its line, so the inset of 0.75 puts the border's outer edge on
    // the cell's edge.
    painter.drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    if (highlighted) {
        painter.setPen(QPen(ring, 3));
        // Drawn 2 outside the cell with a pen 3 wide, the ring spans 0.5 to 3.5 beyond the edge.
        // kGroundMargin has to cover that, or the ring is cut off.
        painter.drawRoundedRect(cell.adjusted(-2, -2, 2, 2), 12, 12);
    }
    // The thumbnail's black ground; the picture, inset by 3, and the badge,
    // by 5, lie inside its rounded corners.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.86 * 255)));
    // photoAt counts from the cell's corner, so adding `at` gives the place in the pixmap.
    painter.drawRoundedRect(QRectF(at + photoAt, photoSize), 7, 7);
    // Ended before the pixmap is copied into the cache, so that no painter is still active on it.
    painter.end();
    return *grounds_.insert(key, picture);
}

// Draws a status text on a dark rounded shape, cached by text, colour, scale and font generation.
const QPixmap& OverviewGridView::badge(const std::string& status, const QColor& tone) {
    const qreal ratio = devicePixelRatioF();
    const QString key = QString::number(tone.rgba(), 16) + QLatin1Char('/') + QString::number(ratio) +
                        QLatin1Char('/') + QString::number(fontGeneration_) + QLatin1Char('/') + qs(status);
    auto found = badges_.find(key);
    if (found != badges_.end()) return *found;
    // A new font or scale makes new badges: keep only the recent ones.
    if (badges_.size() > 64) badges_.clear();
    const LaidOutText& text = laidOut(status, TextFont::badge, Qt::ElideNone, 0);
    const QFontMetricsF metrics(badgeFont_);
    // Leaves 5 at each side of the text and 3 above and below: an advance of 40 and a height of 15
    // give 50 by 21. Half the height as corner radius rounds the ends fully.
    const QRectF shape(0, 0, text.advance + 10, metrics.height() + 6);
    QPixmap picture((QSizeF(std::ceil(shape.width()) + 1, std::ceil(shape.height()) + 1) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.72 * 255)));
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setFont(badgeFont_);
    painter.setPen(tone);
    drawIn(painter, shape, text.text, true);
    painter.end();
    return *badges_.insert(key, picture);
}

// A tile's ground, badge and labels are reused while all of these are equal. A new value that
// affects how they are drawn has to be added here and in paintTile(), or tiles keep showing the
// old layers.
bool OverviewGridView::TileLook::operator==(const TileLook& o) const {
    return content == o.content && inspected == o.inspected && highlighted == o.highlighted && cell == o.cell &&
           photo == o.photo && ratio == o.ratio && text == o.text && secondary == o.secondary && accent == o.accent &&
           tone == o.tone && fonts == o.fonts;
}

// Paints one tile in content coordinates. The layers that do not depend on the picture are kept in
// the tile, so a landing costs little more than copying pixmaps.
void OverviewGridView::paintTile(QPainter& painter, std::size_t index, const OverviewBoardRow& row) {
    const OverviewTileContent content = model_.tile(row);
    const bool highlighted = hoveredGroup_ && *hoveredGroup_ == row.entry.groupID;
    const QRectF cell = qrect(layout_.tile(index));
    const QRectF photo = qrect(layout_.thumbnail(index));
    const QColor tone = overviewToneColor(content.tone);
    const auto found = tiles_.find(row.entry.assetID);
    Tile* tile = found == tiles_.end() ? nullptr : &found->second;
    const imaging::SharedImage image = tile ? tileImage(*tile) : nullptr;
    const auto inspections = VisualInspectionBadgeContent::make(row.inspections, model_.revision());
    const std::optional<std::string> inspected = inspections ? std::optional(inspections->label) : std::nullopt;
    // Floored so that the ground's pixmap starts on a whole logical pixel; the fraction is passed
    // to ground() and drawn inside it.
    const QPointF origin(std::floor(cell.x()) - kGroundMargin, std::floor(cell.y()) - kGroundMargin);
    const QPointF badgeAt(photo.x() + 5, photo.y() + 5);
    // A tile out of the live range (none after a sync) is drawn afresh.
    if (!tile) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(origin, ground(cell.topLeft() - origin, cell.size(), photo.topLeft() - cell.topLeft(),
                                          photo.size(), tone, highlighted));
        // Without a tile there is no loader and so no picture, and this draws the placeholder.
        drawPhoto(painter, photo, image, nullptr);
        painter.drawPixmap(badgeAt, badge(content.status, tone));
        drawLabels(painter, index, content, inspected);
        painter.restore();
        return;
    }
    // The ground and the badge and labels stay as they were drawn while their
    // look does; the picture between them is the only layer a landing changes.
    const ThemeColors& colors = currentTheme();
    TileLook look;
    look.content = content;
    look.inspected = inspected;
    look.highlighted = highlighted;
    look.cell = cell;
    look.photo = photo;
    look.ratio = devicePixelRatioF();
    look.text = colors(SelvarinColorRole::text).rgba();
    look.secondary = colors(SelvarinColorRole::secondaryText).rgba();
    look.accent = colors(SelvarinColorRole::accent).rgba();
    look.tone = tone.rgba();
    look.fonts = fontGeneration_;
    if (!tile->look || !(*tile->look == look)) {
        // The tile keeps its own shared copies, so clearing grounds_ or badges_ does not take the
        // pixmaps from it.
        tile->ground = ground(cell.topLeft() - origin, cell.size(), photo.topLeft() - cell.topLeft(), photo.size(), tone,
                              highlighted);
        tile->groundAt = origin;
        tile->badge = badge(content.status, tone);
        // The labels' layer: the cell under the photo, with the margin.
        const QRectF under(origin.x(), std::floor(photo.bottom()), cell.width() + 2 * kGroundMargin + 1,
                           std::ceil(cell.bottom() - std::floor(photo.bottom())) + kGroundMargin + 1);
        QPixmap labels((under.size() * look.ratio).toSize());
        labels.setDevicePixelRatio(look.ratio);
        labels.fill(Qt::transparent);
        QPainter into(&labels);
        into.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // drawLabels() works in content coordinates; the shift brings the strip's corner to the
        // pixmap's origin.
        into.translate(-under.topLeft());
        drawLabels(into, index, content, inspected);
        into.end();
        tile->labels = std::move(labels);
        tile->labelsAt = under.topLeft();
        // Moved last, because look.ratio is still read while the labels' pixmap is made.
        tile->look = std::move(look);
    }
    // The order matters: the photo lies on the dark ground, and the badge lies on the photo.
    painter.drawPixmap(tile->groundAt, tile->ground);
    drawPhoto(painter, photo, image, tile);
    painter.drawPixmap(badgeAt, tile->badge);
    painter.drawPixmap(tile->labelsAt, tile->labels);
}

void OverviewGridView::drawPhoto(QPainter& painter, const QRectF& photo, const imaging::SharedImage& image, Tile* tile) {
    if (!image || image->empty()) {
        const ThemeColors& colors = currentTheme();
        // The symbol takes 28 percent of the thumbnail's shorter side and at least 16: a side of
        // 100 gives 28, a side of 40 gives 16.
        const int side = std::max(16, static_cast<int>(std::min(photo.width(), photo.height()) * 0.28));
        const QPixmap& placeholder = symbol(QStringLiteral("photo"), side, colors(SelvarinColorRole::secondaryText));
        painter.drawPixmap(QRectF(photo.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), placeholder,
                           QRectF(QPointF(0, 0), QSizeF(placeholder.size())));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap made;
    QPixmap& pixmap = tile ? tile->pixmap : made;
    // Converting an image is costly, so a tile keeps the pixmap and makes it again when the
    // loader's image is another one. Without a tile the local pixmap serves for this one paint.
    if (!tile || tile->drawn != image || pixmap.isNull()) {
        const QSize box = pictureBox();
        // Made at the box on the worker: filling it on one side, it is copied as it is.
        const bool atBox = (image->width() == box.width() && image->height() <= box.height()) ||
                           (image->height() == box.height() && image->width() <= box.width());
        if (atBox) {
            pixmap = QPixmap::fromImage(wrap(*image));
        } else {
            // Fits the whole image into the box and keeps its proportions: 3000 by 2000 in a box
            // of 216 by 216 becomes 216 by 144. An image smaller than the box is enlarged.
            const QSize target = QSizeF(image->width(), image->height()).scaled(QSizeF(box), Qt::KeepAspectRatio).toSize();
            pixmap = QPixmap::fromImage(wrap(*image).scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        // The pixmap's size is in device pixels; the ratio makes Qt draw it at its logical size
        // without scaling it up.
        pixmap.setDevicePixelRatio(ratio);
        if (tile) tile->drawn = image;
    }
    // Placed on whole device pixels, the picture is copied rather than resampled.
    const QSizeF shown = QSizeF(pixmap.size()) / ratio;
    const QPointF corner = photo.center() - QPointF(shown.width() / 2, shown.height() / 2);
    // At a scale of 1.5 a corner at 10.5 is device pixel 15.75, which rounds to 16 and is drawn at
    // about 10.67.
    painter.drawPixmap(QPointF(std::round(corner.x() * ratio) / ratio, std::round(corner.y() * ratio) / ratio), pixmap);
}

// Draws the text under the photo in content coordinates, either straight to the viewport or,
// through a shifted painter, into a tile's label pixmap.
void OverviewGridView::drawLabels(QPainter& painter, std::size_t index, const OverviewTileContent& content,
                                  const std::optional<std::string>& inspected) {
    const ThemeColors& colors = currentTheme();
    const QRectF labels = qrect(layout_.labels(index));
    // Laid out for the drawing's width, on the device they are drawn on.
    const TileTexts t = texts(content, inspected ? &*inspected : nullptr, labels.width());
    // The title is faded just when the photo can be opened but the group cannot.
    const QColor text = content.groupEnabled || !content.thumbnailButton ? colors(SelvarinColorRole::text)
                                                                        : colors.faded(colors(SelvarinColorRole::text));
    painter.setFont(titleFont_);
    painter.setPen(text);
    drawIn(painter, QRectF(labels.x(), labels.y(), labels.width(), 16), t.titleText);
    painter.setFont(smallFont_);
    painter.setPen(colors(SelvarinColorRole::secondaryText));
    // The title takes the first 16 pixels and the name 15 more from 19 on, which leaves a gap of
    // 3.
    drawIn(painter, QRectF(labels.x(), labels.y() + 19, labels.width(), 15), t.nameText);
    if (content.aiLine) {
        painter.setPen(colors(SelvarinColorRole::text));
        // This line can wrap, so it is drawn directly and not through laidOut(), which makes
        // single elided lines. The painter still has the small font from the name above.
        painter.drawText(QRectF(labels.x(), labels.y() + OverviewGridLayout::kLabelLines + 5, labels.width(), 28),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qs(*content.aiLine));
    }
    if (inspected) {
        const QRectF marks = badgeRect(index);
        const int side = 11;
        const QPixmap& eye = symbol(QStringLiteral("eye"), side, colors(SelvarinColorRole::accent));
        painter.drawPixmap(QRectF(marks.x(), marks.center().y() - side / 2.0, side, side), eye,
                           QRectF(QPointF(0, 0), QSizeF(eye.size())));
        painter.setPen(colors(SelvarinColorRole::accent));
        drawIn(painter, marks.adjusted(side + 4, 0, 0, 0), t.inspectedText);
    }
}

// The strip for the inspection marks, 5 above the cell's bottom edge, in content coordinates.
// Drawing, clicks and help all use it, so what is seen and what reacts stay together; callers with
// a viewport point have to shift it by the scroll position.
QRectF OverviewGridView::badgeRect(std::size_t index) const {
    const QRectF cell = qrect(layout_.tile(index));
    const QRectF labels = qrect(layout_.labels(index));
    return {labels.x(), cell.bottom() - 5 - OverviewGridLayout::kMarks, labels.width(),
            static_cast<qreal>(OverviewGridLayout::kMarks)};
}

void OverviewGridView::openBadge(std::size_t index) {
    const auto& rows = model_.board().visibleRows();
    if (index >= rows.size()) return;
    // The content is made anew from the row and the model's revision at the time of the click; if
    // there is none, no popover opens.
    const auto badge = VisualInspectionBadgeContent::make(rows[index].inspections, model_.revision());
    if (!badge) return;
    auto* popover = new VisualInspectionBadgePopover(*badge, this);
    QRectF place = badgeRect(index);
    place.translate(0, -verticalScrollBar()->value());
    // The popover's top left corner goes to the strip's bottom left one, in screen coordinates.
    popover->move(viewport()->mapToGlobal(place.bottomLeft().toPoint()));
    popover->show();
}

bool OverviewGridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::size_t index = indexAt(help->pos());
        const auto& rows = model_.board().visibleRows();
        // Past the rows the rectangle stays empty, and an empty rectangle contains no point.
        QRectF place = index < rows.size() ? badgeRect(index) : QRectF();
        place.translate(0, -verticalScrollBar()->value());
        if (index < rows.size() && !rows[index].inspections.empty() && place.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), qs(VisualInspectionBadgeContent::kHelp), viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace selvarin::ui
