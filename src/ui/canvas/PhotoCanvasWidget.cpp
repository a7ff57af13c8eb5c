/*
 * Shows one photo slot, either as a board tile or as the loupe, as loupe_ says. configure() takes
 * the slot and subscribes to its image resource; image arrivals, resizes and showing are reported
 * to canvases_, whose model holds the draw plan that paintEvent() looks up and carries out. Plans
 * count y upward, so flipped() and planPoint() stand between them and the widget. Pointer input
 * goes to gestures_ for the loupe and to TilePointer for a tile. Work that finishes late is
 * checked against the slot, generation, serial or alive_ before it is used.
 */
#include "ui/canvas/PhotoCanvasWidget.h"

#include "ui/canvas/ImageDrawing.h"

#include "storage/access/ActiveProjectContext.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "ui/canvas/PhotoInfoOverlayPainter.h"
#include "ui/canvas/WorkspaceCanvases.h"
#include "ui/widgets/BusySpinner.h"
#include "workspace/loupe/DockLoupe.h"
#include "workspace/canvas/SharedImageResourceStore.h"
#include "workspace/comparison/TilePointer.h"

#include <QMouseEvent>
#include <QInputDevice>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {
namespace {

using Kind = SharedImageResource::RotationKind;

const QColor kBackground = QColor::fromRgbF(0.055f, 0.055f, 0.055f);
// Shared by the outline and by the eye mark that is not manual, so a change here recolours both.
const QColor kMint(0, 199, 190);

}  // namespace

PhotoCanvasWidget::PhotoCanvasWidget(WorkspaceCanvases& canvases, bool loupe, QWidget* parent)
    : QWidget(parent),
      canvases_(canvases),
      loupe_(loupe),
      region_(canvases.services().regionQueue, canvases.services().mainQueue, canvases.services().purge),
      gestures_(canvases.services().store.core, canvases.services().dock, canvases.services().controls,
                canvases.services().store.loupe.liveLoupe(), canvases.services().mainQueue) {
    setObjectName(loupe ? "photoCanvas.loupe" : "photoCanvas.tile");
    // Qt then does not clear the widget before a paint, so paintEvent() has to cover the whole
    // area itself; it does so with its first fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(!loupe);  // a tile turns pointer movement into the hover point
    setFocusPolicy(loupe ? Qt::NoFocus : Qt::ClickFocus);
    setMinimumSize(10, 10);
    spinner_ = new BusySpinner(kBackground, QColor(170, 170, 170), this);
    spinner_->setObjectName("photoCanvas.spinner");
    spinner_->hide();
    // Comes last, when the widget is fully set up; the destructor takes it out again.
    canvases_.add(this);
}

// Leaves the canvases first, so they no longer hold a widget that is being taken apart. Dropping
// alive_ makes a scaled picture still waiting on the main queue find no widget to deliver to.
PhotoCanvasWidget::~PhotoCanvasWidget() {
    canvases_.remove(this);
    gestures_.cancel();
    region_.cancel();
    releaseResource();
    alive_.reset();
}

// The loupe flag is part of the key, so a tile and the loupe showing the same photo have separate
// plans. Without a slot the asset ID is a default one.
CanvasModel::Key PhotoCanvasWidget::key() const {
    return CanvasModel::Key{slot_ ? slot_->assetID : platform::Uuid{}, loupe_};
}

// A snapshot of what a plan depends on: slot, generation, size in points, pixel ratio and image
// resource. Without a slot, v.slot keeps its default value.
CanvasView PhotoCanvasWidget::view() const {
    CanvasView v;
    if (slot_) v.slot = *slot_;
    v.loupe = loupe_;
    v.generation = generation_;
    v.bounds = Rect{0, 0, static_cast<double>(width()), static_cast<double>(height())};
    v.backingScale = devicePixelRatioF();
    v.resource = resource_;
    return v;
}

// An equal overlay returns early, so setting it repeatedly costs no repaint.
void PhotoCanvasWidget::setOverlay(std::optional<PhotoInfoOverlay> overlay) {
    if (overlay_ == overlay) return;
    overlay_ = std::move(overlay);
    update();
}

