/*
 * Builds the review workspace's models and widgets and keeps them in step with the store.
 * refresh() asks the layout model which rows to show, updates them and hands on to placeSplit(),
 * which sets the grid, divider and loupe geometry by hand from the model's split. A resize or a
 * divider drag goes the other way: it tells the layout model first, then calls placeSplit() to
 * show the result. Live loupe changes take the short path through refreshLive(). These paths need
 * the widgets the constructor makes, and the destructor takes those down before the models.
 */
#include "ui/comparison/WorkspaceView.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "ui/loupe/LoupeControlBar.h"
#include "ui/loupe/LoupeGridView.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/inspection/InspectionProgressLine.h"
#include "ui/shell/QtWorkspaceWindow.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimplePopover.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/canvas/WorkspaceCanvases.h"
#include "ui/comparison/EndOfSessionView.h"
#include "ui/comparison/PhotoBrightnessControl.h"
#include "ui/comparison/WorkspaceHeader.h"
#include "ui/comparison/WorkspaceToolbar.h"
#include "workspace/loupe/DockLoupe.h"
#include "workspace/loupe/LoupeControlBarModel.h"
#include "workspace/loupe/LoupeSeams.h"
#include "workspace/canvas/PhotoCanvasServices.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/comparison/StoreWorkspaceSeams.h"
#include "workspace/comparison/TileActionsModel.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace selvarin::ui {
namespace {

const QColor kLoupeBackground(39, 40, 42);

}  // namespace

// The docked loupe's operations.
struct WorkspaceView::Loupe {
    std::unique_ptr<DockLoupeOperations> dock;
};

// The main area's split: it tells the layout model its size and lets the view place the pieces.
class WorkspaceView::SplitArea final : public QWidget {
public:
    SplitArea(WorkspaceView& view, QWidget* parent) : QWidget(parent), view_(view) { setObjectName("workspace.split"); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The model hears first, because placeSplit() below asks it for the split. That call keeps
        // the pieces following the window at once; the timer, begun again by each resize, adds one
        // more placement after the last.
        view_.layout_->areaChanged(Size{static_cast<double>(width()), static_cast<double>(height())});
        // The plan follows the settled size once the model has taken it.
        view_.settle_->start();
        view_.placeSplit();
    }

private:
    WorkspaceView& view_;
};

// The 14-point band between photos and loupe; dragging it moves the boundary.
class WorkspaceView::Divider final : public QWidget {
public:
    Divider(WorkspaceView& view, QWidget* parent) : QWidget(parent), view_(view) {
        setObjectName("workspace.divider");
        setToolTip(QStringLiteral("ドラッグして写真と虫眼鏡の配分を変更。「写真表示」で自動配分に戻せます"));
        setAccessibleName(QStringLiteral("写真と虫眼鏡の境界。写真表示パネルでも配分を変更できます"));
    }
    // placeSplit() passes in the split's size along the drag axis and the current share; the next
    // mouse move hands both back to the layout model.
    void configure(bool vertical, double extent, double fraction) {
        vertical_ = vertical;
        extent_ = extent;
        fraction_ = fraction;
        setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(142, 142, 147, 184));
        // The capsule lies along the band and is centred in it: a band 14 wide and 600 high puts
        // it at x 5.5, y 279.
        const QSizeF capsule = vertical_ ? QSizeF(3, 42) : QSizeF(42, 3);
        const QRectF c(QPointF(width() / 2.0 - capsule.width() / 2, height() / 2.0 - capsule.height() / 2), capsule);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 199, 190, 115));
        p.drawRoundedRect(c, 1.5, 1.5);
        const QPixmap arrow = symbolPixmap(vertical_ ? QStringLiteral("arrow.left.and.right")
                                                     : QStringLiteral("arrow.up.and.down"),
                                           10, QColor(255, 255, 255, 230), devicePixelRatioF());
        p.drawPixmap(QPointF(width() / 2.0 - 5, height() / 2.0 - 5), arrow);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Global coordinates, since the divider moves under the pointer during a drag and local
        // ones would shift with it.
        start_ = event->globalPosition();
        moved_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        const QPointF d = event->globalPosition() - start_;
        // A press becomes a drag once the pointer is the minimum distance away in any direction;
        // an offset of (3, 4) counts as 5. After that moved_ keeps it a drag, even back near the
        // start.
        if (!moved_ && std::hypot(d.x(), d.y()) < WorkspaceLayoutModel::kMinimumDragDistance) return;
        moved_ = true;
        // The offset is the whole way from the press point, not the step since the last move, and
        // only the part across the boundary counts: x when side by side, y when stacked.
        view_.layout_->dividerChanged(vertical_ ? d.x() : d.y(), extent_, fraction_, vertical_);
        view_.placeSplit();
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // A plain click has not reached dividerChanged(), so it has no drag to end.
        if (moved_) view_.layout_->dividerEnded();
        moved_ = false;
        view_.placeSplit();
    }
    // Also runs when an ancestor is hidden, such as when the stack turns to the end-of-session
    // panel. A drag cut off this way may get no release, so the model is told here.
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        view_.layout_->dividerDisappeared();
    }

