#include "ui/comparison/PhotoTileWidget.h"

#include "model/DecisionLook.h"
#include "ui/comparison/PhotoDecisionButtons.h"
#include "ui/comparison/TileDecorations.h"
#include "ui/inspection/InspectionDecisionStrip.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/inspection/InspectionPositionMenu.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "ui/widgets/ElidingToolButton.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/widgets/ThemedSymbol.h"
#include "ui/canvas/WorkspaceCanvases.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>


namespace selvarin::ui {
namespace {

constexpr const char* kFaceMenuHelp = "この写真で確認する顔と目元を選びます。元写真は変更せず、Ctrl+Zで戻せます。";

QColor colourOf(const DecisionColour& c) {
    if (c.systemGray) return QColor(142, 142, 147, 115);  // the system grey at 0.45
    return QColor(c.red, c.green, c.blue);
}

const QColor kKeep(158, 211, 178);
const QColor kOrange(255, 149, 0);
const QColor kPurple(175, 82, 222);

QFont captionFont(const QFont& base, double size, bool bold = false) {
    QFont f = base;
    f.setPixelSize(static_cast<int>(size));
    f.setBold(bold);
    return f;
}

}  // namespace

// The frames, the badge and the shown marker over the tile; takes no clicks.
class PhotoTileWidget::Overlay final : public QWidget {
public:
    explicit Overlay(PhotoTileWidget& tile) : QWidget(&tile), tile_(tile) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const PhotoTile& t = tile_.tile();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = colourOf(t.colour);
        const double w = t.frameWidth;
        p.setPen(QPen(colour, w));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2));
        if (t.marked) {
            p.setPen(QPen(kPurple, 3));
            p.drawRect(QRectF(rect()).adjusted(5, 5, -5, -5));
        }
        // The badges, over the photo's top corners.
        paintTileBadges(p, tile_.canvas()->geometry(),
                        TileBadgeLook{qs(t.badgeWord), qs(t.badgeSymbol), colour, t.shown}, font(), 6,
                        devicePixelRatioF());
    }

private:
    PhotoTileWidget& tile_;
};