// Compares the plan last painted with the one now in the model and gives the area to repaint when
// the outline alone accounts for the difference. No value means that no such area can be named:
// there is no slot, no current plan, or the view model finds none.
std::optional<QRegion> PhotoCanvasWidget::outlineDamage() const {
    if (!slot_) return std::nullopt;
    const CanvasModelEntry* entry = canvases_.model().entry(key());
    if (!entry || entry->stale) return std::nullopt;
    const std::optional<CanvasOutlineDamage> damage = PhotoCanvasViewModel::outlineDamage(loupe_, drawn_, entry->plan);
    if (!damage) return std::nullopt;
    const double h = height();
    // Rounded outward to whole pixels, so that pixels partly covered at the photo's edge are
    // repainted too.
    const QRegion photo(flipped(damage->photo, h).toAlignedRect());
    QRegion region;
    // The outline's border only: the photo inside it stays as it is.
    for (const CanvasOutlineRing& ring : damage->rings) {
        QRegion r(flipped(ring.outer, h).toAlignedRect());
        // A ring without an inner part counts as its whole outer box.
        if (!ring.inner.isEmpty()) r = r.subtracted(QRegion(flipped(ring.inner, h).toAlignedRect()));
        // paintEvent() clips the outline to the photo, so nothing beyond it needs a repaint.
        region += r.intersected(photo);
    }
    return region;
}

void PhotoCanvasWidget::setFaceMarks(std::optional<TileFaceMarks> marks) {
    if (faceMarks_ == marks) return;
    faceMarks_ = std::move(marks);
    update();
}

// Unsubscribes while the resource is still held, because listener_ means something to that
// resource alone; 0 stands for no subscription. With nothing held, this is harmless to call.
void PhotoCanvasWidget::releaseResource() {
    if (resource_ && listener_ != 0) resource_->unsubscribe(listener_);
    listener_ = 0;
    resource_.reset();
    fitted_ = FittedPicture{};  // the photo's picture goes with it, and a scale of it under way
    fitting_.reset();
    // A scaled picture may already be on its way through the main queue; the raised number makes
    // fitted() drop it, so the old photo cannot turn up in the new slot.
    ++fittingSerial_;
}

void PhotoCanvasWidget::cancelGestures() { gestures_.cancel(); }

void PhotoCanvasWidget::showCursor(CanvasCursor cursor) {
    switch (cursor) {
        // Unsetting it lets the parent's cursor show through, rather than forcing an arrow.
        case CanvasCursor::standard: unsetCursor(); return;
        case CanvasCursor::pointingHand: setCursor(Qt::PointingHandCursor); return;
        case CanvasCursor::openHand: setCursor(Qt::OpenHandCursor); return;
        case CanvasCursor::closedHand: setCursor(Qt::ClosedHandCursor); return;
    }
}

// Called when the slot or the state around it may have changed. The view model compares old and
// new and answers with the steps needed, which are then carried out in a fixed order: cancel,
// adopt the generation, reload if asked, then pass on the exposure and tell the canvases.
void PhotoCanvasWidget::configure(const PresentationSlot& slot) {
    const CanvasSlices& store = canvases_.services().store;
    const platform::Uuid generation = store.core.presentation().presentation.generation;
    // Worked out from slot_ and generation_ as they still are; both are overwritten further down,
    // and after that the change could not be seen.
    const CanvasConfigureStep step =
        PhotoCanvasViewModel::configure(loupe_, slot_, slot, generation_, generation,
                                        store.core.workflowInForce().singletonReview,
                                        canvases_.services().dock.dockLoupeLocked());
    // Old gestures end before gestures_ receives the new slot and generation.
    if (step.cancelGestures) cancelGestures();
    if (step.cancelRegion) region_.cancel();
    generation_ = generation;
    gestures_.configure(slot, generation);
    setToolTip(QString::fromStdString(step.toolTip));
    showCursor(step.cursor);
    if (step.reload) {
        // The old subscription and fitted picture go before slot_ changes, so neither is left
        // belonging to another photo. slot_ is replaced in this branch only; without a reload the
        // earlier one stays.
        releaseResource();
        slot_ = slot;
        const auto& context = store.core.open().activeContext;
        const ProjectReviewCatalog* catalog = store.core.reviewCatalog();
        // Without a catalogue or an open project the resource stays empty, and paintEvent() falls
        // back to its placeholder.
        if (catalog && context) {
            const auto& assets = store.core.project()->assets;
            if (const AssetRecord* asset = catalog->asset(slot.assetID, assets)) {
                // An arw's JPEG file stands in where its embedded preview falls short.
                const AssetRecord* twin = catalog->jpegTwin(*asset, assets);
                // The empty path passed when there is no twin means that no JPEG stands in.
                resource_ = canvases_.services().resources.lookup(
                    context->root() / asset->currentRelativePath, slot.fingerprint, false,
                    twin ? context->root() / twin->currentRelativePath : std::filesystem::path());
                resource_->promoteToVisible();
                // The listener can outlive the widget's interest in it, so it holds a guarded
                // pointer that turns null when the widget is destroyed.
                QPointer<PhotoCanvasWidget> self(this);
                listener_ = resource_->subscribe([self](const SharedImageResource&) {
                    if (!self) return;
                    self->updateLoadingIndicator();
                    self->canvases_.imagesChanged(self);
                });
            }
        }
        // A photo the project does not hold leaves the wheel as it was.
        if (!resource_) return;
    }
    if (step.ensureFullResolution && resource_) resource_->ensureFullResolution();
    // The resource has the exposure before the canvases hear of the change, so a plan made in
    // answer to it can count on the right one.
    syncExposure();
    updateLoadingIndicator();
    canvases_.imagesChanged(this);
}

