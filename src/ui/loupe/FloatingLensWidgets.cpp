#include "ui/loupe/FloatingLensWidgets.h"

#include "store/decisions/ExplicitDecisionDraft.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "ui/AsyncThumbnailView.h"
#include "ui/SimpleSymbols.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/ImageDrawing.h"
#include "workspace/canvas/PhotoCanvasServices.h"
#include "workspace/canvas/SharedImageResourceStore.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/TileActionsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A decision button's symbol in `colour`; the pause bars are drawn here.
QIcon decisionIcon(ReviewState state, const QColor& colour) {
    const QString name = QString::fromLatin1(FloatingTile::buttonSymbol(state));
    if (hasSimpleSymbol(name)) return simpleSymbolIcon(name, 12, colour);
    QPixmap bars(24, 24);
    bars.fill(Qt::transparent);
    QPainter p(&bars);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(6, 4, 4, 16), 1.5, 1.5);
    p.drawRoundedRect(QRectF(14, 4, 4, 16), 1.5, 1.5);
    p.end();
    return QIcon(bars);
}

QColor decisionColour(ReviewState state) {
    const DecisionColour c = PhotoGridModel::colour(state);
    return c.systemGray ? QColor(142, 142, 147) : QColor(c.red, c.green, c.blue);
}

const QColor kSystemBlue(10, 132, 255);
const QColor kMint(0, 199, 190);
const QColor kYellow(255, 204, 0);
const QColor kPurple(175, 82, 222);
constexpr double kSliderScale = 100;  // the slider's integer steps per magnification unit

QPainterPath lensShape(const QRectF& r, LoupeShape shape) {
    QPainterPath path;
    if (shape == LoupeShape::circle) path.addEllipse(r);
    else path.addRect(r);
    return path;
}

}  // namespace

// --- The canvas -------------------------------------------------------------------------------

FloatingLensCanvas::FloatingLensCanvas(const ComparisonGridModel& model, const WorkspaceSlices& store,
                                       PhotoCanvasServices& canvas, platform::Uuid assetID, QWidget* parent)
    : QWidget(parent), model_(model), store_(store), canvas_(canvas), assetID_(assetID),
      lens_(model.lensCallbacks(assetID)) {
    setObjectName("floating.canvas");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setToolTip(QString::fromUtf8(FloatingLoupeLens::kToolTip));
}

FloatingLensCanvas::~FloatingLensCanvas() {
    if (resource_) resource_->unsubscribe(listener_);
}