PhotoTileWidget::PhotoTileWidget(WorkspaceCanvases& canvases, PhotoGridModel& grid, TileActionsModel& actions,
                                 QWidget* parent)
    : QWidget(parent), canvases_(canvases), grid_(grid), tileActions_(actions) {
    setObjectName("photoTile");
    // Compact controls: the photo keeps most of the tile.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px 6px; min-height: 18px; max-height: 20px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->setSpacing(4);
    number_ = new QLabel(this);
    number_->setObjectName("photoTile.number");
    number_->setFont(captionFont(font(), 12, true));
    QPalette keep = number_->palette();
    keep.setColor(QPalette::WindowText, kKeep);
    number_->setPalette(keep);
    header->addWidget(number_);
    name_ = new QLabel(this);
    name_->setObjectName("photoTile.name");
    name_->setFont(captionFont(font(), 11));
    name_->setTextFormat(Qt::PlainText);
    name_->setMinimumWidth(10);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(name_, 1);
    recheck_ = new QLabel(QStringLiteral("再確認必要"), this);
    QPalette orange = recheck_->palette();
    orange.setColor(QPalette::WindowText, kOrange);
    recheck_->setPalette(orange);
    recheck_->setFont(captionFont(font(), 11));
    header->addWidget(recheck_);
    // The inspection page: where the shot's own loupe stands, and its faces to move it to.
    position_ = new QToolButton(this);
    position_->setObjectName("photoTile.position");
    position_->setText(QString::fromUtf8(InspectionPositionMenu::kTitle));
    position_->setFont(captionFont(font(), 11));
    position_->setPopupMode(QToolButton::InstantPopup);
    auto* positionItems = new QMenu(position_);
    positionItems->setObjectName("photoTile.position.menu");
    connect(positionItems, &QMenu::aboutToShow, this, [this, positionItems] {
        positionItems->clear();
        StoreCore& core = canvases_.services().store.core;
        const InspectionPositionMenu menu = InspectionPositionMenu::of(core, tile_.slot.shotID);
        positionItems->addAction(qs(menu.current))->setEnabled(false);
        for (const InspectionPositionMenu::Item& item : menu.faces) {
            const PresentationSlot slot = tile_.slot;
            const NormalizedPoint point = item.point;
            positionItems->addAction(qs(item.title), this,
                                     [&core, slot, point] { InspectionPositionMenu::choose(core, slot, point); });
        }
    });
    position_->setMenu(positionItems);
    position_->hide();
    header->addWidget(position_);
    // Face mode: the photo's face caption, opening the menu of its faces, in a
    // row of its own under the header so that the file name and the buttons
    // keep their room; a caption longer than the tile is shortened.
    faceMenu_ = new ElidingToolButton(this);
    faceMenu_->setObjectName("photoTile.faceMenu");
    faceMenu_->setFont(captionFont(font(), 11));
    faceMenu_->setPopupMode(QToolButton::InstantPopup);
    faceMenu_->setToolTip(qs(kFaceMenuHelp));
    auto* faceItems = new QMenu(faceMenu_);
    connect(faceItems, &QMenu::aboutToShow, this, [this, faceItems] {
        faceItems->clear();
        addFaceItems(*faceItems);
    });
    faceMenu_->setMenu(faceItems);
    faceMenu_->hide();
    reference_ = new QPushButton(this);
    reference_->setObjectName("photoTile.reference");
    reference_->setFont(captionFont(font(), 11));
    reference_->setToolTip(QStringLiteral("この写真を比較の基準にして、虫眼鏡の位置を合わせます。"));
    connect(reference_, &QPushButton::clicked, this, [this] {
        tileActions_.reference(tile_.slot.assetID);
        refreshActions();
    });
    header->addWidget(reference_);
    fastChoice_ = new QPushButton(this);
    fastChoice_->setObjectName("photoTile.fastChoice");
    fastChoice_->setFont(captionFont(font(), 11));
    fastChoice_->setToolTip(qs(PhotoGridModel::kFastChoiceHelp));
    connect(fastChoice_, &QPushButton::clicked, this, [this] { grid_.fastChoice(tile_); });
    header->addWidget(fastChoice_);
    lock_ = new QPushButton(this);
    lock_->setObjectName("photoTile.lock");
    lock_->setFlat(true);
    connect(lock_, &QPushButton::clicked, this,
            [this] { canvases_.services().store.commands.lockInspection(tile_.slot.shotID); });
    header->addWidget(lock_);
    layout->addLayout(header);
    auto* faceRow = new QHBoxLayout;
    faceRow->setContentsMargins(4, 0, 4, 0);
    faceRow->addWidget(faceMenu_, 1, Qt::AlignLeft);
    layout->addLayout(faceRow);

    canvas_ = new PhotoCanvasWidget(canvases, false, this);
    canvas_->onPhotoClick = [this](const NormalizedPoint& point) { tileActions_.pointOnImage(tile_.slot.assetID, point); };
    layout->addWidget(canvas_, 1);

    warning_ = new QLabel(qs(PhotoGridModel::kOutputWarning), this);
    warning_->setObjectName("photoTile.outputWarning");
    warning_->setFont(captionFont(font(), 10));
    warning_->setPalette(orange);
    warning_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(warning_);

    decisions_ = new PhotoDecisionButtons(canvases.services().store.staged, this);
    layout->addWidget(decisions_);
    inspectionStrip_ = new InspectionDecisionStrip(canvases.services().store.core,
                                                   canvases.services().store.inspection, this);
    inspectionStrip_->hide();
    layout->addWidget(inspectionStrip_);

    states_ = new QWidget(this);
    auto* stateLayout = new QHBoxLayout(states_);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->setSpacing(4);
    stateLayout->addStretch(1);
    for (const ReviewState state : {ReviewState::hold, ReviewState::unreviewed}) {
        auto* button = new QPushButton(QString::fromUtf8(reviewStateWord(state)), states_);
        button->setObjectName(state == ReviewState::hold ? "photoTile.hold" : "photoTile.unreviewed");
        button->setFont(captionFont(font(), 10));
        const ReviewState chosen = state;
        connect(button, &QPushButton::clicked, this, [this, chosen] { grid_.stateButton(tile_, chosen); });
        stateLayout->addWidget(button);
    }
    photoMenu_ = selvarin::ui::photoMenuButton(states_, "photoTile.photoMenu", [this](QMenu& menu) { addPhotoItems(menu); });
    stateLayout->addWidget(photoMenu_);
    stateLayout->addStretch(1);
    layout->addWidget(states_);

    overlay_ = new Overlay(*this);
    overlay_->raise();
}