CanvasLoadingFacts PhotoCanvasWidget::loadingFacts() const {
    if (!resource_) return CanvasLoadingFacts{};
    // A smaller preview standing in is drawn, with the indicator still turning over it.
    return CanvasLoadingFacts{resource_->preview() != nullptr && !resource_->previewIsStandIn(),
                              resource_->full() != nullptr, resource_->quality(),
                              resource_->preview() && resource_->previewIsStandIn()};
}

// Runs at each image arrival, so the last state is remembered and the spinner is touched only when
// it changes.
void PhotoCanvasWidget::updateLoadingIndicator() {
    const bool loading = PhotoCanvasViewModel::loading(loupe_, resource_ != nullptr, loadingFacts());
    if (loadingShown_ == loading) return;
    loadingShown_ = loading;
    spinner_->setVisible(loading);
}

void PhotoCanvasWidget::syncExposure() {
    if (!resource_) return;
    const CanvasSlices& store = canvases_.services().store;
    // The last argument tells the resource whether the live loupe currently has an exposure.
    resource_->setExposure(store.display.displayedExposure(), false, store.loupe.liveLoupe().exposure().has_value());
}

// Fetches the image a plan names, turned by `rotation`. resource_ must be set, which paintEvent()
// checks before it calls here or resolve(). Null means the image is not there at present, and the
// caller then draws no photo.
SharedImage PhotoCanvasWidget::imageOf(CanvasImage image, int rotation) const {
    SharedImageResource& r = *resource_;
    switch (image) {
        case CanvasImage::none: return nullptr;
        case CanvasImage::preview: return r.preview() ? r.rotated(r.preview(), rotation, Kind::preview) : nullptr;
        case CanvasImage::interactivePreview: return r.interactivePreviewImage(rotation);
        case CanvasImage::adjustedPreview: return r.adjustedPreviewImage(rotation);
        case CanvasImage::full: return r.full() ? r.rotated(r.full(), rotation, Kind::full) : nullptr;
        case CanvasImage::adjustedFull:
            return r.adjustedFull() ? r.rotated(r.adjustedFull(), rotation, Kind::adjustedFull) : nullptr;
    }
    return nullptr;
}