void FloatingLensCanvas::configure(const AssetRecord& asset, std::int64_t slot, std::int64_t count) {
    lens_.update(model_.lensInputs(asset, slot, count), store_.loupe.liveLoupe());
    const auto& context = store_.core.open().activeContext;
    const std::filesystem::path url = context ? context->root() / asset.currentRelativePath : std::filesystem::path();
    if (url != url_) {
        if (resource_) resource_->unsubscribe(listener_);
        resource_.reset();
        url_ = url;
    }
    if (!url.empty()) {
        // The presented slot's key, so that the workspace's canvases keep this resource alive too. A photo
        // beyond the presented slots (more chosen than the docked page holds) may have its resource let go
        // by the store before its preview came: the lookup then starts it again.
        std::string fingerprint = asset.id.text();
        for (const PresentationSlot& s : store_.core.presentation().presentation.slots)
            if (s.assetID == asset.id) fingerprint = s.fingerprint;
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

void FloatingLensCanvas::syncExposure() {
    if (!resource_) return;
    resource_->setExposure(store_.display.displayedExposure(), false, store_.loupe.liveLoupe().exposure().has_value());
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
    const FloatingLoupeLens::LiveChange change = lens_.liveChanged(store_.loupe.liveLoupe());
    if (store_.loupe.liveLoupe().exposure()) syncExposure();
    if (change.photo) update();
}

void FloatingLensCanvas::place(const QRect& inOverlay, const QSize& overlay) {
    frame_ = inOverlay;
    const Rect frame{double(inOverlay.x()), double(overlay.height() - inOverlay.y() - inOverlay.height()),
                     double(inOverlay.width()), double(inOverlay.height())};
    lens_.setGeometry(Size{double(width()), double(height())},
                      LensWindowPlace{frame, Size{double(overlay.width()), double(overlay.height())}},
                      devicePixelRatioF());
}

bool FloatingLensCanvas::hasFull() const { return resource_ && resource_->full(); }

SharedImage FloatingLensCanvas::lensSource() const {
    if (!resource_) return nullptr;
    const double exposure = lens_.exposure();
    const bool adjusting = std::abs(exposure) > 0.001;
    // While an exposure control is dragged the lens shows the adjusted preview enlarged.
    if (adjusting && store_.loupe.liveLoupe().exposure() && resource_->adjustedPreview() &&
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
        const imaging::Image& source = *shown;
        const QRectF target = flipped(*plan.image, h);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (target.size() * ratio).toSize();
        if (scaledFrom_.owner_before(shown) || shown.owner_before(scaledFrom_) || scaledFrom_.expired() ||
            scaled_.size() != pixels) {
            scaled_ = wrap(source)
                          .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
            scaled_.setDevicePixelRatio(ratio);
            scaledFrom_ = shown;
        }
        painter.drawImage(target.topLeft(), scaled_);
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
            painter.drawPath(lensShape(flipped(*plan.outline, h), lens_.shape()));
            painter.restore();
        }
    }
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

void FloatingLensCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_) view_->placeLenses();
}

void FloatingLensCanvas::pressAt(const QPointF& p) { lens_.mouseDown(up(p)); }
void FloatingLensCanvas::dragTo(const QPointF& p) { lens_.mouseDragged(up(p)); }
void FloatingLensCanvas::releaseAt(const QPointF& p) { lens_.mouseUp(up(p)); }
void FloatingLensCanvas::hoverAt(const QPointF& p) { lens_.mouseMoved(up(p)); }

void FloatingLensCanvas::mousePressEvent(QMouseEvent* event) { pressAt(event->position()); }
void FloatingLensCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) dragTo(event->position());
    else hoverAt(event->position());
}
void FloatingLensCanvas::mouseReleaseEvent(QMouseEvent* event) { releaseAt(event->position()); }

// --- The tile ---------------------------------------------------------------------------------

FloatingTileWidget::FloatingTileWidget(const ComparisonGridModel& model, TileActionsModel& actions,
                                       const WorkspaceSlices& store, PhotoCanvasServices& canvas,
                                       platform::Uuid assetID, QWidget* parent)
    : QFrame(parent), actions_(actions), model_(model), assetID_(assetID) {
    setObjectName("floating.tile");
    setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(3, 3, 3, 3);
    rows->setSpacing(0);
    pendingKeep_ = new QPushButton(this);
    pendingKeep_->setFlat(true);
    connect(pendingKeep_, &QPushButton::clicked, this, [this] {
        const_cast<ComparisonGridModel&>(model_).togglePendingKeep(assetID_);
    });
    rows->addWidget(pendingKeep_);
    auto* info = new QWidget(this);
    info->setObjectName("floating.tile.info");
    info->setAutoFillBackground(true);
    QPalette dim = info->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 89));
    info->setPalette(dim);
    auto* bar = new QHBoxLayout(info);
    bar->setContentsMargins(5, 5, 5, 5);
    number_ = new QLabel(info);
    name_ = new QLabel(info);
    name_->setTextFormat(Qt::PlainText);
    words_ = new QLabel(info);
    words_->setTextFormat(Qt::RichText);  // only the fixed words, coloured; the name is plain text
    bar->addWidget(number_);
    bar->addWidget(name_, 1);
    bar->addWidget(words_);
    reference_ = new QPushButton(info);
    connect(reference_, &QPushButton::clicked, this, [this] { const_cast<ComparisonGridModel&>(model_).reference(assetID_); });
    bar->addWidget(reference_);
    rows->addWidget(info);
    canvas_ = new FloatingLensCanvas(model, store, canvas, assetID, this);
    rows->addWidget(canvas_, 1);
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    for (const ReviewState state : {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed}) {
        auto* button = new QPushButton(QString::fromUtf8(reviewWord(state)), buttons);
        button->setProperty("decision", static_cast<int>(state));
        connect(button, &QPushButton::clicked, this, [this, state] { actions_.decide(assetID_, state); });
        row->addWidget(button);
        decisions_.push_back(button);
    }
    decision_ = new QLabel(buttons);
    row->addWidget(decision_);
    row->addStretch(1);
    rows->addWidget(buttons);
}

