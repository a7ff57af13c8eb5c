/*
 * Turns the model's content into widgets in one of two modes, a grid of cells or a single large
 * loupe, with a placeholder when there is no shot. The single view and the placeholder are built
 * once in the constructor, while grid cells are made, reused and deleted as refresh compares the
 * new slots with the cells it has. Each refresh then updates overlays and zoom labels and ends in
 * place, which sets the geometry; a resize runs place alone, on the cells as they stand.
 */
#include "ui/loupe/LoupeGridView.h"

#include "model/DecisionLook.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/canvas/WorkspaceCanvases.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

namespace selvarin::ui {
namespace {

const QColor kMint(0, 199, 190);

// Changes the text colour alone: the label's own palette is copied first, so its other roles stay
// as they were.
void tint(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

}  // namespace

LoupeGridView::LoupeGridView(WorkspaceCanvases& canvases, QWidget* parent)
    : QWidget(parent),
      canvases_(canvases),
      model_(canvases.services().store.core, canvases.services().store.loupe, canvases.services().store.display,
             canvases.services().dock) {
    setObjectName("loupeGrid");
    QFont caption = font();
    caption.setPixelSize(11);

    singleView_ = new QWidget(this);
    singleView_->setObjectName("loupeGrid.single");
    auto* singleLayout = new QVBoxLayout(singleView_);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    singleLayout->setSpacing(0);
    auto* header = new QWidget(singleView_);
    header->setFixedHeight(26);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 0);
    headerLayout->setSpacing(6);
    singleTitle_ = new QLabel(header);
    singleName_ = new QLabel(header);
    // A file name is shown letter for letter; with automatic format detection, a name containing
    // something like "<b>" could be drawn as rich text.
    singleName_->setTextFormat(Qt::PlainText);
    singleName_->setProperty("secondary", true);
    singleDecision_ = new QLabel(header);
    singleZoom_ = new QLabel(header);
    for (QLabel* l : {singleTitle_, singleName_, singleDecision_, singleZoom_}) l->setFont(caption);
    headerLayout->addWidget(singleTitle_);
    headerLayout->addWidget(singleName_);
    headerLayout->addStretch(1);
    headerLayout->addWidget(singleDecision_);
    headerLayout->addWidget(singleZoom_);
    singleLayout->addWidget(header);
    single_ = new PhotoCanvasWidget(canvases_, true, singleView_);
    singleLayout->addWidget(single_, 1);

    placeholder_ = new QWidget(this);
    placeholder_->setObjectName("loupeGrid.placeholder");
    auto* placeLayout = new QVBoxLayout(placeholder_);
    placeLayout->setSpacing(8);
    placeLayout->addStretch(1);
    auto* symbol = new QLabel(placeholder_);
    symbol->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), 28, QColor(160, 160, 160), devicePixelRatioF()));
    placeLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("表示する写真がありません"), placeholder_);
    text->setProperty("secondary", true);
    placeLayout->addWidget(text, 0, Qt::AlignHCenter);
    placeLayout->addStretch(1);
}