private:
    WorkspaceView& view_;
    bool vertical_ = true;
    double extent_ = 1;
    double fraction_ = 0.5;
    QPointF start_;
    bool moved_ = false;
};

WorkspaceView::WorkspaceView(const WorkspaceViewSlices& store, ShellSession& session, platform::MainQueue& mainQueue,
                             const WorkspaceViewServices& services, QWidget* parent)
    : QWidget(parent), store_(store), session_(session), services_(services) {
    setObjectName("workspaceLayout");
    // Build order matters: later objects are given references to earlier ones. The header declares
    // these members in the same order, so they are destroyed in reverse and the users go first.
    window_ = std::make_unique<QtWorkspaceWindow>(store_.viewEdits, session_, services.loupeDisplay);
    adapter_ = std::make_unique<StoreWorkspaceSeams>(session_, *window_);
    seams_ = std::make_unique<WorkspaceSeams>(adapter_->seams());
    layout_ = std::make_unique<WorkspaceLayoutModel>(store_.core, store_.navigation, store_.viewEdits, store_.display,
                                                     store_.images, seams_->interface, mainQueue);
    controls_ = std::make_unique<WorkspaceControls>(store_.controls, *layout_, *seams_);
    loupe_ = std::make_unique<Loupe>();
    // services_.controls is dereferenced here and services_.canvas further down, so both must be
    // set; zoomCycle and loupeDisplay are handed on as pointers.
    loupe_->dock = std::make_unique<DockLoupeOperations>(store_.core, store_.opening, store_.navigation,
                                                         store_.loupe.liveLoupe(), *services_.controls,
                                                         store_.inspection);
    gridModel_ = std::make_unique<PhotoGridModel>(store_.core, store_.navigation, store_.staged, store_.decisions,
                                                  store_.display, store_.commands, store_.inspection,
                                                  *seams_);
    tileActions_ = std::make_unique<TileActionsModel>(store_.tiles, seams_->interface);
    barModel_ = std::make_unique<LoupeControlBarModel>(store_.core, store_.commands, store_.display, store_.loupe,
                                                        *services_.controls, *loupe_->dock, seams_->interface);
    toolbarModel_ = std::make_unique<WorkspaceToolbarModel>(store_.toolbar, *controls_, *seams_);
    PhotoCanvasServices& canvas = *services_.canvas;
    const CanvasSlices slices{store_.core,    store_.navigation, store_.images,   store_.loupe, store_.faceMode,
                              store_.display, store_.inspection, store_.commands, store_.staged};
    canvases_ = new WorkspaceCanvases(CanvasServices{slices, canvas.resources(), canvas.loupeRegionQueue(),
                                                     canvas.tilePictureQueue(), canvas.purge(), mainQueue,
                                                     *loupe_->dock, *services_.controls},
                                      this);
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    // The wait is 30 ms longer than the model's own settle delay, so the model has its new size
    // when placeSplit() asks again.
    settle_->setInterval(static_cast<int>(WorkspaceLayoutModel::kSettleDelay.count()) + 30);
    connect(settle_, &QTimer::timeout, this, [this] { placeSplit(); });

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // The comparison toolbar above the header and the photos.
    toolbar_ = new WorkspaceToolbar(store_.core, *toolbarModel_, WorkspaceToolbar::HeaderRow::navigation, this);
    rows->addWidget(toolbar_);
    header_ = new WorkspaceHeader({store_.core, store_.paging, store_.commands, store_.display, store_.inspection, store_.staged,
                                   store_.decisions, store_.viewEdits, store_.loupe, store_.overview},
                                  *controls_, *layout_, *seams_, [this] { placeSplit(); }, this);
    rows->addWidget(header_);

    main_ = new QStackedWidget(this);
    main_->setObjectName("workspace.main");
    end_ = new EndOfSessionView(*controls_, main_);
    main_->addWidget(end_);
    // The split has no Qt layout: placeSplit() sets the geometry of its children, so a new child
    // must be placed there too.
    split_ = new SplitArea(*this, main_);
    main_->addWidget(split_);
    // This is the only row with a stretch factor, so it takes the height the others leave and
    // grows when one of them is hidden.
    rows->addWidget(main_, 1);

    grid_ = new PhotoGridView(*canvases_, *gridModel_, *tileActions_, split_);
    divider_ = new Divider(*this, split_);
    loupeArea_ = new QFrame(split_);
    loupeArea_->setObjectName("workspace.loupeArea");
    // The photo display panel that adjusts the loupe opens beside it, not over it.
    loupeArea_->setProperty(SimplePopover::kKeepUncovered, true);
    loupeArea_->setAutoFillBackground(true);
    QPalette dark = loupeArea_->palette();
    dark.setColor(QPalette::Window, kLoupeBackground);
    dark.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
    dark.setColor(QPalette::Text, QColor(255, 255, 255, 235));
    loupeArea_->setPalette(dark);
    // A fixed dark area whatever the palette: light text on it.
    loupeArea_->setStyleSheet(QStringLiteral(
        "QLabel, QCheckBox, QToolButton { color: rgba(255, 255, 255, 235); background: transparent; }"));
    auto* loupeLayout = new QVBoxLayout(loupeArea_);
    loupeLayout->setContentsMargins(0, 0, 0, 0);
    loupeLayout->setSpacing(0);
    loupes_ = new LoupeGridView(*canvases_, loupeArea_);
    loupeLayout->addWidget(loupes_, 1);
    auto* separator = new QFrame(loupeArea_);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    loupeLayout->addWidget(separator);
    controlBar_ = new LoupeControlBar(store_.core, store_.core, store_.loupe, *barModel_, services_.zoomCycle,
                                      seams_->interface, loupeArea_);
    loupeLayout->addWidget(controlBar_);
    auto* brightnessLine = new QHBoxLayout;
    brightnessLine->setContentsMargins(0, 0, 0, 0);
    // The brightness row below gets a control of the same kind; refreshLive() updates both, so
    // they stay in step.
    loupeBrightness_ = new PhotoBrightnessControl(*controls_, store_.display, loupeArea_);
    brightnessLine->addWidget(loupeBrightness_, 1);
    loupeLayout->addLayout(brightnessLine);
    auto* toggleLine = new QHBoxLayout;
    toggleLine->setContentsMargins(8, 0, 8, 0);
    allGroups_ = new QCheckBox(QStringLiteral("次の候補にも適用"), loupeArea_);
    allGroups_->setObjectName("workspace.exposureAllGroups");
    allGroups_->setFixedHeight(24);
    QFont caption = allGroups_->font();
    caption.setPixelSize(11);
    allGroups_->setFont(caption);
    // refresh() sets the box with setChecked(), which emits toggled just as a click does. The
    // guard keeps that from being written back to the store as a user's choice.
    connect(allGroups_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) store_.display.setExposureAppliesToAllGroups(on);
    });
    toggleLine->addWidget(allGroups_);
    toggleLine->addStretch(1);
    loupeLayout->addLayout(toggleLine);

    eightHint_ = new QLabel(QString::fromUtf8(WorkspaceLayoutModel::kEightPhotoHint), split_);
    eightHint_->setObjectName("workspace.eightPhotoHint");
    // The label lies over the photos, so mouse events on it must go through to what is beneath.
    eightHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    eightHint_->setAutoFillBackground(true);
    eightHint_->setContentsMargins(4, 4, 4, 4);
    QFont tiny = eightHint_->font();
    tiny.setPixelSize(10);
    eightHint_->setFont(tiny);

    inspectionProgress_ = new InspectionProgressLine(store_.inspection, this);
    inspectionProgress_->setContentsMargins(8, 0, 8, 0);
    rows->addWidget(inspectionProgress_);
    brightnessRow_ = new QWidget(this);
    auto* brightnessRowLayout = new QHBoxLayout(brightnessRow_);
    brightnessRowLayout->setContentsMargins(0, 0, 0, 0);
    brightnessRowLayout->addStretch(1);
    brightness_ = new PhotoBrightnessControl(*controls_, store_.display, brightnessRow_);
    // The stretch and the control share the row equally until the control reaches its limit: a row
    // of 800 gives it about 400, a row of 1600 gives it 520 at the right edge.
    brightness_->setMaximumWidth(520);
    brightnessRowLayout->addWidget(brightness_, 1);
    rows->addWidget(brightnessRow_);
    // The simple interface's selection bar stands here.
    simpleBar_ = new QWidget(this);
    simpleBar_->setObjectName("simpleSelectionBar");
    simpleBar_->setFixedHeight(0);
    rows->addWidget(simpleBar_);
    warning_ = new QLabel(this);
    warning_->setObjectName("workspace.warningLine");
    QPalette orange = warning_->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    warning_->setPalette(orange);
    rows->addWidget(warning_);
    saveLine_ = new QLabel(this);
    saveLine_->setObjectName("workspace.saveLine");
    saveLine_->setProperty("secondary", true);
    rows->addWidget(saveLine_);

    // Subscribed after the widgets are made, because refreshLive() uses the loupes and both
    // brightness controls. The id is kept so that the destructor can end the subscription.
    liveSubscription_ = store_.loupe.liveLoupe().subscribe([this](const LiveLoupeState&) { refreshLive(); });
    refresh();
}

