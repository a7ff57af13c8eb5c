// One photo of the floating-loupe comparison grid without drawing: the
// photo's place in its tile, the lens the tile's photo shows magnified (at
// the first place beside its own photo, else in the window-wide formation
// where the user dragged the lenses), the lens's backing panel, handles and
// magnification controls, the outline of the magnified area on the photo,
// and the mouse gestures (hover points, photo clicks, moving the formation
// and resizing the lens) turned into the tile's callbacks. It never changes
// a setting itself. Coordinates are y-up: the view's own from its
// lower-left corner, and the window content's (the canvas) for the frame.
// Loading and exposure are the widget's; it tells the lens what it has.
// Main thread only.
#pragma once

#include "imaging/ImageCache.h"
#include "model/DisplayPreferences.h"
#include "model/SettingsEnums.h"
#include "model/NormalizedPoint.h"
#include "store/display/LiveLoupeState.h"
#include "workspace/canvas/Geometry.h"
#include "workspace/loupe/LoupeFormation.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace selvarin {

// A view's frame in the window content, the content's size, and the part of
// the content a dragged formation is kept in (the tiles' area, below the
// toolbar; none: the whole content). All y-up.
struct LensWindowPlace {
    Rect frame;
    Size canvas;
    std::optional<Rect> keepIn;
};

// What the tile hands the lens on every update.
struct FloatingLensInputs {
    bool loupeEnabled = true;
    bool locked = false;
    double loupeSize = 220;
    double photoScale = 1;
    double exposure = 0;
    NormalizedPoint placement = kDefaultLoupePlacement;
    // The lenses stand at their first place (the stored placement is the
    // default one): each in its own view, beside its photo. Otherwise the
    // formation stands at `placement`.
    bool home = false;
    std::optional<NormalizedPoint> displayPoint;  // none: the photo centre
    std::optional<NormalizedPoint> anchor;
    bool anchorEditing = false;
    std::int64_t slot = 0;
    std::int64_t slotCount = 1;
    LoupeShape shape = LoupeShape::circle;
    double magnification = 1;
};

struct FloatingLensCallbacks {
    std::function<void(const NormalizedPoint&)> onHover;
    std::function<void(const NormalizedPoint&)> onAnchor;
    std::function<void()> onActivate;
    std::function<void(double)> onLoupeSizePreview;
    std::function<void(double)> onLoupeSizeCommit;
    std::function<void(const NormalizedPoint&)> onLoupePlacementPreview;
    std::function<void(const NormalizedPoint&)> onLoupePlacementCommit;
    std::function<void(double)> onMagnificationPreview;
    std::function<void(double)> onMagnificationCommit;
    std::function<void(const NormalizedPoint&)> onFeatureSelect;
    // Asked for the inspected point whenever the live state changes.
    std::function<std::optional<NormalizedPoint>()> resolvePoint;
    // Asked for the stored placement and whether it is the first place when
    // a live placement ends (a drag committed, a reset), so that the lenses
    // stand at once where the store now has them.
    std::function<std::pair<NormalizedPoint, bool>()> resolvePlacement;
};

// The photo in the tile: its background always, the rest only in a view
// wider and higher than 20 with a preview.
struct FloatingPhotoPlan {
    static constexpr double kBackgroundWhite = 0.09;
    static constexpr double kAnchorDiameter = 6;
    static constexpr double kOutlineWidth = 1.5;
    std::optional<Rect> image;           // where the preview is drawn
    std::optional<Rect> anchorDot;       // the yellow 6 × 6 dot
    std::optional<Rect> outline;         // the magnified area (mint), clipped to the image
    std::string qualityLabel;            // at (12, 10)
    bool qualityIsFailure = false;       // "原寸非対応" in red
};