// Settles which pixels this paint uses. A tile, or a plan that asks for no region, goes through
// unchanged; otherwise the region renderer's answer adjusts the plan.
CanvasDrawPlan PhotoCanvasWidget::resolve(const CanvasModelEntry& entry) {
    // Emptied first, so a region rendered for an earlier plan is not drawn at this plan's place.
    regionImage_.reset();
    const CanvasDrawPlan& plan = entry.plan;
    if (plan.cancelRegion) region_.cancel();
    if (!loupe_ || !plan.requestRegion) return plan;
    const CanvasSlices& store = canvases_.services().store;
    const SharedImage source = imageOf(plan.image, entry.input.rotation);
    if (!source) return plan;
    QPointer<PhotoCanvasWidget> self(this);
    const PresentationSlot slot = *slot_;
    const platform::Uuid generation = generation_;
    // The first callback tells the renderer whether the request is still wanted: the widget must
    // exist with the same slot and generation. The second repaints, and that paint comes back here
    // and asks again.
    const LoupeRegionRenderer::Result result = region_.request(
        source, plan.visibleRect, plan.scale, entry.input.magnification, store.core.open().activeContext,
        [self, slot, generation] { return self && self->slot_ == slot && self->generation_ == generation; },
        [self] {
            if (self) self->update();
        });
    using A = CanvasDrawPlanner::RegionAnswer;
    // Three answers are possible: a finished region, which is drawn in place of the source image;
    // one still being made; or none, where the plan draws directly from the source.
    if (const auto* region = std::get_if<LoupeRegion>(&result)) {
        regionImage_ = region->image;
        return CanvasDrawPlanner::resolveRegion(entry.input, plan, A::ready, region->sourceRect, entry.facts);
    }
    if (std::holds_alternative<LoupeRegionRenderer::Pending>(result))
        return CanvasDrawPlanner::resolveRegion(entry.input, plan, A::pending, std::nullopt, entry.facts);
    return CanvasDrawPlanner::resolveRegion(entry.input, plan, A::direct, std::nullopt, entry.facts);
}

// Turns a widget position into the plan's upward y: in a widget 400 points high, y = 100 becomes
// 300. It undoes what flipped() does.
Point PhotoCanvasWidget::planPoint(const QPointF& p) const { return Point{p.x(), height() - p.y()}; }