WorkspaceView::~WorkspaceView() {
    // This comes first, as the callback holds `this` and would otherwise reach deleted widgets.
    store_.loupe.liveLoupe().unsubscribe(liveSubscription_);
    // The views go before the models and canvases they draw from.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // Done by hand, like the deletion above: QWidget's own destructor would delete the children
    // only after this class's members, the models among them, were gone.
    delete canvases_;
}

void WorkspaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after each hide; the work below belongs to the first one.
    if (appeared_) return;
    appeared_ = true;
    // What is presented is refreshed once when the workspace first shows; the
    // single-shot positions are flushed every 2 s from then on.
    store_.core.presentationChanged(false);
    layout_->startPositionFlush();
}

// Runs from the live loupe subscription and near the end of refresh(). It changes neither the
// visibility of rows nor the split's geometry.
void WorkspaceView::refreshLive() {
    loupes_->refreshZoom();
    brightness_->refresh();
    loupeBrightness_->refresh();
}

// Reads everything anew, with no record of what changed. The toolbar, header and end panel are
// refreshed only while shown, so they may hold old content when hidden and catch up in the call
// that brings them back.
void WorkspaceView::refresh() {
    // Stays set until the widgets have their values. A return added before it is cleared would
    // leave the all-groups check box unable to reach the store.
    refreshing_ = true;
    const WorkspaceRows rows = layout_->rows();
    toolbar_->setVisible(rows.toolbar);
    if (rows.toolbar) toolbar_->refresh();
    header_->setVisible(rows.header);
    if (rows.header) header_->refresh();
    main_->setCurrentWidget(rows.endOfSession ? static_cast<QWidget*>(end_) : split_);
    if (rows.endOfSession) end_->refresh();
    // The progress line needs singletonReview in the workflow and the simple interface off; the
    // end panel hides it as well.
    const bool inspecting = store_.core.workflowInForce().singletonReview && !seams_->interface.simpleInterface();
    inspectionProgress_->setVisible(inspecting && !rows.endOfSession);
    if (inspecting) inspectionProgress_->refresh();
    brightnessRow_->setVisible(rows.brightness);
    simpleBar_->setVisible(rows.simpleSelectionBar);
    warning_->setVisible(rows.warningLine.has_value());
    if (rows.warningLine) warning_->setText(qs(*rows.warningLine));
    saveLine_->setVisible(rows.saveLine.has_value());
    if (rows.saveLine) saveLine_->setText(qs(*rows.saveLine));
    allGroups_->setVisible(!session_.state().simpleInterface);
    allGroups_->setChecked(store_.core.displaySettings().applyExposureToAllGroups);
    controlBar_->refresh();
    refreshLive();
    refreshing_ = false;
    // Skipped under the end panel, where the split is not on show; the canvases are then scheduled
    // by the call below alone.
    if (!rows.endOfSession) placeSplit();
    canvases_->schedule();
}

