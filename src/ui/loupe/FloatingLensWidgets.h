// The widgets of the floating-loupe comparison page: a tile (its info bar,
// its photo with the lens's outline, its decision buttons and frame), the
// photo canvas that turns the mouse into the lens's gestures, the overlay
// over the whole page that draws every tile's lens with its handles and
// magnification slider and takes the mouse only there, and the filmstrip's
// strip of cells. Thin over FloatingLoupeLens and ComparisonGridModel. Main
// thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/canvas/SharedImageResource.h"
#include "workspace/loupe/ComparisonGridModel.h"
#include "workspace/loupe/FloatingLoupeLens.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace selvarin {
class PhotoCanvasServices;
class TileActionsModel;
}  // namespace selvarin

namespace selvarin::imaging {
class ImageCache;
}

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class AsyncThumbnailView;
class FloatingComparisonView;

// The photo of one tile and its lens's state.
class FloatingLensCanvas final : public QWidget {
public:
    FloatingLensCanvas(const ComparisonGridModel& model, const WorkspaceSlices& store, PhotoCanvasServices& canvas,
                       platform::Uuid assetID, QWidget* parent);
    ~FloatingLensCanvas() override;

    // The tile's inputs from the store, and the photo's resource for `asset`.
    void configure(const AssetRecord& asset, std::int64_t slot, std::int64_t count);
    void liveChanged();
    // Where this canvas stands in the overlay (y-up, the overlay's height given).
    void place(const QRect& inOverlay, const QSize& overlay);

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

    const ComparisonGridModel& model_;
    WorkspaceSlices store_;
    PhotoCanvasServices& canvas_;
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
    QImage scaled_;
    std::weak_ptr<const imaging::Image> scaledFrom_;
    FloatingComparisonView* view_ = nullptr;
};

// One photo's tile.
class FloatingTileWidget final : public QFrame {
public:
    FloatingTileWidget(const ComparisonGridModel& model, TileActionsModel& actions, const WorkspaceSlices& store,
                       PhotoCanvasServices& canvas, platform::Uuid assetID, QWidget* parent);
    void refresh(const FloatingTile& tile, const AssetRecord& asset);
    FloatingLensCanvas* canvas() const noexcept { return canvas_; }
    const FloatingTile& plan() const noexcept { return plan_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileActionsModel& actions_;
    const ComparisonGridModel& model_;
    platform::Uuid assetID_;
    FloatingTile plan_;
    bool shown_ = false;
    QColor shownText_;
    QPushButton* pendingKeep_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* words_ = nullptr;
    QPushButton* reference_ = nullptr;
    FloatingLensCanvas* canvas_ = nullptr;
    std::vector<QPushButton*> decisions_;
    QLabel* decision_ = nullptr;
};

// The transparent layer over the page in which the lenses stand.
class FloatingLoupeOverlay final : public QWidget {
public:
    FloatingLoupeOverlay(FloatingComparisonView& view, QWidget* parent);
    void add(FloatingLensCanvas& canvas);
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
    // How many lens pictures were drawn so far (a move of the formation draws none).
    std::size_t picturesDrawn() const noexcept { return picturesDrawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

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

// The filmstrip's cells: one per shot of the group, each with its thumbnail
// (made only for the cells the scroll area shows), its state word and the
// accent background of a photo chosen for comparison.
class FilmstripStrip final : public QWidget {
public:
    FilmstripStrip(ComparisonGridModel& model, const WorkspaceSlices& store, imaging::ImageCache& cache,
                   platform::MainQueue& mainQueue, QWidget* parent);
    ~FilmstripStrip() override;
    void refresh();
    // Makes the thumbnails of the cells now in view.
    void follow();
    const std::vector<FilmstripCell>& cells() const noexcept { return cells_; }
    std::size_t thumbnails() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ComparisonGridModel& model_;
    WorkspaceSlices store_;
    imaging::ImageCache& cache_;
    platform::MainQueue& mainQueue_;
    std::vector<FilmstripCell> cells_;
    std::vector<AsyncThumbnailView*> thumbnails_;
};

}  // namespace selvarin::ui