void FloatingTileWidget::refresh(const FloatingTile& tile, const AssetRecord& asset) {
    // Words, buttons and their styles are set again only when they change (a style sheet costs a polish).
    const bool same = shown_ && tile == plan_ && palette().color(QPalette::ButtonText) == shownText_;
    plan_ = tile;
    shown_ = true;
    shownText_ = palette().color(QPalette::ButtonText);
    if (same) {
        canvas_->configure(asset, tile.slot, static_cast<std::int64_t>(model_.comparisonAssets().size()));
        return;
    }
    pendingKeep_->setVisible(tile.pendingKeep.has_value());
    if (tile.pendingKeep) pendingKeep_->setText(qs(*tile.pendingKeep));
    number_->setText(QString::number(tile.number));
    number_->setStyleSheet(QStringLiteral("color: #34c759; font-family: monospace;"));
    name_->setText(qs(tile.name));
    name_->setToolTip(qs(tile.nameToolTip));
    QStringList words;
    for (const TileWord& w : tile.words) {
        const char* colour = w.colour == TileWordColour::cyan ? "#32ade6" : w.colour == TileWordColour::orange ? "#ff9500" : "#34c759";
        words << QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), qs(w.text).toHtmlEscaped());
    }
    words_->setText(words.join(QStringLiteral(" ")));
    reference_->setVisible(tile.referenceTitle.has_value());
    if (tile.referenceTitle) reference_->setText(qs(*tile.referenceTitle));
    for (QPushButton* b : decisions_) {
        const auto state = static_cast<ReviewState>(b->property("decision").toInt());
        b->setText(tile.compactStateButtons ? QString() : QString::fromUtf8(reviewWord(state)));
        b->setToolTip(QString::fromUtf8(reviewWord(state)));
        b->setIcon(decisionIcon(state, state == tile.decision ? decisionColour(state) : palette().color(QPalette::ButtonText)));
        b->setIconSize(QSize(12, 12));
        b->setMinimumWidth(tile.compactStateButtons ? 18 : 48);
        b->setStyleSheet(state == tile.decision ? QStringLiteral("color: %1;").arg(decisionColour(state).name()) : QString());
    }
    decision_->setText(qs(tile.decisionWord));
    decision_->setStyleSheet(QStringLiteral("color: %1;").arg(decisionColour(tile.decision).name()));
    canvas_->configure(asset, tile.slot, static_cast<std::int64_t>(model_.comparisonAssets().size()));
    update();
}

void FloatingTileWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = decisionColour(plan_.decision);
    const double w = plan_.borderWidth;
    painter.setPen(QPen(colour, w));
    painter.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 3, 3);
    if (plan_.rotationMark) {
        painter.setPen(QPen(kPurple, 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 3, 3);
    }
}

// --- The overlay ------------------------------------------------------------------------------

