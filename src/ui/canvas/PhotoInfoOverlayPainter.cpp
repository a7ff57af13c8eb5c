/*
 * Measures and paints a block of text lines on a rounded plate inside a tile. Font choice, plate
 * geometry and painting are split so that the plate can be measured without painting it. Painting
 * calls the same two helpers with the painter's own font and device, so the measured and the drawn
 * plate agree.
 */
#include "ui/canvas/PhotoInfoOverlayPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace selvarin::ui {
namespace {

// The small caption style of the information lines.
constexpr int kCaption2Size = 11;

// The width the lines may take: the tile less both margins on both sides.
double roomFor(const PhotoInfoOverlay& overlay, const QRectF& tile) {
    // Clamped at zero for tiles narrower than their margins. With an outer margin of 8 and an
    // inner one of 6, for example, a tile 300 wide leaves 272.
    return std::max(0.0, tile.width() - 2 * PhotoInfoOverlay::kOuterMargin - 2 * overlay.innerMargin);
}

}  // namespace

QFont photoInfoOverlayFont(const PhotoInfoOverlay& overlay, const QFont& base) {
    if (overlay.numberStyle) {
        // The sizes are the screen's points, which Qt calls device-independent pixels.
        QFont font = base;
        font.setPixelSize(static_cast<int>(PhotoInfoOverlay::kNumberPointSize));
        font.setWeight(QFont::Bold);
        return font;
    }
    QFont font = base;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK JP")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(kCaption2Size);
    return font;
}

QRectF photoInfoOverlayRect(const PhotoInfoOverlay& overlay, const QRectF& tile, const QFont& base,
                            QPaintDevice* device) {
    const QFont font = photoInfoOverlayFont(overlay, base);
    // Metrics depend on the device's resolution, so they are taken for the one painted on.
    const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    double width = 0;
    for (const std::string& line : overlay.lines)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(line)));
    // The widest line sets the plate's width up to the room in the tile; longer lines are elided
    // when painted.
    width = std::min(width, roomFor(overlay, tile));
    const double height = metrics.lineSpacing() * static_cast<double>(overlay.lines.size());
    const Size plate{width + 2 * overlay.innerMargin, height + 2 * overlay.innerMargin};
    const Rect placed = overlay.placed(Rect{tile.x(), tile.y(), tile.width(), tile.height()}, plate);
    return QRectF(placed.x, placed.y, placed.width, placed.height);
}

void paintPhotoInfoOverlay(QPainter& painter, const QRectF& tile, const PhotoInfoOverlay& overlay) {
    // Without lines the plate would still be painted, as a black patch as large as its margins.
    if (overlay.lines.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = photoInfoOverlayFont(overlay, painter.font());
    // Takes the painter's font before setFont below replaces it, so both helpers start from the
    // same base.
    const QRectF plate = photoInfoOverlayRect(overlay, tile, painter.font(), painter.device());
    QPainterPath path;
    path.addRoundedRect(plate, PhotoInfoOverlay::kCornerRadius, PhotoInfoOverlay::kCornerRadius);
    QColor black(Qt::black);
    black.setAlphaF(static_cast<float>(PhotoInfoOverlay::kBackgroundOpacity));
    painter.fillPath(path, black);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(font, painter.device());
    const double room = plate.width() - 2 * overlay.innerMargin;
    double y = plate.y() + overlay.innerMargin;
    for (const std::string& line : overlay.lines) {
        const QString text = metrics.elidedText(QString::fromStdString(line), Qt::ElideRight, room);
        painter.drawText(QRectF(plate.x() + overlay.innerMargin, y, room, metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        // The same step per line that the plate's height was computed from.
        y += metrics.lineSpacing();
    }
    painter.restore();
}

}  // namespace selvarin::ui
