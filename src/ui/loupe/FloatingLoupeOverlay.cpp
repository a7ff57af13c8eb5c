/*
 * Draws the magnifying lenses that stand over the comparison page, with their sliders and labels,
 * and passes the mouse on to the canvases they belong to. place() sets the geometry and the widget
 * mask; painting and hit testing then rely on the frames it gave the canvases, so it has to run
 * again after a layout or lens change. A press stores its canvas in grabbed_, drags go there
 * wherever the pointer is, and the release clears it and places once more. Lens geometry is y-up
 * within a canvas and is flipped here to the overlay's y-down coordinates.
 */
#include "ui/loupe/FloatingLoupeOverlay.h"

#include "ui/canvas/ImageDrawing.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/widgets/QtStrings.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {
namespace {

const QColor kSystemBlue(10, 132, 255);
constexpr double kSliderScale = 100;  // the slider's integer steps per magnification unit

}  // namespace

FloatingLoupeOverlay::FloatingLoupeOverlay(FloatingComparisonView& view, QWidget* parent)
    : QWidget(parent), view_(view) {
    setObjectName("floating.overlay");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is down, and hoverAt() would not be
    // reached.
    setMouseTracking(true);
}

// The canvas is not owned, only watched. The slider and label are children of the overlay, held in
// Controls by plain pointers, and have no geometry until place() runs.
void FloatingLoupeOverlay::add(FloatingLensCanvas& canvas) {
    Controls c;
    c.canvas = &canvas;
    c.slider = new QSlider(Qt::Horizontal, this);
    c.slider->setObjectName("floating.magnification");
    // The slider counts in hundredths: a magnification of 2.5 stands at 250. The range is set
    // before the signals are connected, because moving the initial value into it can emit
    // valueChanged.
    c.slider->setRange(static_cast<int>(FloatingLensControls::kMinimum * kSliderScale),
                       static_cast<int>(FloatingLensControls::kMaximum * kSliderScale));
    c.label = new QLabel(this);
    c.label->setObjectName("floating.magnificationLabel");
    c.label->setStyleSheet(QStringLiteral("color: white; font-size: 11px; font-weight: 500;"));
    // The canvas can be destroyed before its slider, so the handlers hold a guarded pointer and do
    // nothing once it is null. The plain slider pointer is enough, as the connections end with the
    // slider.
    QPointer<FloatingLensCanvas> owner(&canvas);
    QSlider* slider = c.slider;
    // During a drag of the handle this only previews; the commit waits for sliderReleased, so a
    // drag ends in one commit rather than one for each step.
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

// Finds the entry by the canvas's address, so call it while the canvas still lives: afterwards the
// QPointer is null and matches nothing. An unknown canvas is ignored. The mask changes only at the
// next place().
void FloatingLoupeOverlay::remove(const FloatingLensCanvas& canvas) {
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [&canvas](const Controls& c) { return c.canvas.data() == &canvas; });
    if (found == controls_.end()) return;
    // Controls has no destructor that would free these widgets. They are deleted at once, so this
    // must not be reached from one of the slider's own signals.
    delete found->slider;
    delete found->label;
    controls_.erase(found);
    if (grabbed_.data() == &canvas) grabbed_ = nullptr;
}

void FloatingLoupeOverlay::clear() {
    for (Controls& c : controls_) {
        delete c.slider;
        delete c.label;
    }
    controls_.clear();
    grabbed_ = nullptr;
}

// Works from the frame of the last place(): with a frame at (300, 40), the point (350, 100)
// becomes (50, 60). The result may lie outside the canvas, as it does when a drag leaves it.
QPointF FloatingLoupeOverlay::into(const FloatingLensCanvas& canvas, const QPointF& p) const {
    return p - QPointF(canvas.frameInOverlay().topLeft());
}