void PhotoCanvasWidget::paintFaceMarks(QPainter& painter, const QRectF& photo, const CanvasFaceMarksPlan& marks) const {
    const double h = height();
    painter.save();
    // Marks near the photo's edge are cut there and do not spill onto the background.
    painter.setClipRect(photo);
    painter.setRenderHint(QPainter::Antialiasing);
    if (marks.face) {
        QPen pen(QColor(255, 255, 255, 200), 1, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(flipped(*marks.face, h));
    }
    if (marks.eye) {
        const QPointF c(marks.eye->x, h - marks.eye->y);
        const QColor colour = marks.manual ? QColor(255, 149, 0) : kMint;
        // The dark ring goes down first and is wider, 3.5 against 2, so 0.75 points of it show on
        // each side of the coloured one and keep it readable on bright skin.
        painter.setPen(QPen(QColor(0, 0, 0, 150), 3.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, 6.0, 6.0);
        painter.setPen(QPen(colour, 2));
        painter.drawEllipse(c, 6.0, 6.0);
        // Four ticks run from 7 to 10 points out, starting where the ring of radius 6 and width 2
        // ends.
        painter.drawLine(c - QPointF(10, 0), c - QPointF(7, 0));
        painter.drawLine(c + QPointF(7, 0), c + QPointF(10, 0));
        painter.drawLine(c - QPointF(0, 10), c - QPointF(0, 7));
        painter.drawLine(c + QPointF(0, 7), c + QPointF(0, 10));
    }
    if (!marks.caption.empty()) {
        QFont caption = font();
        caption.setPixelSize(11);
        caption.setWeight(QFont::Medium);
        painter.setFont(caption);
        const QFontMetricsF metrics(caption);
        const QString text = QString::fromStdString(marks.caption);
        const QSizeF box(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
        // captionAt is the plate's lower left corner counted upward, so the height comes off to
        // reach Qt's top edge: in a widget 400 high, a y of 20 and a plate 20 high give a top of
        // 360.
        const QRectF plate(marks.captionAt.x, h - marks.captionAt.y - box.height(), box.width(), box.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 170));
        painter.drawRoundedRect(plate, 5, 5);
        painter.setPen(marks.manual ? QColor(255, 149, 0) : QColor(255, 255, 255));
        painter.drawText(plate, Qt::AlignCenter, text);
    }
    painter.restore();
}

// Serves both the placeholder and a plan that is still loading; both use the same rectangle, so
// the text stays put when one follows the other.
void PhotoCanvasWidget::paintLoadingLabel(QPainter& painter, const std::string& text) const {
    QFont label = font();
    label.setPixelSize(12);
    label.setWeight(QFont::Medium);
    painter.setFont(label);
    painter.setPen(QColor(170, 170, 170));
    const Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
    painter.drawText(flipped(PhotoCanvasViewModel::loadingLabelRect(bounds), height()), Qt::AlignCenter,
                     QString::fromStdString(text));
}

void PhotoCanvasWidget::paintQualityLabel(QPainter& painter, const std::string& text, const Point& at) const {
    QFont label = font();
    label.setPixelSize(11);
    label.setWeight(QFont::Medium);
    painter.setFont(label);
    const QFontMetricsF metrics(label);
    const QString shown = QString::fromStdString(text);
    const QSizeF box(metrics.horizontalAdvance(shown) + 8, metrics.height() + 4);
    // As with the face caption, `at` is the plate's lower left corner in the plan's coordinates.
    const QRectF plate(at.x, height() - at.y - box.height(), box.width(), box.height());
    painter.fillRect(plate, QColor(0, 0, 0, 166));
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, shown);
}

// Carries out the model's plan in layers: background, photo, outline, then texts and marks on top.
// A later layer covers an earlier one, so the order matters.
void PhotoCanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const CanvasModelEntry* entry = slot_ ? canvases_.model().entry(key()) : nullptr;
    const CanvasSlices& store = canvases_.services().store;
    // A plan is used only if it exists, is not stale, has a resource behind it and belongs to the
    // generation presented now; otherwise a photo from the previous presentation could appear.
    if (!entry || entry->stale || !resource_ || generation_ != store.core.presentation().presentation.generation) {
        // Nothing of a plan is on screen after this paint, so outlineDamage() must not compare
        // against an old one.
        drawn_.reset();
        drawnPaint_.reset();
        // A shown photo whose plan follows on the event loop: its placeholder
        // says what is coming instead of a bare fill.
        if (const auto label = PhotoCanvasViewModel::placeholderLabel(loupe_, slot_.has_value(), resource_ != nullptr))
            paintLoadingLabel(painter, *label);
        return;
    }
    const CanvasDrawPlan plan = resolve(*entry);
    // Records the plan as resolved, which is what outlineDamage() measures the next outline move
    // against.
    drawn_ = plan;
    const double h = height();
    const Rect bounds{0, 0, static_cast<double>(width()), h};
    const CanvasPaint paint = PhotoCanvasViewModel::paint(
        loupe_, bounds, plan, loadingFacts(),
        store.core.workflowInForce().singletonReview, overlay_.has_value(), faceMarks_);
    drawnPaint_ = paint;
    const QRectF aperture = flipped(plan.aperture, h);

    if (paint.drawsImage) {
        // A rendered region comes first; the plan's destination was adjusted to it in resolve().
        const SharedImage image = regionImage_ ? regionImage_ : imageOf(plan.image, entry->input.rotation);
        if (image && !image->empty()) {
            painter.save();
            if (paint.clipToEllipse) {
                QPainterPath path;
                path.addEllipse(aperture);
                painter.setClipPath(path);
            }
            // At nearest the pixels stay as hard squares; otherwise they are blended.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !plan.nearest);
            const QRectF destination = flipped(plan.destination, h);
            // Needs the whole photo inside the aperture, because the fitted picture is drawn
            // without any cutting. Tiles whose photo reaches beyond it take the other branch.
            if (!loupe_ && !regionImage_ && aperture.contains(destination)) {
                // A tile's whole photo: scaled once, then drawn pixel for pixel at every repaint.
                painter.drawImage(destination.topLeft(),
                                  fittedPicture(image, destination, devicePixelRatioF(), plan.nearest));
            } else {
                // A partial repaint (an outline's move) is clipped by the painter to the region asked for.
                drawClipped(painter, wrap(*image), destination, aperture);
            }
            painter.restore();
        }
    }
    if (paint.drawsOutline) {
        painter.save();
        // An outline reaching past the photo is cut at its edge.
        painter.setClipRect(flipped(plan.photoRect, h));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kMint, 1.5));
        painter.setBrush(Qt::NoBrush);
        const QRectF outline = flipped(*plan.outline, h);
        if (plan.ellipse) painter.drawEllipse(outline);
        else painter.drawRect(outline);
        painter.restore();
    }
    // Reported from the paint itself, with the generation that was drawn, so the coordinator can
    // tell it from an earlier presentation.
    if (paint.markDrawn && slot_) store.core.inspectionCoordinator().markDrawn(slot_->shotID, generation_);

    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    if (!paint.status.empty()) {
        painter.setPen(Qt::white);
        // A point makes Qt place the text's baseline there, not its top, so statusAt is the left
        // end of the baseline.
        painter.drawText(QPointF(paint.statusAt.x, h - paint.statusAt.y), QString::fromStdString(paint.status));
    }
    // The loading label under the spinner's place.
    if (paint.loadingLabel) paintLoadingLabel(painter, *paint.loadingLabel);
    if (paint.qualityLabel) paintQualityLabel(painter, *paint.qualityLabel, paint.qualityLabelAt);
    if (paint.faceMarks) paintFaceMarks(painter, flipped(plan.photoRect, h), *paint.faceMarks);
    // The photo information overlay, in its corner of the photo.
    if (overlay_ && paint.overlayArea) paintPhotoInfoOverlay(painter, flipped(*paint.overlayArea, h), *overlay_);
}