FloatingLoupeOverlay::FloatingLoupeOverlay(FloatingComparisonView& view, QWidget* parent)
    : QWidget(parent), view_(view) {
    setObjectName("floating.overlay");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

void FloatingLoupeOverlay::add(FloatingLensCanvas& canvas) {
    Controls c;
    c.canvas = &canvas;
    c.slider = new QSlider(Qt::Horizontal, this);
    c.slider->setObjectName("floating.magnification");
    c.slider->setRange(static_cast<int>(FloatingLensControls::kMinimum * kSliderScale),
                       static_cast<int>(FloatingLensControls::kMaximum * kSliderScale));
    c.label = new QLabel(this);
    c.label->setObjectName("floating.magnificationLabel");
    c.label->setStyleSheet(QStringLiteral("color: white; font-size: 11px; font-weight: 500;"));
    QPointer<FloatingLensCanvas> owner(&canvas);
    QSlider* slider = c.slider;
    connect(slider, &QSlider::valueChanged, this, [owner, slider](int value) {
        if (!owner) return;
        const auto& callbacks = owner->lens().callbacks();
        if (callbacks.onMagnificationPreview) callbacks.onMagnificationPreview(value / kSliderScale);
        // A key press or a click on the groove is a whole gesture of its own.
        if (!slider->isSliderDown() && callbacks.onMagnificationCommit) callbacks.onMagnificationCommit(value / kSliderScale);
    });
    connect(slider, &QSlider::sliderReleased, this, [owner, slider] {
        if (owner && owner->lens().callbacks().onMagnificationCommit)
            owner->lens().callbacks().onMagnificationCommit(slider->value() / kSliderScale);
    });
    controls_.push_back(c);
}

void FloatingLoupeOverlay::clear() {
    for (Controls& c : controls_) {
        delete c.slider;
        delete c.label;
    }
    controls_.clear();
    grabbed_ = nullptr;
}

QPointF FloatingLoupeOverlay::into(const FloatingLensCanvas& canvas, const QPointF& p) const {
    return p - QPointF(canvas.frameInOverlay().topLeft());
}

void FloatingLoupeOverlay::place() {
    QRegion mask;
    for (Controls& c : controls_) {
        FloatingLensCanvas* canvas = c.canvas;
        if (!canvas) continue;
        const QRect frame(canvas->mapTo(&view_, QPoint(0, 0)) - pos(), canvas->size());
        canvas->place(frame, size());
        const double h = canvas->height();
        const FloatingLensControls controls = canvas->lens().controls();
        c.slider->setVisible(!controls.hidden);
        c.label->setVisible(!controls.hidden);
        if (!controls.hidden) {
            c.slider->setGeometry(flipped(controls.slider, h).translated(frame.topLeft()).toRect());
            c.label->setGeometry(flipped(controls.label, h).translated(frame.topLeft()).toRect());
            c.label->setText(qs(controls.text));
            const QSignalBlocker quiet(c.slider);
            if (!c.slider->isSliderDown())
                c.slider->setValue(static_cast<int>(std::lround(controls.value * kSliderScale)));
            mask += c.slider->geometry();
            mask += c.label->geometry();
        }
        if (const auto plan = canvas->lens().lensPlan()) {
            mask += flipped(plan->panel, h).translated(frame.topLeft()).toAlignedRect();
            mask += flipped(plan->lens.insetBy(-FloatingLoupeLens::kOverlayMargin), h)
                        .translated(frame.topLeft())
                        .toAlignedRect();
        }
    }
    if (grabbed_) {
        // While a lens is dragged the overlay holds the pointer anyway: a mask of the whole overlay stands
        // through the drag, so that a move repaints only where the lenses were and are, not the whole page.
        if (!wholeMask_) setMask(QRegion(rect()));
        wholeMask_ = true;
        update(drawn_ | mask);
    } else {
        // An empty mask would mean no mask at all: a region outside the page stands for "nothing".
        setMask(mask.isEmpty() ? QRegion(-1, -1, 1, 1) : mask);
        wholeMask_ = false;
        update();
    }
    drawn_ = mask;
}

FloatingLensCanvas* FloatingLoupeOverlay::at(const QPointF& p) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        FloatingLensCanvas* canvas = it->canvas;
        if (!canvas) continue;
        const QPointF local = into(*canvas, p);
        if (canvas->lens().overlayTakes(LoupePoint{local.x(), canvas->height() - local.y()})) return canvas;
    }
    return nullptr;
}

