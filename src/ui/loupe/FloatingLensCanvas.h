// The photo of one tile of the floating-loupe comparison page and its lens's
// state: it draws the photo with the lens's outline and its quality label,
// turns the mouse into the lens's gestures (the page's overlay forwards its
// presses here) and hands the overlay the images the lens draws. Thin over
// FloatingLoupeLens and ComparisonGridModel. Main thread only.
#pragma once

#include "imaging/ImageWorkQueue.h"
#include "platform/Uuid.h"
#include "ui/comparison/TileDecorations.h"
#include "workspace/comparison/PhotoInfoOverlay.h"
#include "workspace/canvas/SharedImageResource.h"
#include "workspace/loupe/ComparisonGridModel.h"
#include "workspace/loupe/FloatingLoupeLens.h"

#include <QPainterPath>
#include <QWidget>

#include <memory>
#include <optional>

namespace selvarin {
class DisplaySettings;
class LoupeDisplay;
class PhotoCanvasServices;
class StoreCore;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class FloatingComparisonView;

// The path of a lens of `shape` over `r`: its circle or its rectangle.
QPainterPath floatingLensPath(const QRectF& r, LoupeShape shape);

// The photo of one tile and its lens's state.
class FloatingLensCanvas final : public QWidget {
public:
    // Every reference must outlive the canvas.
    FloatingLensCanvas(const ComparisonGridModel& model, const StoreCore& core, const DisplaySettings& display,
                       const LoupeDisplay& loupe, PhotoCanvasServices& canvas, platform::MainQueue& mainQueue,
                       platform::Uuid assetID, QWidget* parent);
    ~FloatingLensCanvas() override;

    // The canvas shows the photo `assetID` from now on, as a new canvas of it
    // would: a lens of its own, no image until configure() brings its resource
    // (the nil ID: none, the images of the last let go).
    void showPhoto(const platform::Uuid& assetID);
    // The tile's inputs from the store, and the photo's resource for `asset`.
    void configure(const AssetRecord& asset, std::int64_t slot, std::int64_t count);
    void liveChanged();
    // What the tile lays over its photo: the decision and "表示中" badges at
    // the top corners and the photo information overlay (none: off) in its corner.
    void decorate(const TileBadgeLook& badges, const std::optional<PhotoInfoOverlay>& overlay);
    const std::optional<PhotoInfoOverlay>& infoOverlay() const noexcept { return overlay_; }
    const TileBadgeLook& badges() const noexcept { return badges_; }
    // Where this canvas stands in the overlay and where the tiles are (y-down, the overlay's size given).
    void place(const QRect& inOverlay, const QSize& overlay, const QRect& tiles);

    // The page whose overlay draws this canvas's lens (none: not yet on one).
    void setView(FloatingComparisonView* view) { view_ = view; }
    FloatingLoupeLens& lens() noexcept { return lens_; }
    const FloatingLoupeLens& lens() const noexcept { return lens_; }
    const platform::Uuid& assetID() const noexcept { return assetID_; }
    // The images the lens draws: the full image (its exposure applied when ready), else none.
    QImage lensImage() const;
    // The decoded image lensImage() wraps; null: none.
    SharedImage lensSource() const;
    bool hasFull() const;
    QRect frameInOverlay() const noexcept { return frame_; }
    // The photo as the last paint drew it (null before one) and the image it
    // was scaled from (null: none, or let go since); `interim` while it is a
    // sampled stand-in for the smooth scale still being made.
    struct Picture {
        std::weak_ptr<const imaging::Image> source;
        QSize pixels;
        bool interim = false;
        QImage image;
    };
    const Picture& picture() const noexcept { return picture_; }

    // The mouse, in this canvas's own y-down coordinates (the overlay forwards its presses here).
    void pressAt(const QPointF& p);
    void dragTo(const QPointF& p);
    void releaseAt(const QPointF& p);
    void hoverAt(const QPointF& p);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LoupePoint up(const QPointF& p) const { return LoupePoint{p.x(), height() - p.y()}; }
    void imagesChanged();
    void syncExposure();
    // `shown` scaled to `pixels` (device pixels at `ratio`), from picture_, made again only when one of them
    // changed: sampled at once, and smoothly on the tiles' picture queue, which replaces it when it comes.
    const QImage& pictureOf(const SharedImage& shown, const QSize& pixels, qreal ratio);
    // Installs a smooth scale that came back, when it is still the one wanted.
    void pictureScaled(std::uint64_t serial, QImage image);

    const ComparisonGridModel& model_;
    const StoreCore& core_;
    const DisplaySettings& display_;
    const LoupeDisplay& loupe_;
    PhotoCanvasServices& canvas_;
    platform::MainQueue& mainQueue_;
    platform::Uuid assetID_;
    FloatingLoupeLens lens_;
    std::shared_ptr<SharedImageResource> resource_;
    SharedImageResource::ListenerID listener_ = 0;
    std::filesystem::path url_;
    QRect frame_;
    bool imagesShown_ = false;
    std::optional<Size> shownPreview_, shownFull_;
    imaging::ImageQuality shownQuality_ = imaging::ImageQuality::loading;
    // The photo scaled once to the size it is drawn at, so that a repaint (a lens passing over it) is a
    // plain copy; made again when the image or the size changes.
    Picture picture_;
    imaging::ImageJobHandle scaling_;   // the smooth scale of picture_ under way
    std::uint64_t scalingSerial_ = 0;  // of the last scale asked for
    // The smooth scales' answers hold this weakly: none arrives after the canvas went.
    std::shared_ptr<FloatingLensCanvas*> alive_ = std::make_shared<FloatingLensCanvas*>(this);
    FloatingComparisonView* view_ = nullptr;
    TileBadgeLook badges_;
    std::optional<PhotoInfoOverlay> overlay_;
};

}  // namespace selvarin::ui