void LoupeGridView::refresh() {
    const LoupeGridContent content = model_.content();
    singleMode_ = content.singleMode;
    if (singleMode_) {
        // Deleting a frame also deletes its labels and canvas, which are its Qt children. The
        // cells hold raw pointers to them, so the list is emptied at once, before the overlay and
        // zoom passes walk it.
        for (Cell& c : cells_) delete c.frame;
        cells_.clear();
        singleView_->setVisible(content.single.has_value());
        placeholder_->setVisible(!content.single);
        if (const auto& single = content.single) {
            singleTitle_->setText(qs(single->title));
            // Without a file name the label is hidden, since its text is not reset and would still
            // name an earlier shot.
            singleName_->setVisible(single->fileName.has_value());
            if (single->fileName) singleName_->setText(qs(*single->fileName));
            singleDecision_->setText(QString::fromUtf8(reviewStateWord(single->decision)));
            // The colour is looked up on each refresh because it depends on both the decision and
            // the current theme, and the label keeps a fixed colour once tinted.
            tint(singleDecision_, currentTheme()(reviewStateColor(single->decision)));
            single_->configure(single->slot);
        }
    } else {
        singleView_->hide();
        placeholder_->hide();
        std::map<platform::Uuid, Cell> old;
        for (const Cell& c : cells_) old.emplace(c.slot.assetID, c);
        // The cells of photos that left, in their order, for the photos that
        // came: the next group's page takes the cells of the one before.
        std::vector<Cell> spare;
        {
            // Cells are matched by photo, so a photo that stays keeps its canvas. For example,
            // going from A, B, C to C, D, E leaves A and B spare: C keeps its own cell, D takes
            // A's and E takes B's. The set must be complete before spares are picked, or a photo
            // that comes later in the new list would lose its cell.
            std::set<platform::Uuid> staying;
            for (const PresentationSlot& slot : content.cells) staying.insert(slot.assetID);
            for (const Cell& c : cells_)
                if (!staying.contains(c.slot.assetID)) spare.push_back(c);
            // Spare cells must leave this map, because what remains in it after the loop is
            // deleted, and a spare's frame may by then belong to a new photo.
            for (const Cell& c : spare) old.erase(c.slot.assetID);
        }
        std::size_t nextSpare = 0;
        std::vector<Cell> next;
        QFont caption = font();
        caption.setPixelSize(11);
        // The new list is built in the content's order, wherever each cell came from, so the
        // position in cells_ is also the position in the grid.
        for (const PresentationSlot& slot : content.cells) {
            Cell cell;
            if (const auto it = old.find(slot.assetID); it != old.end()) {
                cell = it->second;
                old.erase(it);
            } else if (nextSpare < spare.size()) {
                cell = spare[nextSpare++];
            } else {
                cell.frame = new QWidget(this);
                cell.frame->setObjectName("loupeGrid.cell");
                auto* layout = new QVBoxLayout(cell.frame);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                auto* header = new QWidget(cell.frame);
                header->setFixedHeight(kCellHeader);
                auto* headerLayout = new QHBoxLayout(header);
                headerLayout->setContentsMargins(4, 0, 4, 0);
                headerLayout->setSpacing(5);
                cell.number = new QLabel(header);
                cell.zoom = new QLabel(header);
                for (QLabel* l : {cell.number, cell.zoom}) {
                    l->setFont(caption);
                    tint(l, kMint);
                }
                headerLayout->addWidget(cell.number);
                headerLayout->addStretch(1);
                headerLayout->addWidget(cell.zoom);
                layout->addWidget(header);
                cell.canvas = new PhotoCanvasWidget(canvases_, true, cell.frame);
                layout->addWidget(cell.canvas, 1);
            }
            // A reused cell still carries its former photo. The stored slot has to be replaced
            // too, as the overlay pass and the next refresh's matching both read it.
            cell.slot = slot;
            cell.number->setText(QString::number(static_cast<long long>(slot.number)));
            cell.canvas->configure(slot);
            next.push_back(cell);
        }
        for (auto& [id, cell] : old) delete cell.frame;  // a photo listed twice keeps one cell
        // Spares nobody took go away: from A, B, C to D alone, D takes A's cell and the frames of
        // B and C are deleted.
        for (; nextSpare < spare.size(); ++nextSpare) delete spare[nextSpare].frame;
        cells_ = std::move(next);
    }
    // These run after the cells are settled: a new cell has an empty zoom label and no geometry,
    // and a reused one may still have its former photo's overlay.
    refreshOverlays();
    refreshZoom();
    place();
}

void LoupeGridView::refreshOverlays() {
    for (const Cell& c : cells_) c.canvas->setOverlay(model_.overlay(c.slot));
    if (singleMode_ && single_->slot()) single_->setOverlay(model_.overlay(*single_->slot()));
}

// One text serves every label, and it is written only where it differs. The single view's label is
// updated even while hidden, so it is right when that mode returns.
void LoupeGridView::refreshZoom() {
    const QString text = qs(model_.zoomText());
    for (const Cell& c : cells_)
        if (c.zoom->text() != text) c.zoom->setText(text);
    if (singleZoom_->text() != text) singleZoom_->setText(text);
}

void LoupeGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void LoupeGridView::place() {
    // Both widgets get the full area although refresh shows just one of them, so switching between
    // them needs no new layout. The column count keeps its last grid value.
    if (singleMode_) {
        singleView_->setGeometry(rect());
        placeholder_->setGeometry(rect());
        return;
    }
    const LoupeGridPlacement placement =
        LoupeGridModel::place(cells_.size(), Size{static_cast<double>(width()), static_cast<double>(height())});
    columns_ = placement.columns;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const Rect& r = placement.cells[i];
        // The rectangle is rounded to whole pixels. A child added to a window already on screen
        // stays hidden until shown, and showing it after its geometry is set keeps it from
        // appearing at a default position.
        cells_[i].frame->setGeometry(QRectF(r.x, r.y, r.width, r.height).toRect());
        cells_[i].frame->show();
    }
}

}  // namespace selvarin::ui