void FloatingLoupeOverlay::mousePressEvent(QMouseEvent* event) {
    grabbed_ = at(event->position());
    if (!grabbed_) {
        // The panel's band outside the lens: the press belongs to the photo below.
        for (const Controls& c : controls_)
            if (c.canvas && c.canvas->frameInOverlay().contains(event->position().toPoint())) grabbed_ = c.canvas;
    }
    if (grabbed_) grabbed_->pressAt(into(*grabbed_, event->position()));
}

void FloatingLoupeOverlay::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && grabbed_) {
        grabbed_->dragTo(into(*grabbed_, event->position()));
        return;
    }
    if (FloatingLensCanvas* canvas = at(event->position())) canvas->hoverAt(into(*canvas, event->position()));
}

void FloatingLoupeOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const QPointer<FloatingLensCanvas> released = grabbed_;
    grabbed_ = nullptr;
    if (released) released->releaseAt(into(*released, event->position()));
    // The lenses' own mask comes back, so that the photos between them take the pointer again.
    place();
}

namespace {

bool near(const QRectF& a, const QRectF& b) {
    constexpr double e = 1e-6;
    return std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
           std::abs(a.height() - b.height()) < e;
}

bool samePicture(const FloatingLoupeOverlay::LensPicture& a, const FloatingLoupeOverlay::LensPicture& b) {
    const bool sameSource = !a.source.owner_before(b.source) && !b.source.owner_before(a.source) &&
                            a.source.expired() == b.source.expired();
    return !a.picture.isNull() && sameSource && a.hasImage == b.hasImage && a.nearest == b.nearest &&
           a.shape == b.shape && a.ratio == b.ratio && a.text == b.text && near(a.bounds, b.bounds) &&
           near(a.panel, b.panel) && near(a.lens, b.lens) && near(a.lensImage, b.lensImage) &&
           near(a.moveHandle, b.moveHandle) && near(a.resizeHandle, b.resizeHandle) &&
           std::abs(a.textAt.x() - b.textAt.x()) < 1e-6 && std::abs(a.textAt.y() - b.textAt.y()) < 1e-6;
}

// Draws the lens of `p` with its top-left corner at the origin of `painter`.
void drawLens(QPainter& painter, const FloatingLoupeOverlay::LensPicture& p, const SharedImage& source,
              const QFont& font) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.045f, 0.045f, 0.045f, 0.92f));
    painter.drawRoundedRect(p.panel, 10, 10);
    const QPainterPath path = lensShape(p.lens, p.shape);
    painter.setBrush(QColor::fromRgbF(0.04f, 0.04f, 0.04f));
    painter.drawPath(path);
    if (p.hasImage && source && !source->empty()) {
        fillWithPart(painter, path, wrap(*source), p.lensImage, p.ratio, !p.nearest);
    } else if (p.text) {
        painter.save();
        painter.setClipPath(path);
        painter.setPen(Qt::white);
        QFont small = font;
        small.setPointSizeF(12 * 0.75);
        painter.setFont(small);
        painter.drawText(p.textAt, qs(*p.text));
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 230), 2));
    painter.drawPath(path);
    // The move handle (a cross) and the resize handle (a diagonal cross).
    const QRectF move = p.moveHandle, resize = p.resizeHandle;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kSystemBlue.red(), kSystemBlue.green(), kSystemBlue.blue(), 250));
    painter.drawEllipse(move);
    painter.setBrush(QColor(kSystemBlue.red(), kSystemBlue.green(), kSystemBlue.blue(), 242));
    painter.drawEllipse(resize);
    painter.setPen(QPen(Qt::white, 1.35));
    painter.drawLine(QPointF(move.left() + 5, move.center().y()), QPointF(move.right() - 5, move.center().y()));
    painter.drawLine(QPointF(move.center().x(), move.top() + 5), QPointF(move.center().x(), move.bottom() - 5));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawLine(QPointF(resize.left() + 6, resize.bottom() - 6), QPointF(resize.right() - 5, resize.top() + 5));
    painter.drawLine(QPointF(resize.left() + 6, resize.top() + 5), QPointF(resize.right() - 5, resize.bottom() - 6));
}

}  // namespace

