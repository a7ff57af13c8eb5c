/*
 * Draws one photo cell as a button that holds its shared image resource only while visible.
 * setCell() and showEvent() take the resource through attach(), which also listens for a changed
 * preview; release() gives it back on hiding, on destruction and before a change of photo.
 * paintEvent() works from cell_ and preview_ alone, so without a preview the placeholder shows.
 */
#include "ui/inspection/InspectionPageThumbnail.h"

#include "ui/canvas/ImageDrawing.h"
#include "ui/widgets/QtStrings.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/canvas/SharedImageResourceStore.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace selvarin::ui {

namespace {

using R = SelvarinColorRole;

}  // namespace

InspectionPageThumbnail::InspectionPageThumbnail(SharedImageResourceStore* resources, QWidget* parent)
    : QAbstractButton(parent), resources_(resources) {
    setFixedHeight(kHeight);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

// The listener captures this, and the shared resource may outlive the cell, so it must be
// unsubscribed here.
InspectionPageThumbnail::~InspectionPageThumbnail() { release(); }

void InspectionPageThumbnail::setCell(const InspectionPageCell& cell) {
    // A new photo or file starts a new thumbnail: the old resource goes first.
    const bool other = cell.fingerprint != cell_.fingerprint || cell.url != cell_.url || cell.loads != cell_.loads;
    // attach() returns at once while a resource is held, so without this the old photo would stay.
    if (other) release();
    cell_ = cell;
    setObjectName(QStringLiteral("sidebar.inspection.photo.") + qs(cell.shotID.text()));
    setEnabled(cell.enabled);
    setToolTip(qs(cell.help));
    setAccessibleName(qs(cell.accessibilityLabel));
    // setChecked() does nothing on a button that is not checkable, so this comes first. The
    // painted border follows cell_.current, not the checked state.
    setCheckable(true);
    setChecked(cell.current);
    // A hidden cell takes its resource later, in showEvent().
    if (other && isVisible()) attach();
    update();
}

void InspectionPageThumbnail::attach() {
    if (resource_ || !resources_ || !cell_.loads || !cell_.url) return;
    resource_ = resources_->lookup(*cell_.url, cell_.fingerprint, false);
    if (!resource_) return;
    resource_->promoteToVisible();
    // Read directly, so a preview that is already there is painted without waiting for a change.
    preview_ = resource_->preview();
    // A bare pointer, used only for comparison: a shared one in the listener would let the
    // resource keep itself alive.
    const SharedImageResource* held = resource_.get();
    listener_ = resource_->subscribe([this, held](const SharedImageResource& changed) {
        if (&changed != held || !resource_) return;
        if (changed.preview() != preview_) {
            preview_ = changed.preview();
            update();
        }
    });
}

void InspectionPageThumbnail::release() {
    // Must come before the reset, which drops the pointer needed to unsubscribe; 0 means no
    // subscription.
    if (resource_ && listener_ != 0) resource_->unsubscribe(listener_);
    listener_ = 0;
    resource_.reset();
    preview_.reset();
}

void InspectionPageThumbnail::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    attach();
}

void InspectionPageThumbnail::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    release();
    update();
}

void InspectionPageThumbnail::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 5, 5);
    painter.save();
    painter.setClipPath(shape);
    QColor placeholder = colors(R::secondaryText);
    placeholder.setAlphaF(0.14f);
    painter.fillRect(frame, placeholder);
    if (preview_ && preview_->width() > 0 && preview_->height() > 0) {
        // Scaled to fill: the image's middle, cut to the cell's shape.
        const QImage image = wrap(*preview_);
        // The larger ratio fills both sides. In a 40 by 37 cell the frame is 39 by 36, so a 300 by
        // 200 image gets max(0.13, 0.18) = 0.18, is drawn 54 by 36, and loses 7.5 at the left and
        // right to the clip.
        const double scale = std::max(frame.width() / image.width(), frame.height() / image.height());
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter.drawImage(target, image);
    }
    // The number badge at the bottom left.
    QFont badgeFont = font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.7);
    badgeFont.setBold(true);
    painter.setFont(badgeFont);
    const QString number = qs(cell_.number);
    const QFontMetricsF metrics(badgeFont);
    // The box is 6 larger than the text each way and ends 2 above the frame's bottom, matching its
    // left margin.
    const QRectF badge(frame.left() + 2, frame.bottom() - metrics.height() - 8,
                       metrics.horizontalAdvance(number) + 6, metrics.height() + 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 191));
    painter.drawRoundedRect(badge, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, number);
    painter.restore();
    // Drawn after restore(), so unclipped; the inset of 1 puts the outer edge of the 2 wide pen on
    // the frame.
    if (cell_.current) {
        painter.setPen(QPen(colors(R::accent), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 5, 5);
    }
    // The translucent background goes over everything, border included, to fade a disabled cell.
    if (!isEnabled()) painter.fillRect(rect(), QColor(colors(R::background).red(), colors(R::background).green(),
                                                       colors(R::background).blue(), 100));
}

}  // namespace selvarin::ui