void FloatingLoupeOverlay::place() {
    QRegion mask;
    // Subtracting pos() turns page coordinates into overlay coordinates, which holds as long as
    // the overlay is a direct child of the page.
    const QRect tiles = view_.tilesArea().translated(-pos());
    for (Controls& c : controls_) {
        FloatingLensCanvas* canvas = c.canvas;
        if (!canvas) continue;
        const QRect frame(canvas->mapTo(&view_, QPoint(0, 0)) - pos(), canvas->size());
        canvas->place(frame, size(), tiles);
        const double h = canvas->height();
        const FloatingLensControls controls = canvas->lens().controls();
        // Hidden controls also stay out of the mask, so the photo beneath gets the mouse there.
        c.slider->setVisible(!controls.hidden);
        c.label->setVisible(!controls.hidden);
        if (!controls.hidden) {
            c.slider->setGeometry(flipped(controls.slider, h).translated(frame.topLeft()).toRect());
            c.label->setGeometry(flipped(controls.label, h).translated(frame.topLeft()).toRect());
            c.label->setText(qs(controls.text));
            // This value comes from the lens. Unblocked, it would return through valueChanged as a
            // new preview and commit.
            const QSignalBlocker quiet(c.slider);
            // While the user holds the handle the slider keeps its own value. Rounding matters
            // because 1.15 * 100 is slightly below 115 in floating point, and a plain cast would
            // give 114.
            if (!c.slider->isSliderDown())
                c.slider->setValue(static_cast<int>(std::lround(controls.value * kSliderScale)));
            mask += c.slider->geometry();
            mask += c.label->geometry();
        }
        // The mask also clips painting, so whatever belongs to the lens has to be inside it.
        // toAlignedRect() rounds outward: an edge at 10.6 includes pixel 10, which toRect() would
        // cut off.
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
        // The old region is needed as well as the new one, or the lens would leave its picture
        // behind where it stood.
        update(drawn_ | mask);
    } else {
        // An empty mask would mean no mask at all: a region outside the page stands for "nothing".
        setMask(mask.isEmpty() ? QRegion(-1, -1, 1, 1) : mask);
        wholeMask_ = false;
        update();
    }
    drawn_ = mask;
}

// Walks backwards because paintEvent() draws in list order, so the last lens is on top where two
// overlap. The lens expects y-up: in a canvas 400 high, a local y of 100 is asked as 300. Returns
// null when no lens takes the point.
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
    // Only the primary button moves, resizes and clicks; a secondary press opens the photo's menu.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    grabbed_ = at(event->position());
    // at() found no lens here, so the frames decide; with no break in the loop, the last matching
    // canvas wins, the same order as in at().
    if (!grabbed_) {
        // The panel's band outside the lens: the press belongs to the photo below.
        for (const Controls& c : controls_)
            if (c.canvas && c.canvas->frameInOverlay().contains(event->position().toPoint())) grabbed_ = c.canvas;
    }
    if (grabbed_) grabbed_->pressAt(into(*grabbed_, event->position()));
}

void FloatingLoupeOverlay::mouseMoveEvent(QMouseEvent* event) {
    // A drag stays with the canvas that took the press, even when the pointer is over another lens
    // or outside the tile.
    if ((event->buttons() & Qt::LeftButton) && grabbed_) {
        grabbed_->dragTo(into(*grabbed_, event->position()));
        return;
    }
    if (FloatingLensCanvas* canvas = at(event->position())) canvas->hoverAt(into(*canvas, event->position()));
}

void FloatingLoupeOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // grabbed_ is cleared before releaseAt(), so a place() set off by the release already counts
    // the drag as over. The copy keeps the target, and turns null if the canvas is destroyed.
    const QPointer<FloatingLensCanvas> released = grabbed_;
    grabbed_ = nullptr;
    if (released) released->releaseAt(into(*released, event->position()));
    // The lenses' own mask comes back, so that the photos between them take the pointer again.
    place();
}

void FloatingLoupeOverlay::contextMenuEvent(QContextMenuEvent* event) {
    // A secondary click on a lens or its controls opens the menu of the lens's photo, as one on the photo does.
    FloatingLensCanvas* canvas = at(event->pos());
    QWidget* tile = canvas ? canvas->parentWidget() : nullptr;
    if (!tile) {
        event->ignore();
        return;
    }
    // The position is the photo's centre, which is on the photo wherever the lens was clicked; the
    // global position stays the pointer's own.
    QContextMenuEvent onPhoto(event->reason(), canvas->mapTo(tile, canvas->rect().center()), event->globalPos(),
                              event->modifiers());
    QCoreApplication::sendEvent(tile, &onPhoto);
}