void PhotoTileWidget::setTile(const PhotoTile& tile) {
    const bool same = tile == tile_;
    tile_ = tile;
    const CanvasSlices& store = canvases_.services().store;
    canvas_->configure(tile.slot);
    // The photo information overlay of the photo, in its corner.
    std::optional<PhotoInfoOverlay> overlay;
    if (const ProjectReviewCatalog* catalog = store.core.reviewCatalog(); tile.overlayCorner && catalog) {
        if (const AssetRecord* asset = catalog->asset(tile.slot.assetID, store.core.project()->assets))
            overlay = PhotoInfoOverlay::of(store.core, store.display, *asset, tile.slot.number);
    }
    canvas_->setOverlay(std::move(overlay));
    canvas_->setAccessibleName(canvas_->overlay() ? qs(canvas_->overlay()->accessibility) : QString());
    refreshActions();
    decisions_->refresh(tile.slot.assetID);
    decisions_->setVisible(!tile.inspectionDecisions);
    inspectionStrip_->setVisible(tile.inspectionDecisions);
    if (tile.inspectionDecisions) inspectionStrip_->show(tile.slot.shotID);
    if (same) return;
    setObjectName(QStringLiteral("photoTile.%1").arg(tile.slot.number));
    number_->setText(qs(tile.number));
    name_->setText(qs(tile.fileName));
    name_->setVisible(!tile.fileName.empty());
    fastChoice_->setVisible(tile.fastChoiceTitle.has_value());
    if (tile.fastChoiceTitle) fastChoice_->setText(qs(*tile.fastChoiceTitle));
    recheck_->setVisible(tile.inspectionControls && tile.recheckNote);
    position_->setVisible(tile.inspectionControls);
    lock_->setVisible(tile.inspectionControls);
    if (tile.inspectionControls) lock_->setIcon(themedSymbolIcon(qs(tile.lockSymbol), 14));
    warning_->setVisible(tile.outputWarning);
    states_->setVisible(tile.stateButtons);
    overlay_->update();
}

void PhotoTileWidget::refreshActions() {
    const CanvasSlices& store = canvases_.services().store;
    const ProjectReviewCatalog* catalog = store.core.reviewCatalog();
    const AssetRecord* asset = catalog ? catalog->asset(tile_.slot.assetID, store.core.project()->assets) : nullptr;
    actions_ = asset ? tileActions_.of(*asset) : TileActions{};
    faceMenu_->setVisible(actions_.faceMenu.has_value());
    if (actions_.faceMenu) {
        faceMenu_->setText(qs(actions_.faceMenu->title));
        faceMenu_->setToolTip(qs(actions_.faceMenu->title) + QStringLiteral("\n") + qs(kFaceMenuHelp));
    }
    reference_->setVisible(actions_.referenceTitle.has_value());
    if (actions_.referenceTitle) reference_->setText(qs(*actions_.referenceTitle));
    reference_->setProperty("prominent", actions_.isReference);
    photoMenu_->setVisible(!actions_.photoMenu.empty());
    canvas_->setFaceMarks(actions_.faceMarks);
}

void PhotoTileWidget::addFaceItems(QMenu& menu) {
    if (actions_.faceMenu) addTileActionItems(menu, actions_.faceMenu->items, tile_.slot.assetID, tileActions_, this);
}

void PhotoTileWidget::addPhotoItems(QMenu& menu) {
    addTileActionItems(menu, actions_.photoMenu, tile_.slot.assetID, tileActions_, this);
}

void PhotoTileWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
    overlay_->raise();
}

void PhotoTileWidget::contextMenuEvent(QContextMenuEvent* event) {
    openTileContextMenu(*event, *canvas_, [this] { return contextMenu(); });
}

std::unique_ptr<QMenu> PhotoTileWidget::contextMenu() {
    refreshActions();
    return tileContextMenu(*this, "photoTile.menu",
                           {tile_.decisionMenuItems, tile_.rotationMenu,
                            [this](ReviewState chosen) { grid_.stateButton(tile_, chosen); },
                            [this](const TileMenuItem& item) { grid_.rotate(item); }},
                           actions_, tileActions_);
}

}  // namespace selvarin::ui
