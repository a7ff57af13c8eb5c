#include "ui/loupe/FloatingLensCanvas.h"

#include "platform/MainQueue.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "ui/canvas/ImageDrawing.h"
#include "ui/canvas/PhotoInfoOverlayPainter.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/FloatingLoupeOverlay.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/canvas/PhotoCanvasServices.h"
#include "workspace/canvas/SharedImageResourceStore.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace selvarin::ui {
namespace {

const QColor kMint(0, 199, 190);
const QColor kYellow(255, 204, 0);

}  // namespace

QPainterPath floatingLensPath(const QRectF& r, LoupeShape shape) {
    QPainterPath path;
    if (shape == LoupeShape::circle) path.addEllipse(r);
    else path.addRect(r);
    return path;
}

FloatingLensCanvas::FloatingLensCanvas(const ComparisonGridModel& model, const StoreCore& core,
                                       const DisplaySettings& display, const LoupeDisplay& loupe,
                                       PhotoCanvasServices& canvas, platform::MainQueue& mainQueue,
                                       platform::Uuid assetID, QWidget* parent)
    : QWidget(parent), model_(model), core_(core), display_(display), loupe_(loupe), canvas_(canvas),
      mainQueue_(mainQueue), assetID_(assetID),
      lens_(model.lensCallbacks(assetID)) {
    setObjectName("floating.canvas");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setToolTip(QString::fromUtf8(FloatingLoupeLens::kToolTip));
}

FloatingLensCanvas::~FloatingLensCanvas() {
    if (resource_) resource_->unsubscribe(listener_);
    alive_.reset();
}

void FloatingLensCanvas::showPhoto(const platform::Uuid& assetID) {
    if (assetID == assetID_) return;
    assetID_ = assetID;
    lens_ = FloatingLoupeLens(model_.lensCallbacks(assetID));
    if (resource_) resource_->unsubscribe(listener_);
    resource_.reset();
    url_.clear();
    imagesShown_ = false;
    shownPreview_.reset();
    shownFull_.reset();
    shownQuality_ = ImageQuality::loading;
    picture_ = Picture{};
    scaling_.reset();
    ++scalingSerial_;
    badges_ = TileBadgeLook{};
    overlay_.reset();
    setAccessibleName(QString());
    update();
}

void FloatingLensCanvas::configure(const AssetRecord& asset, std::int64_t slot, std::int64_t count) {
    lens_.update(model_.lensInputs(asset, slot, count), loupe_.liveLoupe());
    const auto& context = core_.open().activeContext;
    const std::filesystem::path url = context ? context->root() / asset.currentRelativePath : std::filesystem::path();
    if (url != url_) {
        if (resource_) resource_->unsubscribe(listener_);
        resource_.reset();
        url_ = url;
    }
    if (!url.empty()) {
        // The presented slot's key, so that the workspace's canvases keep this resource alive too; a photo
        // beyond the presented slots (more chosen than the docked page holds) is keyed by its file as it is
        // now, so a file replaced on disk brings its new picture. The store may let such a resource go
        // before its preview came: the lookup then starts it again.
        const std::string fingerprint = model_.imageKey(asset);
        std::shared_ptr<SharedImageResource> current = canvas_.resources().lookup(url, fingerprint, false);
        if (current != resource_) {
            if (resource_) resource_->unsubscribe(listener_);
            resource_ = std::move(current);
            resource_->promoteToVisible();
            QPointer<FloatingLensCanvas> self(this);
            listener_ = resource_->subscribe([self](const SharedImageResource&) {
                if (self) self->imagesChanged();
            });
        }
    }
    if (resource_) resource_->ensureFullResolution();
    syncExposure();
    imagesChanged();
}

void FloatingLensCanvas::decorate(const TileBadgeLook& badges, const std::optional<PhotoInfoOverlay>& overlay) {
    const bool same = badges.word == badges_.word && badges.symbol == badges_.symbol &&
                      badges.colour == badges_.colour && badges.shown == badges_.shown && overlay == overlay_;
    if (same) return;
    badges_ = badges;
    overlay_ = overlay;
    setAccessibleName(overlay_ ? qs(overlay_->accessibility) : QString());
    update();
}

void FloatingLensCanvas::syncExposure() {
    if (!resource_) return;
    resource_->setExposure(display_.displayedExposure(), false, loupe_.liveLoupe().exposure().has_value());
}

void FloatingLensCanvas::imagesChanged() {
    std::optional<Size> preview, full;
    ImageQuality quality = ImageQuality::loading;
    if (resource_) {
        if (const auto& p = resource_->preview()) preview = Size{double(p->width()), double(p->height())};
        if (const auto& f = resource_->full()) full = Size{double(f->width()), double(f->height())};
        quality = resource_->quality();
    }
    // A refresh that brings the same images repaints nothing (the page refreshes while a lens is dragged).
    if (imagesShown_ && preview == shownPreview_ && full == shownFull_ && quality == shownQuality_) return;
    imagesShown_ = true;
    shownPreview_ = preview;
    shownFull_ = full;
    shownQuality_ = quality;
    lens_.setImages(preview, full, quality);
    update();
    if (view_) view_->overlay()->update(frameInOverlay());
}

void FloatingLensCanvas::liveChanged() {
    const FloatingLoupeLens::LiveChange change = lens_.liveChanged(loupe_.liveLoupe());
    if (loupe_.liveLoupe().exposure()) syncExposure();
    if (change.photo) update();
}

void FloatingLensCanvas::place(const QRect& inOverlay, const QSize& overlay, const QRect& tiles) {
    frame_ = inOverlay;
    const auto up = [&overlay](const QRect& r) {
        return Rect{double(r.x()), double(overlay.height() - r.y() - r.height()), double(r.width()), double(r.height())};
    };
    lens_.setGeometry(Size{double(width()), double(height())},
                      LensWindowPlace{up(inOverlay), Size{double(overlay.width()), double(overlay.height())}, up(tiles)},
                      devicePixelRatioF());
}