// Returns the tile's photo at the exact size in device pixels. The first call for a size gives a
// quick sampled version at once and queues a smooth one; fitted() swaps that in and repaints, and
// later calls find it here.
const QImage& PhotoCanvasWidget::fittedPicture(const SharedImage& image, const QRectF& destination, qreal ratio,
                                               bool nearest) {
    // 300 x 200 points at a ratio of 2 make 600 x 400 pixels; a sliver is kept at one pixel or
    // more.
    const QSize pixels = (destination.size() * ratio).toSize().expandedTo(QSize(1, 1));
    // Image, size and sampling must all match; a sampled version still waiting for its smooth one
    // matches too, so repaints meanwhile do not queue the work again.
    if (fitted_.source == image && fitted_.pixels == pixels && fitted_.nearest == nearest && !fitted_.image.isNull())
        return fitted_.image;
    const QImage whole = wrap(*image);
    const QImage::Format format = whole.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Sampled: what a nearest-pixel drawing wants, and what stands in for a smooth scale meanwhile.
    fitted_ = FittedPicture{image, pixels, nearest, !nearest,
                            whole.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(format)};
    fitted_.image.setDevicePixelRatio(ratio);
    fitting_.reset();
    // Numbers this picture, so a result queued for an earlier size or photo is recognised as
    // outdated.
    const std::uint64_t serial = ++fittingSerial_;
    if (!nearest) {
        platform::MainQueue* main = &canvases_.services().mainQueue;
        const std::weak_ptr<PhotoCanvasWidget*> alive = alive_;
        // The job captures the shared image, which keeps the wrapped pixels alive, and a weak
        // handle in place of `this`, since the widget may be gone before the job ends.
        fitting_ = canvases_.services().tilePictureQueue.add(
            [image, pixels, ratio, format, serial, main, alive](const imaging::ImageJob& job) {
                if (job.isCancelled()) return;
                QImage smooth =
                    wrap(*image).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(format);
                smooth.setDevicePixelRatio(ratio);
                // Asked again after the slow scaling, so a job cancelled during it posts nothing.
                if (job.isCancelled()) return;
                // Widgets may be touched on the main thread only, so the finished picture is
                // handed over there.
                main->post([alive, serial, smooth = std::move(smooth)]() mutable {
                    if (const auto widget = alive.lock()) (*widget)->fitted(serial, std::move(smooth));
                });
            },
            platform::OperationPriority::veryHigh);
    }
    return fitted_.image;
}

// Ignores a result whose number has been passed or that has nothing left to replace. The cache's
// other fields stay, so the repaint asked for here finds the smooth picture.
void PhotoCanvasWidget::fitted(std::uint64_t serial, QImage image) {
    if (serial != fittingSerial_ || !fitted_.interim) return;
    fitted_.image = std::move(image);
    fitted_.interim = false;
    fitting_.reset();
    update();
}

void PhotoCanvasWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
    spinner_->setGeometry(flipped(PhotoCanvasViewModel::spinnerRect(bounds), height()).toRect());
    // Plans depend on the bounds that view() reports, so a new size needs a new plan.
    canvases_.imagesChanged(this);
}

void PhotoCanvasWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    canvases_.imagesChanged(this);
}

// The loupe drags while the left button is held. A tile reports the hover: by shot alone in
// singleton review, otherwise by the position within the photo, which needs a current plan.
void PhotoCanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!slot_) return;
    if (loupe_) {
        if (event->buttons() & Qt::LeftButton) gestures_.drag(planPoint(event->position()));
        return;
    }
    const CanvasSlices& store = canvases_.services().store;
    if (store.core.workflowInForce().singletonReview) {
        TilePointer::hoverShot(store.core, store.inspection, *slot_);
        return;
    }
    const CanvasModelEntry* entry = canvases_.model().entry(key());
    if (!entry || entry->stale) return;
    TilePointer::hover(canvases_.services().store.core, canvases_.services().store.loupe, *slot_, entry->plan.photoRect,
                       planPoint(event->position()));
}