// Divides the split's present size as the layout model says and keeps no layout state of its own,
// so it can run again at any point: on a resize, on each drag move, after settling or from
// refresh().
void WorkspaceView::placeSplit() {
    const Size live{static_cast<double>(split_->width()), static_cast<double>(split_->height())};
    const WorkspaceSplit s = layout_->split(live);
    const int W = split_->width(), H = split_->height();
    const int divider = static_cast<int>(WorkspaceLayoutModel::kDivider);
    grid_->refresh(s.plan.columns);
    if (s.vertical) {
        // Whole pixels are needed here. In a split 1000 wide with a divider of 14, a photo area of
        // 590.4 becomes 590, the loupe area starts at 604, and its 395.6 becomes 396, which fills
        // the width.
        const int photoWidth = static_cast<int>(std::lround(s.photoArea.width));
        grid_->setGeometry(0, 0, s.dockVisible ? photoWidth : W, H);
        if (s.dockVisible) {
            divider_->setGeometry(photoWidth, 0, divider, H);
            loupeArea_->setGeometry(photoWidth + divider, 0, static_cast<int>(std::lround(s.loupeArea.width)), H);
            divider_->configure(true, live.width, s.share);
        }
    } else {
        const int photoHeight = static_cast<int>(std::lround(s.photoArea.height));
        grid_->setGeometry(0, 0, W, s.dockVisible ? photoHeight : H);
        if (s.dockVisible) {
            divider_->setGeometry(0, photoHeight, W, divider);
            loupeArea_->setGeometry(0, photoHeight + divider, W, static_cast<int>(std::lround(s.loupeArea.height)));
            divider_->configure(false, live.height, s.share);
        }
    }
    // Hiding a visible divider sends it a hide event, which in turn reports dividerDisappeared()
    // to the layout model.
    divider_->setVisible(s.dockVisible);
    loupeArea_->setVisible(s.dockVisible);
    // On another display the loupe grid is in the output window, and follows the store there.
    if (s.dockVisible || loupes_->window() != window()) loupes_->refresh();
    eightHint_->setVisible(s.eightPhotoHint);
    if (s.eightPhotoHint) {
        eightHint_->adjustSize();
        // The height is read after adjustSize() has fitted the label to its text: 20 high in a
        // split of 600 gives y 576, which leaves 4 below it.
        eightHint_->move(4, H - eightHint_->height() - 4);
        eightHint_->raise();
    }
    canvases_->schedule();
}

// True from a resize until the timer fires, so a caller can tell that the present geometry may
// still change.
bool WorkspaceView::splitSettling() const { return settle_->isActive(); }

}  // namespace selvarin::ui