// The lens, drawn by the overlay; nothing while the loupe is off.
struct FloatingLensPlan {
    static constexpr double kHandleSide = 24;
    static constexpr double kPanelWhite = 0.045;
    static constexpr double kPanelAlpha = 0.92;
    static constexpr double kLensWhite = 0.04;
    Rect lens;
    Rect panel;                      // the backing panel behind lens and controls
    std::optional<Rect> lensImage;   // where the full image is drawn (clipped to the lens); none without one
    bool nearestNeighbour = false;   // magnification 2 and more: single pixels stay sharp
    std::optional<std::string> text; // "原寸読み込み中" or "原寸を読み込めません" without a full image
    double textX = 0;
    double textY = 0;
    Rect moveHandle;                 // upper-left corner
    Rect resizeHandle;               // lower-right corner
};

// The magnification slider and its label under (or above) the lens.
struct FloatingLensControls {
    static constexpr double kMinimum = 0.1;
    static constexpr double kMaximum = 4.0;
    Rect label;
    Rect slider;
    double value = 1;
    std::string text;  // "150%"
    bool hidden = false;
};

class FloatingLoupeLens {
public:
    static constexpr const char* kToolTip =
        "左上の青い十字ハンドルをドラッグして移動。右下の青いハンドルで拡大。虫眼鏡の中でも写真の確認位置は追従し、"
        "直下のスライダーで倍率を変更できます。";
    static constexpr const char* kLoadingText = "原寸読み込み中";
    static constexpr const char* kUnreadableText = "原寸を読み込めません";
    static constexpr double kMinimumSize = 80;
    static constexpr double kMaximumSize = 2000;
    static constexpr double kMoveThreshold = 3;
    static constexpr double kHoverGrowth = 6;
    static constexpr double kPressGrowth = 8;
    static constexpr double kOverlayMargin = 14;
    static constexpr double kDefaultBackingScale = 2;

    explicit FloatingLoupeLens(FloatingLensCallbacks callbacks = {}) : callbacks_(std::move(callbacks)) {}