// Other buttons, and a widget without a slot, get Qt's default handling. A tile click selects even
// while no plan is ready, but the loupe needs a current plan to start a pan.
void PhotoCanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (!slot_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const CanvasModelEntry* entry = canvases_.model().entry(key());
    if (!loupe_) {
        setFocus(Qt::MouseFocusReason);
        const Qt::KeyboardModifiers m = event->modifiers();
        const CanvasSlices& store = canvases_.services().store;
        if (store.core.workflowInForce().singletonReview) {
            TilePointer::clickShot(store.core, store.inspection, *slot_,
                                   TileClickKeys{bool(m & Qt::ShiftModifier), bool(m & Qt::ControlModifier),
                                                 bool(m & Qt::MetaModifier)});
            return;
        }
        // Without a current plan the photo's rectangle is empty, yet the modifier keys are still
        // worked out for the selection.
        const CanvasTileClick click =
            PhotoCanvasViewModel::tileClick(entry && !entry->stale ? entry->plan.photoRect : Rect{},
                                            planPoint(event->position()), m & Qt::ShiftModifier, m & Qt::ControlModifier);
        TilePointer::click(store.core, store.navigation, store.display, *slot_, click.extend, click.toggle);
        // Follows the selection, and needs both a listener and a click that hit the photo; the
        // point is converted from the photo to its source first.
        if (onPhotoClick && click.photoPoint) onPhotoClick(store.loupe.sourcePoint(*click.photoPoint, slot_->assetID));
        return;
    }
    if (!entry || entry->stale) return;
    // The closed hand appears only if a pan really began.
    if (gestures_.beginPan(planPoint(event->position()), entry->input, entry->facts))
        showCursor(PhotoCanvasViewModel::cursor(true, false, canvases_.services().dock.dockLoupeLocked(), true));
}

// Ends the pan and gives the loupe its resting cursor back, whether or not a pan was under way.
void PhotoCanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (loupe_ && event->button() == Qt::LeftButton) {
        gestures_.endPan();
        showCursor(PhotoCanvasViewModel::cursor(true, false, canvases_.services().dock.dockLoupeLocked(), false));
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Qt sends this in place of the second press, so a tile passes it on as an ordinary press;
// otherwise every second quick click would be lost.
void PhotoCanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!loupe_ || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // Without a current slot the second press starts a drag like the first.
    if (!gestures_.doubleClick()) mousePressEvent(event);
}

// Native gestures have no handler of their own in QWidget and are picked out here. One that yields
// no zoom factor goes on to the base class.
bool PhotoCanvasWidget::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
    // A touchpad pinch: the same zoom as the wheel's, by its step.
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    const std::optional<double> factor =
        gesture->gestureType() == Qt::ZoomNativeGesture ? PhotoCanvasViewModel::pinchZoom(loupe_, gesture->value())
                                                        : std::nullopt;
    if (!factor) return QWidget::event(event);
    gestures_.zoom(*factor);
    event->accept();
    return true;
}

// True if at least one device is a touchpad; null entries are skipped and an empty list gives
// false.
bool PhotoCanvasWidget::pinchReaches(const QList<const QInputDevice*>& devices) {
    return std::any_of(devices.begin(), devices.end(), [](const QInputDevice* device) {
        return device && device->type() == QInputDevice::DeviceType::TouchPad;
    });
}

void PhotoCanvasWidget::wheelEvent(QWheelEvent* event) {
    // Devices that scroll smoothly report pixels. Others report eighths of a degree, 120 to a
    // usual wheel notch, so 240 becomes 2 notches.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    const std::optional<double> factor = PhotoCanvasViewModel::wheelZoom(loupe_, delta.x(), delta.y(), precise);
    if (!factor) {
        // Ignoring the event lets the parent have it, so a wheel turn that does not zoom can still
        // scroll what lies around the canvas.
        event->ignore();
        return;
    }
    gestures_.zoom(*factor);
    event->accept();
}

}  // namespace selvarin::ui
