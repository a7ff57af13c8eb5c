#include "ui/loupe/FloatingComparisonView.h"

#include "ui/loupe/FilmstripStrip.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/loupe/FloatingLoupeOverlay.h"
#include "ui/loupe/FloatingTileWidget.h"

#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "ui/shell/QtWorkspaceWindow.h"
#include "ui/comparison/WorkspaceToolbar.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/canvas/PhotoCanvasServices.h"
#include "workspace/comparison/StoreWorkspaceSeams.h"
#include "workspace/comparison/TileActionsModel.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"
#include "workspace/loupe/ComparisonGridModel.h"
#include "workspace/shell/ShellSession.h"
#include "ui/widgets/WrappedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {
FloatingComparisonView::FloatingComparisonView(const FloatingComparisonViewSlices& store, ShellSession& session,
                                               PhotoCanvasServices& canvas, platform::MainQueue& mainQueue,
                                               LoupeDisplayController* display, QWidget* parent)
    : QWidget(parent), store_(store), session_(session), canvas_(canvas), mainQueue_(mainQueue) {
    setObjectName("legacyComparison");
    window_ = std::make_unique<QtWorkspaceWindow>(store_.viewEdits, session_, display);
    adapter_ = std::make_unique<StoreWorkspaceSeams>(session_, *window_);
    const WorkspaceSeams seams = adapter_->seams();
    layout_ = std::make_unique<WorkspaceLayoutModel>(store_.core, store_.navigation, store_.viewEdits, store_.display,
                                                     store_.images, seams.interface, mainQueue);
    controls_ = std::make_unique<WorkspaceControls>(store_.controls, *layout_, seams);
    toolbarModel_ = std::make_unique<WorkspaceToolbarModel>(store_.toolbar, *controls_, seams);
    model_ = std::make_unique<ComparisonGridModel>(store_.grid, seams.interface);
    actions_ = std::make_unique<TileActionsModel>(store_.tiles, seams.interface);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(5);
    // The toolbar comes with the page's first showing (below): the docked workspace's own stays the only
    // one in the window until then.

    note_ = new WrappedLabel(QString::fromUtf8(ComparisonGridRows::kQuickNote), this);
    note_->setObjectName("floating.quickNote");
    note_->setStyleSheet(QStringLiteral("color: #ff9500;"));
    note_->setContentsMargins(8, 0, 8, 0);
    rows->addWidget(note_);

    referenceBar_ = new QWidget(this);
    referenceBar_->setObjectName("floating.referenceBar");
    auto* bar = new QHBoxLayout(referenceBar_);
    bar->setContentsMargins(8, 0, 8, 0);
    referenceText_ = new QLabel(referenceBar_);
    referenceText_->setTextFormat(Qt::PlainText);
    referenceText_->setStyleSheet(QStringLiteral("color: #ffcc00;"));
    bar->addWidget(referenceText_);
    auto* next = new QPushButton(QString::fromUtf8(ComparisonGridRows::kNextCandidate), referenceBar_);
    connect(next, &QPushButton::clicked, this, [this] { model_->nextCandidate(); });
    bar->addWidget(next);
    bar->addStretch(1);
    referenceA_ = new QPushButton(QStringLiteral("A"), referenceBar_);
    referenceB_ = new QPushButton(QStringLiteral("B"), referenceBar_);
    connect(referenceA_, &QPushButton::clicked, this, [this] { model_->chooseAB(0); });
    connect(referenceB_, &QPushButton::clicked, this, [this] { model_->chooseAB(1); });
    bar->addWidget(referenceA_);
    bar->addWidget(referenceB_);
    rows->addWidget(referenceBar_);

    abRow_ = new QWidget(this);
    abRow_->setObjectName("floating.abRow");
    auto* ab = new QHBoxLayout(abRow_);
    ab->setContentsMargins(4, 4, 4, 4);
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(i == 0 ? QStringLiteral("A を表示") : QStringLiteral("B を表示"), abRow_);
        connect(button, &QPushButton::clicked, this, [this, i] { model_->chooseAB(static_cast<std::size_t>(i)); });
        ab->addWidget(button);
    }
    rows->addWidget(abRow_);

    // The grid scrolls the rows that do not fit (a tile is never lower than its lens needs).
    gridArea_ = new QScrollArea(this);
    gridArea_->setObjectName("floating.grid");
    gridArea_->setFrameShape(QFrame::NoFrame);
    gridArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridArea_->setWidgetResizable(false);
    gridArea_->setFocusPolicy(Qt::NoFocus);  // the culling keys stay the window's, never the grid's
    gridContent_ = new QWidget(gridArea_);
    gridContent_->setObjectName("floating.grid.content");
    gridArea_->setWidget(gridContent_);
    gridArea_->viewport()->installEventFilter(this);
    connect(gridArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeLenses(); });
    rows->addWidget(gridArea_, 1);

    filmstripArea_ = new QScrollArea(this);
    filmstripArea_->setObjectName("floating.filmstrip");
    filmstripArea_->setFixedHeight(static_cast<int>(ComparisonGridRows::kFilmstripHeight));
    filmstripArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    filmstripArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filmstripArea_->setFrameShape(QFrame::NoFrame);
    strip_ = new FilmstripStrip(*model_, store_.core, *canvas_.cache(), mainQueue, filmstripArea_);
    filmstripArea_->setWidget(strip_);
    connect(filmstripArea_->horizontalScrollBar(), &QScrollBar::valueChanged, strip_, [this] { strip_->follow(); });
    rows->addWidget(filmstripArea_);

    overlay_ = new FloatingLoupeOverlay(*this, this);
    liveToken_ = store_.loupe.liveLoupe().subscribe([this](const LiveLoupeState&) { liveChanged(); });
}

