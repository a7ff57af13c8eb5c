#include "ui/LoupeGridView.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "ui/PhotoCanvasWidget.h"
#include "ui/SymbolIcon.h"
#include "ui/WorkspaceCanvases.h"
#include "workspace/loupe/DockLoupe.h"
#include "workspace/comparison/LayoutEngine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace selvarin::ui {
namespace {

const QColor kMint(0, 199, 190);
const QColor kOrange(255, 149, 0);

QString qs(const std::string& text) { return QString::fromStdString(text); }

const AssetRecord* assetOf(const StoreCore& core, const platform::Uuid& id) {
    if (!core.project()) return nullptr;
    const auto& assets = core.project()->assets;
    const auto it = std::find_if(assets.begin(), assets.end(), [&id](const AssetRecord& a) { return a.id == id; });
    return it == assets.end() ? nullptr : &*it;
}

void tint(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

}  // namespace

LoupeGridView::LoupeGridView(WorkspaceCanvases& canvases, QWidget* parent) : QWidget(parent), canvases_(canvases) {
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

QString LoupeGridView::zoomText() const {
    const WorkspaceSlices& store = canvases_.services().store;
    const double m = store.loupe.liveLoupe().magnification().value_or(store.core.displaySettings().magnification);
    return QStringLiteral("%1%").arg(static_cast<long long>(std::llround(m * 100)));
}

void LoupeGridView::refresh() {
    const WorkspaceSlices& store = canvases_.services().store;
    singleMode_ = store.core.workflow().singletonReview;
    const auto& slots = store.core.presentation().presentation.slots;
    if (singleMode_) {
        for (Cell& c : cells_) delete c.frame;
        cells_.clear();
        const std::optional<PresentationSlot> slot = canvases_.services().dock.activeDockLoupeSlot();
        singleView_->setVisible(slot.has_value());
        placeholder_->setVisible(!slot);
        if (slot) {
            singleTitle_->setText(QStringLiteral("虫眼鏡：%1").arg(static_cast<long long>(slot->number)));
            const AssetRecord* asset = assetOf(store.core, slot->assetID);
            singleName_->setVisible(asset != nullptr);
            if (asset) singleName_->setText(qs(asset->originalName));
            ReviewState state = ReviewState::unreviewed;
            if (const ProjectReviewCatalog* catalog = store.core.reviewCatalog())
                if (const auto it = catalog->effectiveStates.find(slot->shotID); it != catalog->effectiveStates.end())
                    state = it->second;
            const char* word = state == ReviewState::keep     ? "採用"
                               : state == ReviewState::reject ? "不採用"
                               : state == ReviewState::hold   ? "保留"
                                                              : "未判定";
            singleDecision_->setText(QString::fromUtf8(word));
            tint(singleDecision_, state == ReviewState::keep     ? kMint
                                  : state == ReviewState::reject ? kOrange
                                                                 : QColor(160, 160, 160));
            single_->configure(*slot);
        }
    } else {
        singleView_->hide();
        placeholder_->hide();
        std::map<platform::Uuid, Cell> old;
        for (const Cell& c : cells_) old.emplace(c.slot.assetID, c);
        std::vector<Cell> next;
        QFont caption = font();
        caption.setPixelSize(11);
        for (const PresentationSlot& slot : slots) {
            Cell cell;
            if (const auto it = old.find(slot.assetID); it != old.end()) {
                cell = it->second;
                old.erase(it);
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
            cell.slot = slot;
            cell.number->setText(QString::number(static_cast<long long>(slot.number)));
            cell.canvas->configure(slot);
            next.push_back(cell);
        }
        for (auto& [id, cell] : old) delete cell.frame;
        cells_ = std::move(next);
    }
    refreshOverlays();
    refreshZoom();
    place();
}

void LoupeGridView::refreshOverlays() {
    // In the number mode only, every loupe whose photo is in the project shows it in the chosen corner.
    const WorkspaceSlices& store = canvases_.services().store;
    const bool numbers = store.display.state().photoInfoOverlayMode == PhotoInfoOverlayMode::number;
    auto overlayOf = [&](const PresentationSlot& slot) -> std::optional<PhotoInfoOverlay> {
        if (!numbers) return std::nullopt;
        const AssetRecord* asset = assetOf(store.core, slot.assetID);
        if (!asset) return std::nullopt;
        return PhotoInfoOverlay::of(store.core, store.display, *asset, slot.number);
    };
    for (const Cell& c : cells_) c.canvas->setOverlay(overlayOf(c.slot));
    if (singleMode_ && single_->slot()) single_->setOverlay(overlayOf(*single_->slot()));
}

void LoupeGridView::refreshZoom() {
    const QString text = zoomText();
    for (const Cell& c : cells_)
        if (c.zoom->text() != text) c.zoom->setText(text);
    if (singleZoom_->text() != text) singleZoom_->setText(text);
}

void LoupeGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void LoupeGridView::place() {
    if (singleMode_) {
        singleView_->setGeometry(rect());
        placeholder_->setGeometry(rect());
        return;
    }
    const std::int64_t count = std::max<std::int64_t>(static_cast<std::int64_t>(cells_.size()), 1);
    columns_ = LoupeGridLayout::columns(count, Size{static_cast<double>(width()), static_cast<double>(height())});
    const std::int64_t rows = (count + columns_ - 1) / columns_;
    const double cellWidth = std::max((width() - kSpacing * static_cast<double>(columns_ - 1)) /
                                          static_cast<double>(columns_), 10.0);
    const double cellHeight = std::max(height() / static_cast<double>(rows) - kSpacing, 24.0);
    // The grid is centred horizontally.
    const double used = cellWidth * static_cast<double>(columns_) + kSpacing * static_cast<double>(columns_ - 1);
    const double left = std::max((width() - used) / 2, 0.0);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const auto row = static_cast<std::int64_t>(i) / columns_, column = static_cast<std::int64_t>(i) % columns_;
        cells_[i].frame->setGeometry(QRectF(left + static_cast<double>(column) * (cellWidth + kSpacing),
                                            static_cast<double>(row) * (cellHeight + kSpacing), cellWidth, cellHeight)
                                         .toRect());
        cells_[i].frame->show();
    }
}

}  // namespace selvarin::ui
