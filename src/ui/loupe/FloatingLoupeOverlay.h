// The transparent layer over the floating-loupe comparison page in which the
// lenses stand: it draws every tile's lens with its handles and magnification
// slider, each lens once into a picture that a moving formation copies, and
// takes the mouse only there, forwarding it to the lens's canvas. Thin over
// FloatingLoupeLens. Main thread only.
#pragma once

#include "imaging/Image.h"
#include "workspace/loupe/FloatingLoupeLens.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSlider;

namespace selvarin::ui {

class FloatingComparisonView;
class FloatingLensCanvas;

class FloatingLoupeOverlay final : public QWidget {
public:
    FloatingLoupeOverlay(FloatingComparisonView& view, QWidget* parent);
    void add(FloatingLensCanvas& canvas);
    // Takes away the lens of `canvas` and its controls (nothing when it has none here).
    void remove(const FloatingLensCanvas& canvas);
    void clear();
    // Every canvas's place, the controls' frames and the mask that lets the
    // mouse through everywhere but the lenses and their controls.
    void place();

    // A lens drawn once into a picture (its panel, the photo in it, its ring
    // and handles) and copied to where the lens stands: a formation being
    // dragged moves the picture and draws it anew only when what it shows
    // changes. Its rectangles are measured from the lens's top-left corner,
    // in points, y downward.
    struct LensPicture {
        QRectF bounds, panel, lens, lensImage, moveHandle, resizeHandle;
        QPointF textAt;
        std::optional<std::string> text;
        bool hasImage = false;
        bool nearest = false;
        LoupeShape shape = LoupeShape::circle;
        qreal ratio = 1;
        std::weak_ptr<const imaging::Image> source;
        QImage picture;
    };
    struct Controls {
        QPointer<FloatingLensCanvas> canvas;
        QSlider* slider = nullptr;
        QLabel* label = nullptr;
        LensPicture picture;
    };
    const std::vector<Controls>& controls() const noexcept { return controls_; }
    // Where the lenses with their panels, handles and controls stand (what they cover and where they
    // take the mouse), at the last placing.
    const QRegion& lensRegion() const noexcept { return drawn_; }
    // How many lens pictures were drawn so far (a move of the formation draws none).
    std::size_t picturesDrawn() const noexcept { return picturesDrawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The canvas whose lens takes `p` (overlay coordinates), the last drawn first.
    FloatingLensCanvas* at(const QPointF& p) const;
    QPointF into(const FloatingLensCanvas& canvas, const QPointF& p) const;

    FloatingComparisonView& view_;
    std::vector<Controls> controls_;
    QPointer<FloatingLensCanvas> grabbed_;
    bool wholeMask_ = false;  // through a drag
    QRegion drawn_;           // where the lenses and their controls were at the last placing
    std::size_t picturesDrawn_ = 0;
};

}  // namespace selvarin::ui
