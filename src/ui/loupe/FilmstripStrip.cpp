#include "ui/loupe/FilmstripStrip.h"

#include "storage/access/ActiveProjectContext.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "ui/widgets/AsyncThumbnailView.h"
#include "ui/widgets/QtStrings.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace selvarin::ui {

FilmstripStrip::FilmstripStrip(ComparisonGridModel& model, const StoreCore& core, imaging::ImageCache& cache,
                               platform::MainQueue& mainQueue, QWidget* parent)
    : QWidget(parent), model_(model), core_(core), cache_(cache), mainQueue_(mainQueue) {
    setObjectName("floating.filmstrip.strip");
}

FilmstripStrip::~FilmstripStrip() = default;

std::size_t FilmstripStrip::thumbnails() const {
    return static_cast<std::size_t>(std::count_if(thumbnails_.begin(), thumbnails_.end(), [](auto* t) { return t != nullptr; }));
}

void FilmstripStrip::refresh() {
    const std::vector<FilmstripCell> cells = model_.filmstrip();
    bool same = cells.size() == cells_.size();
    for (std::size_t i = 0; same && i < cells.size(); ++i) same = cells[i].assetID == cells_[i].assetID;
    if (!same) {
        qDeleteAll(thumbnails_);
        thumbnails_.assign(cells.size(), nullptr);
    }
    cells_ = cells;
    const FilmstripWindow all = FilmstripWindow::of(cells_.size(), 0, 0);
    resize(static_cast<int>(all.contentWidth), static_cast<int>(ComparisonGridRows::kFilmstripHeight) - 14);
    follow();
    update();
}

void FilmstripStrip::follow() {
    auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    const double offset = area ? area->horizontalScrollBar()->value() : 0;
    const double width = area ? area->viewport()->width() : this->width();
    const FilmstripWindow window = FilmstripWindow::of(cells_.size(), offset, width);
    const auto& context = core_.open().activeContext;
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!context || !catalog) return;
    for (std::size_t i = window.first; i < window.end; ++i) {
        if (thumbnails_[i]) continue;
        const AssetRecord* found = catalog->asset(cells_[i].assetID, core_.project()->assets);
        if (!found) continue;
        auto* thumbnail = new AsyncThumbnailView(cache_, mainQueue_, context->root() / found->currentRelativePath, 220, this);
        const int x = static_cast<int>(FilmstripWindow::cellX(i) + FilmstripWindow::kCellPadding);
        thumbnail->setGeometry(x, 6 + 3, static_cast<int>(FilmstripWindow::kCellWidth), height() - 6 - 3 - 22);
        thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        thumbnail->show();
        thumbnails_[i] = thumbnail;
    }
}

void FilmstripStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.35f);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const QRectF cell(FilmstripWindow::cellX(i), 6, FilmstripWindow::kCellWidth + 2 * FilmstripWindow::kCellPadding,
                          height() - 12);
        if (cells_[i].chosen) painter.fillRect(cell, accent);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(cell.left(), cell.bottom() - 18, cell.width(), 16), Qt::AlignCenter, qs(cells_[i].label));
    }
}

void FilmstripStrip::mouseReleaseEvent(QMouseEvent* event) {
    const double x = event->position().x();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double left = FilmstripWindow::cellX(i);
        if (x >= left && x < left + FilmstripWindow::kCellWidth + 2 * FilmstripWindow::kCellPadding) {
            model_.filmstripClick(cells_[i].assetID);
            return;
        }
    }
}

}  // namespace selvarin::ui