void FloatingLoupeOverlay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion dirty = event->region();
    const qreal ratio = devicePixelRatioF();
    for (Controls& c : controls_) {
        FloatingLensCanvas* canvas = c.canvas;
        if (!canvas) continue;
        const auto plan = canvas->lens().lensPlan();
        if (!plan) continue;
        const double h = canvas->height();
        const QPointF origin = canvas->frameInOverlay().topLeft();
        const auto map = [&](const Rect& r) { return flipped(r, h).translated(origin); };
        const QRectF lens = map(plan->lens);
        // A lens away from the part to repaint (a photo beneath repainting, another lens moving) is left alone.
        const QRectF bounds = map(plan->panel).united(lens).united(map(plan->moveHandle)).united(map(plan->resizeHandle))
                                  .adjusted(-3, -3, 3, 3);
        if (!dirty.intersects(bounds.toAlignedRect())) continue;
        // What the lens shows, measured from its own corner: the same while the formation moves.
        const QPointF corner = lens.topLeft();
        const auto local = [&](const Rect& r) { return map(r).translated(-corner); };
        LensPicture wanted;
        wanted.bounds = bounds.translated(-corner);
        wanted.panel = local(plan->panel);
        wanted.lens = local(plan->lens);
        wanted.moveHandle = local(plan->moveHandle);
        wanted.resizeHandle = local(plan->resizeHandle);
        const SharedImage source = plan->lensImage ? canvas->lensSource() : nullptr;
        wanted.hasImage = plan->lensImage && source && !source->empty();
        if (wanted.hasImage) {
            wanted.lensImage = local(*plan->lensImage);
            wanted.source = source;
        }
        wanted.nearest = plan->nearestNeighbour;
        wanted.text = wanted.hasImage ? std::nullopt : plan->text;
        if (wanted.text) wanted.textAt = QPointF(origin.x() + plan->textX, origin.y() + h - plan->textY) - corner;
        wanted.shape = canvas->lens().shape();
        wanted.ratio = ratio;
        LensPicture& kept = c.picture;
        if (!samePicture(kept, wanted)) {
            const QSize pixels = (wanted.bounds.size() * ratio).toSize().expandedTo(QSize(1, 1));
            wanted.picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            wanted.picture.setDevicePixelRatio(ratio);
            wanted.picture.fill(Qt::transparent);
            QPainter into(&wanted.picture);
            into.translate(-wanted.bounds.topLeft());
            drawLens(into, wanted, source, font());
            into.end();
            kept = std::move(wanted);
            ++picturesDrawn_;
        }
        painter.drawImage(corner + kept.bounds.topLeft(), kept.picture);
    }
}

// --- The filmstrip ----------------------------------------------------------------------------

FilmstripStrip::FilmstripStrip(ComparisonGridModel& model, const WorkspaceSlices& store, imaging::ImageCache& cache,
                               platform::MainQueue& mainQueue, QWidget* parent)
    : QWidget(parent), model_(model), store_(store), cache_(cache), mainQueue_(mainQueue) {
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
    const auto& context = store_.core.open().activeContext;
    const auto& project = store_.core.project();
    if (!context || !project) return;
    for (std::size_t i = window.first; i < window.end; ++i) {
        if (thumbnails_[i]) continue;
        const auto found = std::find_if(project->assets.begin(), project->assets.end(),
                                        [&](const AssetRecord& a) { return a.id == cells_[i].assetID; });
        if (found == project->assets.end()) continue;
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