    // The tile's inputs, with the live state's values standing in where it has them.
    void update(const FloatingLensInputs& inputs, const LiveLoupeState& live);
    void setCallbacks(FloatingLensCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    const FloatingLensCallbacks& callbacks() const noexcept { return callbacks_; }
    // What changed on a live change: the controls' place or value, and the
    // photo itself (a change of placement alone redraws only the lens).
    struct LiveChange {
        bool controls = false;
        bool photo = false;
    };
    LiveChange liveChanged(const LiveLoupeState& live);

    // Where the view stands: its size, its place in the window content (none
    // while it is in no window) and the window's backing scale (none: 2).
    void setGeometry(const Size& view, std::optional<LensWindowPlace> place, std::optional<double> backingScale);
    // The pixel sizes the widget holds (none while loading) and what the full image is.
    void setImages(std::optional<Size> preview, std::optional<Size> full, imaging::ImageQuality quality);

    Rect imageRect(const Size& image) const;
    Rect lensRect() const;
    // Whether the lens stands at its first place now (no drag, no live placement).
    bool atHome() const;
    // Whether the lens is drawn and takes the mouse: the loupe is on and, at
    // the first place, the lens lies inside the tiles' area.
    bool lensShown() const;
    // The first place of the lens of a view of `view` (its own y-up
    // coordinates) asking for `loupeSize`: at the view's lower right, in the
    // room the photo leaves free on its right (over the photo's lower right
    // where it leaves none), as large as that room lets it be up to the size
    // asked for, so that the lens with its panel, handles, controls and the
    // band that takes presses stays inside the view, below the band of the
    // photo's decision badge. In a view lower than the smallest lens with its
    // controls and the badge's band, the lens covers the band and its
    // controls reach below the view; it never reaches above the view.
    static Rect homeLensRect(const Size& view, double loupeSize);
    // The least diameter lenses start at: the two handle discs over a lens
    // this large take no more than a tenth of its area (2 × π × 12² against
    // π × 54², 20 × 24² ≤ 108²), unless the loupe size asked for is smaller.
    static constexpr double kSmallestStartDiameter = 108;
    static double smallestStartDiameter(double loupeSize) { return std::min(loupeSize, kSmallestStartDiameter); }
    // The least height of a view whose lens at its first place reaches
    // smallestStartDiameter(loupeSize), with the badge's band above it and
    // its controls below it (a view wide enough given).
    static double homeViewHeight(double loupeSize);
    // What a lens of `lens` covers with its panel, handles, magnification
    // controls and the band around it that takes presses (controls below it).
    static Rect footprint(const Rect& lens);
    // The width at the right of a view that the photo leaves free for the lens (0: none).
    static double photoReserve(const Size& view, double loupeSize);
    // The distance the first place keeps from the view's edges, and the band
    // it leaves free at the view's top for the photo's decision badge (7 in,
    // about 24 high).
    static constexpr double kHomeInset = 4;
    static constexpr double kBadgeRoom = 32;
    FloatingPhotoPlan photoPlan() const;
    std::optional<FloatingLensPlan> lensPlan() const;
    FloatingLensControls controls() const;
    // Whether the overlay takes a press at `p` (view coordinates): inside the
    // lens grown by 14 while the loupe is on.
    bool overlayTakes(const LoupePoint& p) const;

    // The mouse, at `p` in view coordinates.
    void mouseMoved(const LoupePoint& p);
    void mouseDown(const LoupePoint& p);
    void mouseDragged(const LoupePoint& p);
    void mouseUp(const LoupePoint& p);
    // `p` as a fraction of the window content (of the view without a window).
    NormalizedPoint normalizedPlacement(const LoupePoint& p) const;

    enum class Gesture { idle, pendingMove, moving, resizing };
    Gesture gesture() const noexcept { return gesture_; }
    double loupeSize() const noexcept { return loupeSize_; }
    double magnification() const noexcept { return magnification_; }
    double photoScale() const noexcept { return photoScale_; }
    double exposure() const noexcept { return exposure_; }
    const NormalizedPoint& placement() const noexcept { return placement_; }
    const std::optional<NormalizedPoint>& point() const noexcept { return point_; }
    bool enabled() const noexcept { return enabled_; }
    LoupeShape shape() const noexcept { return shape_; }
    imaging::ImageQuality quality() const noexcept { return quality_; }
    std::int64_t slot() const noexcept { return slot_; }
    std::int64_t slotCount() const noexcept { return slotCount_; }

private:
    double backingScale() const { return backingScale_.value_or(kDefaultBackingScale); }
    // The formation the lens stands in once dragged, kept in the content's `keepIn`.
    LoupeFormation formation() const;
    double controlLine(const Rect& lens) const;
    bool publishHover(const LoupePoint& p);
    void forwardPhotoClick(const LoupePoint& p);
    static Rect zone(const LoupePoint& centre, double growth);
    static bool inside(const Rect& r, const LoupePoint& p) {
        return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
    }

    FloatingLensCallbacks callbacks_;
    bool enabled_ = true;
    bool locked_ = false;
    bool anchorEditing_ = false;
    LoupeShape shape_ = LoupeShape::circle;
    double storedMagnification_ = 1;
    double storedSize_ = 220;
    double storedPhotoScale_ = 1;
    double storedExposure_ = 0;
    NormalizedPoint storedPlacement_ = kDefaultLoupePlacement;
    bool home_ = false;
    bool livePlacement_ = false;
    bool dragged_ = false;  // the formation followed the pointer since the press
    double magnification_ = 1;
    double loupeSize_ = 220;
    double photoScale_ = 1;
    double exposure_ = 0;
    NormalizedPoint placement_ = kDefaultLoupePlacement;
    std::int64_t slot_ = 0;
    std::int64_t slotCount_ = 1;
    std::optional<NormalizedPoint> point_;
    std::optional<NormalizedPoint> anchor_;

    Size view_;
    std::optional<LensWindowPlace> place_;
    std::optional<double> backingScale_;
    std::optional<Size> preview_;
    std::optional<Size> full_;
    imaging::ImageQuality quality_ = imaging::ImageQuality::loading;

    Gesture gesture_ = Gesture::idle;
    LoupePoint resizeStartPoint_;
    double resizeStartSize_ = 220;
    double currentResizeSize_ = 220;
    LoupePoint moveStartPoint_;
    LoupePoint moveStartBase_;
};

}  // namespace selvarin
