// One photo canvas of the workspace: a tile (the whole photo from its
// preview, with the outline of what the loupe shows) or a loupe (a magnified
// part of the full image through the aperture). It paints exactly the plan
// the canvas model made for it and the texts and marks PhotoCanvasViewModel
// gives, from images its shared image resource already holds (never
// decoding), asks the region renderer for the loupe's part of the full image,
// turns its loading wheel while the photo's pixels are on their way,
// and hands pointer, wheel, pinch and double click, as the view-model reads them, to
// the tile pointer actions or the loupe gesture controller. A canvas
// configured for an older presentation draws only its background. Main
// thread only.
#pragma once

#include "model/PresentationSnapshot.h"
#include "imaging/ImageWorkQueue.h"
#include "model/SettingsEnums.h"
#include "workspace/canvas/CanvasModel.h"
#include "workspace/canvas/PhotoCanvasViewModel.h"
#include "workspace/loupe/LoupeGestures.h"
#include "workspace/loupe/LoupeRegionRenderer.h"
#include "workspace/comparison/PhotoInfoOverlay.h"
#include "workspace/comparison/TileActionsModel.h"

#include <QString>
#include <QImage>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QInputDevice;
class QPainter;
class QRectF;
class QRegion;

namespace selvarin::ui {

class BusySpinner;
class WorkspaceCanvases;

class PhotoCanvasWidget final : public QWidget {
public:
    // `canvases` must outlive the widget.
    PhotoCanvasWidget(WorkspaceCanvases& canvases, bool loupe, QWidget* parent = nullptr);
    ~PhotoCanvasWidget() override;

    // Shows `slot` of the presentation now on screen: a new slot (or fingerprint)
    // takes the photo's resource anew; a new generation cancels the gestures.
    void configure(const PresentationSlot& slot);

    bool loupe() const noexcept { return loupe_; }
    const std::optional<PresentationSlot>& slot() const noexcept { return slot_; }
    CanvasModel::Key key() const;
    CanvasView view() const;
    const std::shared_ptr<SharedImageResource>& resource() const noexcept { return resource_; }
    LoupeGestureController& gestures() noexcept { return gestures_; }
    // The plan drawn last, after the region renderer's answer; none before the first draw.
    const std::optional<CanvasDrawPlan>& drawnPlan() const noexcept { return drawn_; }
    // The texts and marks of that draw; none before the first draw or after a placeholder.
    const std::optional<CanvasPaint>& drawnPaint() const noexcept { return drawnPaint_; }
    // The photo information overlay, drawn in its corner of the photo (none: no overlay).
    void setOverlay(std::optional<PhotoInfoOverlay> overlay);
    const std::optional<PhotoInfoOverlay>& overlay() const noexcept { return overlay_; }
    // When the plan now differs from the one drawn last only by where the
    // tile's loupe outline stands, the part of the tile to repaint: the old
    // and the new outline; none when anything else changed (or for a loupe).
    std::optional<QRegion> outlineDamage() const;
    // Face mode's caption, eye point and face box over the photo (none: outside face mode).
    void setFaceMarks(std::optional<TileFaceMarks> marks);
    const std::optional<TileFaceMarks>& faceMarks() const noexcept { return faceMarks_; }
    // A plain click on a tile that landed on the drawn image, with the point in photo form.
    std::function<void(const NormalizedPoint&)> onPhotoClick;
    // Sets the resource's exposure to the one displayed now (interactive while a preview runs).
    void syncExposure();
    // The loading wheel over the canvas's centre, shown while the photo is loading.
    const BusySpinner* spinner() const noexcept { return spinner_; }
    // Whether a touchpad's pinch reaches a loupe among `devices` (the window
    // system's, QInputDevice::devices()): Qt delivers a pinch as a native
    // zoom gesture only from a touchpad it reports (under X11 one with the
    // gestures of XInput 2.4, under Wayland one of the pointer gestures), never
    // under the offscreen platform or a virtual X server without one. The wheel
    // zooms a loupe everywhere.
    static bool pinchReaches(const QList<const QInputDevice*>& devices);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Point planPoint(const QPointF& p) const;
    void releaseResource();
    void cancelGestures();
    // The plan of the model's entry resolved against the region renderer.
    CanvasDrawPlan resolve(const CanvasModelEntry& entry);
    SharedImage imageOf(CanvasImage image, int rotation) const;
    void paintFaceMarks(QPainter& painter, const QRectF& photo, const CanvasFaceMarksPlan& marks) const;
    void paintLoadingLabel(QPainter& painter, const std::string& text) const;
    // A stand-in's quality, white on a dark plate whose lower-left corner is `at` (canvas coordinates).
    void paintQualityLabel(QPainter& painter, const std::string& text, const Point& at) const;
    void showCursor(CanvasCursor cursor);
    // Shows or hides the wheel when whether the photo is loading changed.
    void updateLoadingIndicator();
    // What the loading indicator and label go by: a stand-in preview is not the photo's own yet.
    CanvasLoadingFacts loadingFacts() const;

    WorkspaceCanvases& canvases_;
    bool loupe_;
    std::optional<PresentationSlot> slot_;
    platform::Uuid generation_ = platform::Uuid::random();
    std::shared_ptr<SharedImageResource> resource_;
    SharedImageResource::ListenerID listener_ = 0;
    LoupeRegionRenderer region_;
    LoupeGestureController gestures_;
    std::optional<CanvasDrawPlan> drawn_;
    std::optional<CanvasPaint> drawnPaint_;
    SharedImage regionImage_;  // the region drawn in place of the full image, this draw
    // A tile's whole picture scaled once to the device pixels it covers, so
    // that a repaint (an outline, a status, the spinner) draws it as it is.
    // A smooth scale runs on the tile picture queue; until it is back the
    // tile draws the picture sampled to those pixels (cheap: one read per
    // pixel drawn), so the main thread never scales a whole preview.
    struct FittedPicture {
        SharedImage source;
        QSize pixels;
        bool nearest = false;
        bool interim = false;  // sampled, the smooth scale still under way
        QImage image;
    };
    FittedPicture fitted_;
    imaging::ImageJobHandle fitting_;  // the smooth scale of fitted_ under way
    std::uint64_t fittingSerial_ = 0;  // of the last scale asked for
    // The picture `image` drawn whole into `destination` (device pixels at
    // `ratio`), from fitted_, made again only when one of them changed.
    const QImage& fittedPicture(const SharedImage& image, const QRectF& destination, qreal ratio, bool nearest);
    // Installs a smooth scale that came back, when it is still the one wanted.
    void fitted(std::uint64_t serial, QImage image);
    // The smooth scales' answers hold this weakly: none arrives after the widget went.
    std::shared_ptr<PhotoCanvasWidget*> alive_ = std::make_shared<PhotoCanvasWidget*>(this);
    std::optional<PhotoInfoOverlay> overlay_;
    std::optional<TileFaceMarks> faceMarks_;
    BusySpinner* spinner_ = nullptr;
    std::optional<bool> loadingShown_;  // what the wheel showed last
};

}  // namespace selvarin::ui