bool FloatingLensCanvas::hasFull() const { return resource_ && resource_->full(); }

SharedImage FloatingLensCanvas::lensSource() const {
    if (!resource_) return nullptr;
    const double exposure = lens_.exposure();
    const bool adjusting = std::abs(exposure) > 0.001;
    // While an exposure control is dragged the lens shows the adjusted preview enlarged.
    if (adjusting && loupe_.liveLoupe().exposure() && resource_->adjustedPreview() &&
        resource_->completedPreviewExposure() == exposure)
        return resource_->adjustedPreview();
    if (adjusting && resource_->adjustedFull() && resource_->completedExposure() == exposure)
        return resource_->adjustedFull();
    return resource_->full();
}

QImage FloatingLensCanvas::lensImage() const {
    const SharedImage source = lensSource();
    return source ? wrap(*source) : QImage();
}

void FloatingLensCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    const FloatingPhotoPlan plan = lens_.photoPlan();
    const double h = height();
    if (plan.image && resource_ && resource_->preview()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double exposure = lens_.exposure();
        const SharedImage& adjusted = resource_->adjustedPreview();
        const bool useAdjusted = std::abs(exposure) > 0.001 && adjusted && resource_->completedPreviewExposure() == exposure;
        const SharedImage& shown = useAdjusted ? adjusted : resource_->preview();
        const QRectF target = flipped(*plan.image, h);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (target.size() * ratio).toSize().expandedTo(QSize(1, 1));
        if (!shown->empty()) painter.drawImage(target.topLeft(), pictureOf(shown, pixels, ratio));
        painter.setRenderHint(QPainter::Antialiasing);
        if (plan.anchorDot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kYellow);
            painter.drawEllipse(flipped(*plan.anchorDot, h));
        }
        if (plan.outline) {
            painter.save();
            painter.setClipRect(flipped(*plan.image, h));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(kMint, FloatingPhotoPlan::kOutlineWidth));
            painter.drawPath(floatingLensPath(flipped(*plan.outline, h), lens_.shape()));
            painter.restore();
        }
    }
    // The photo information overlay in its corner of the photo, as on the docked tiles, and the badges.
    if (overlay_) paintPhotoInfoOverlay(painter, plan.image ? flipped(*plan.image, h) : QRectF(rect()), *overlay_);
    if (!badges_.word.isEmpty()) paintTileBadges(painter, QRectF(rect()), badges_, this->font(), 7, devicePixelRatioF());
    QFont font = painter.font();
    font.setPointSizeF(11 * 0.75);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const QString label = qs(plan.qualityLabel);
    const QRectF box(12, h - 10 - 18, painter.fontMetrics().horizontalAdvance(label) + 10, 18);
    painter.fillRect(box, QColor(0, 0, 0, 166));
    painter.setPen(plan.qualityIsFailure ? QColor(255, 59, 48) : Qt::white);
    painter.drawText(box, Qt::AlignCenter, label);
}

const QImage& FloatingLensCanvas::pictureOf(const SharedImage& shown, const QSize& pixels, qreal ratio) {
    const bool sameSource = !picture_.source.owner_before(shown) && !shown.owner_before(picture_.source) &&
                            !picture_.source.expired();
    if (sameSource && picture_.pixels == pixels && !picture_.image.isNull()) return picture_.image;
    // Sampled now, from this image and no other: the picture of the photo shown before never stands in.
    picture_ = Picture{shown, pixels, true,
                       wrap(*shown).scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                           .convertToFormat(QImage::Format_RGB32)};
    picture_.image.setDevicePixelRatio(ratio);
    const std::uint64_t serial = ++scalingSerial_;
    platform::MainQueue* main = &mainQueue_;
    const std::weak_ptr<FloatingLensCanvas*> alive = alive_;
    scaling_ = canvas_.tilePictureQueue().add(
        [shown, pixels, ratio, serial, main, alive](const imaging::ImageJob& job) {
            if (job.isCancelled()) return;
            QImage smooth = wrap(*shown)
                                .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
            smooth.setDevicePixelRatio(ratio);
            if (job.isCancelled()) return;
            main->post([alive, serial, smooth = std::move(smooth)]() mutable {
                if (const auto canvas = alive.lock()) (*canvas)->pictureScaled(serial, std::move(smooth));
            });
        },
        platform::OperationPriority::veryHigh);
    return picture_.image;
}

void FloatingLensCanvas::pictureScaled(std::uint64_t serial, QImage image) {
    if (serial != scalingSerial_ || !picture_.interim) return;
    picture_.image = std::move(image);
    picture_.interim = false;
    scaling_.reset();
    update();
}

void FloatingLensCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_) view_->placeLenses();
}

void FloatingLensCanvas::pressAt(const QPointF& p) { lens_.mouseDown(up(p)); }
void FloatingLensCanvas::dragTo(const QPointF& p) { lens_.mouseDragged(up(p)); }
void FloatingLensCanvas::releaseAt(const QPointF& p) { lens_.mouseUp(up(p)); }
void FloatingLensCanvas::hoverAt(const QPointF& p) { lens_.mouseMoved(up(p)); }

void FloatingLensCanvas::mousePressEvent(QMouseEvent* event) {
    // Only the primary button acts on the photo and its lens; a secondary press opens the tile's menu.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressAt(event->position());
}
void FloatingLensCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) dragTo(event->position());
    else hoverAt(event->position());
}
void FloatingLensCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    releaseAt(event->position());
}

}  // namespace selvarin::ui