FloatingComparisonView::~FloatingComparisonView() {
    store_.loupe.liveLoupe().unsubscribe(liveToken_);
    // The overlay's controls and the tiles go before the models they read.
    delete overlay_;
    qDeleteAll(tiles_);
    tiles_.clear();
    qDeleteAll(spareTiles_);
    spareTiles_.clear();
}

FloatingLensCanvas* FloatingComparisonView::canvas(std::size_t tile) const {
    return tile < tiles_.size() ? tiles_[tile]->canvas() : nullptr;
}

QRect FloatingComparisonView::tilesArea() const {
    const QWidget* viewport = gridArea_->viewport();
    return QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
}

bool FloatingComparisonView::showsSelectionBar() const { return model_->rows().selectionBar; }

void FloatingComparisonView::refresh() {
    if (!isVisible()) return;
    if (!toolbar_) {
        toolbar_ = new WorkspaceToolbar(store_.core, *toolbarModel_, WorkspaceToolbar::HeaderRow::whole, this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, toolbar_);
    }
    toolbar_->setVisible(!session_.state().simpleInterface);
    if (toolbar_->isVisible()) toolbar_->refresh();
    const ComparisonGridRows rows = model_->rows();
    note_->setVisible(rows.quickNote);
    referenceBar_->setVisible(rows.referenceBar.has_value());
    if (rows.referenceBar) {
        referenceText_->setText(qs(rows.referenceBar->text));
        referenceA_->setVisible(rows.referenceBar->abButtons);
        referenceB_->setVisible(rows.referenceBar->abButtons);
    }
    abRow_->setVisible(rows.abRow.size() == 2);
    filmstripArea_->setVisible(rows.filmstrip);
    if (rows.filmstrip) strip_->refresh();
    rebuildTiles();
    placeGrid();
}

void FloatingComparisonView::rebuildTiles() {
    const std::vector<AssetRecord> assets = model_->comparisonAssets();
    std::vector<platform::Uuid> ids;
    for (const AssetRecord& a : assets) ids.push_back(a.id);
    if (ids != shown_) {
        // The tiles stay and show the new page's photos (a new tile costs the building and styling of its
        // widgets); a shorter page puts its last tiles aside, hidden, for a longer one to take again.
        while (tiles_.size() > ids.size()) {
            FloatingTileWidget* tile = tiles_.back();
            tiles_.pop_back();
            overlay_->remove(*tile->canvas());
            tile->hide();
            tile->showPhoto(platform::Uuid());  // lets its photo's images go
            spareTiles_.push_back(tile);
        }
        for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->showPhoto(ids[i]);
        while (tiles_.size() < ids.size()) {
            const platform::Uuid& id = ids[tiles_.size()];
            FloatingTileWidget* tile = nullptr;
            if (!spareTiles_.empty()) {
                tile = spareTiles_.back();
                spareTiles_.pop_back();
                tile->showPhoto(id);
            } else {
                tile = new FloatingTileWidget(*model_, *actions_, store_.staged, store_.core, store_.display,
                                              store_.loupe, canvas_, mainQueue_, id, gridContent_);
                tile->canvas()->setView(this);
            }
            tiles_.push_back(tile);
            overlay_->add(*tile->canvas());
            tile->show();
        }
        shown_ = ids;
    }
    const std::vector<FloatingTile> plans = model_->tiles();
    for (std::size_t i = 0; i < tiles_.size() && i < plans.size(); ++i) tiles_[i]->refresh(plans[i], assets[i], assets.size());
}

void FloatingComparisonView::placeGrid() {
    const std::vector<AssetRecord> assets = model_->comparisonAssets();
    // Every tile is at least as high as its photo view needs for its lens at the size lenses start at.
    int chrome = 0;
    for (const FloatingTileWidget* tile : tiles_) chrome = std::max(chrome, tile->chromeHeight());
    const QSize offered = gridArea_->viewport()->size();
    const std::vector<Rect> frames = ComparisonGridModel::tileFrames(
        assets.size(), model_->isPortraitSet(assets), Size{double(offered.width()), double(offered.height())},
        model_->minimumTileHeight(chrome));
    gridContent_->resize(offered.width(), static_cast<int>(std::ceil(ComparisonGridModel::contentHeight(frames))));
    for (std::size_t i = 0; i < tiles_.size() && i < frames.size(); ++i) {
        const Rect& f = frames[i];
        tiles_[i]->setGeometry(static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width),
                               static_cast<int>(f.height));
    }
    placeLenses();
}

bool FloatingComparisonView::eventFilter(QObject* watched, QEvent* event) {
    // The grid's viewport took a new size (the page's, or a scroll bar came or went): the tiles follow it.
    if (watched == gridArea_->viewport() && event->type() == QEvent::Resize) placeGrid();
    return QWidget::eventFilter(watched, event);
}

void FloatingComparisonView::placeLenses() {
    overlay_->setGeometry(rect());
    overlay_->raise();
    overlay_->place();
}

void FloatingComparisonView::liveChanged() {
    for (FloatingTileWidget* tile : tiles_) tile->canvas()->liveChanged();
    overlay_->place();
}

void FloatingComparisonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeGrid();
}

}  // namespace selvarin::ui