namespace {

// Lens-relative rectangles come from subtracting overlay positions, so their last digits can shift
// as the formation moves. Exact comparison would then redraw unchanged pictures.
bool near(const QRectF& a, const QRectF& b) {
    constexpr double e = 1e-6;
    return std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
           std::abs(a.height() - b.height()) < e;
}

// Tells whether the kept picture can be reused; a null one never matches, which forces the first
// drawing. Sources are compared by ownership, not address: the weak pointer keeps its control
// block alive, so a new image at a reused address is not taken for the old one. Anything new that
// drawLens() reads from the picture must be compared here too, or a stale picture stays.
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
    // The layers go from back to front: panel, dark lens ground, photo or text, ring, handles.
    // With neither photo nor text the dark ground remains.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.045f, 0.045f, 0.045f, 0.92f));
    painter.drawRoundedRect(p.panel, 10, 10);
    const QPainterPath path = floatingLensPath(p.lens, p.shape);
    painter.setBrush(QColor::fromRgbF(0.04f, 0.04f, 0.04f));
    painter.drawPath(path);
    if (p.hasImage && source && !source->empty()) {
        fillWithPart(painter, path, wrap(*source), p.lensImage, p.ratio, !p.nearest);
    } else if (p.text) {
        // The clip keeps the text within the lens's shape; restore() lifts it before the ring and
        // handles are drawn.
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
    // The bars stop 5 short of the edge: in a handle 20 wide they run from 5 to 15.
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
        // With the lens at (300, 200) and the panel at (290, 190), the panel's local corner is
        // (-10, -10), and it stays so wherever both move together.
        const auto local = [&](const Rect& r) { return map(r).translated(-corner); };
        LensPicture wanted;
        wanted.bounds = bounds.translated(-corner);
        wanted.panel = local(plan->panel);
        wanted.lens = local(plan->lens);
        wanted.moveHandle = local(plan->moveHandle);
        wanted.resizeHandle = local(plan->resizeHandle);
        // The shared pointer keeps the image alive through this drawing. The kept picture holds
        // only a weak one, so it does not keep a decoded image in memory.
        const SharedImage source = plan->lensImage ? canvas->lensSource() : nullptr;
        wanted.hasImage = plan->lensImage && source && !source->empty();
        if (wanted.hasImage) {
            wanted.lensImage = local(*plan->lensImage);
            wanted.source = source;
        }
        wanted.nearest = plan->nearestNeighbour;
        wanted.text = wanted.hasImage ? std::nullopt : plan->text;
        // textY counts up from the canvas's bottom: with the origin at y 50, a height of 400 and
        // textY 120, the text stands at 330 before the corner is subtracted.
        if (wanted.text) wanted.textAt = QPointF(origin.x() + plan->textX, origin.y() + h - plan->textY) - corner;
        wanted.shape = canvas->lens().shape();
        wanted.ratio = ratio;
        LensPicture& kept = c.picture;
        if (!samePicture(kept, wanted)) {
            // Sized in device pixels: 200 by 160 points at a ratio of 2 make 400 by 320. At least
            // one pixel is kept, since an empty size gives a null image, which samePicture() would
            // reject at each repaint.
            const QSize pixels = (wanted.bounds.size() * ratio).toSize().expandedTo(QSize(1, 1));
            wanted.picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            wanted.picture.setDevicePixelRatio(ratio);
            wanted.picture.fill(Qt::transparent);
            QPainter into(&wanted.picture);
            // The bounds begin left of and above the lens's corner, at negative coordinates, so
            // they are shifted to the picture's origin.
            into.translate(-wanted.bounds.topLeft());
            drawLens(into, wanted, source, font());
            // The painter must let go of the image before it is moved into the kept picture.
            into.end();
            kept = std::move(wanted);
            ++picturesDrawn_;
        }
        // The position comes from the current corner, not from the kept picture, so a reused
        // picture still follows its lens.
        painter.drawImage(corner + kept.bounds.topLeft(), kept.picture);
    }
}

}  // namespace selvarin::ui
