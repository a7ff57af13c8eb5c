// One photo canvas's screen logic without drawing: what a configuration
// does (take the photo's resource anew, cancel the gestures and the region
// renderer, ask for the full image), the tooltip and the cursor, whether a
// paint draws the model's plan or only the background, the texts and where
// they stand, the marks over a tile (loupe outline, face marks, the photo
// information overlay's area), the part of a tile to repaint when only its
// loupe outline moved, and what a press, a click or a scroll on the canvas
// means. The widget executes these answers and forwards the pointer.
// Coordinates are the canvas's own, origin lower-left and y upward. Pure.
#pragma once

#include "imaging/ImageCache.h"
#include "model/NormalizedPoint.h"
#include "model/PresentationSnapshot.h"
#include "platform/Uuid.h"
#include "workspace/canvas/CanvasDrawPlan.h"
#include "workspace/canvas/Geometry.h"
#include "workspace/comparison/TileActionsModel.h"
#include "workspace/loupe/LoupeGestures.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

enum class CanvasCursor { standard, pointingHand, openHand, closedHand };

// What a configuration with a slot does.
struct CanvasConfigureStep {
    bool reload = false;           // let the resource go and look the photo up again
    bool cancelGestures = false;   // a drag or a pending zoom commit ends
    bool cancelRegion = false;     // the region renderer's work is dropped
    bool ensureFullResolution = false;
    std::string toolTip;           // empty: none
    CanvasCursor cursor = CanvasCursor::standard;
    friend bool operator==(const CanvasConfigureStep&, const CanvasConfigureStep&) = default;
};

// What the shared image resource holds that the texts depend on.
struct CanvasLoadingFacts {
    bool hasPreview = false;  // the display preview itself (not a picture standing in)
    bool hasFull = false;
    imaging::ImageQuality quality = imaging::ImageQuality::loading;
    bool standIn = false;     // a smaller picture stands in while the display preview is decoded
    friend bool operator==(const CanvasLoadingFacts&, const CanvasLoadingFacts&) = default;
};

// The face mode's marks over a tile's photo, in the canvas's coordinates.
struct CanvasFaceMarksPlan {
    std::optional<Rect> face;   // the face box (dashed)
    std::optional<Point> eye;   // the eye point's centre (a ring with four ticks)
    bool manual = false;        // orange, set by hand; mint otherwise
    std::string caption;        // empty: none; in a plate inside the photo's lower-left corner
    Point captionAt;            // the plate's lower-left corner
    friend bool operator==(const CanvasFaceMarksPlan&, const CanvasFaceMarksPlan&) = default;
};

// One paint of a canvas.
struct CanvasPaint {
    bool drawsImage = false;        // the plan's image is drawn (false: the background only)
    bool clipToEllipse = false;     // the loupe's circular aperture
    bool drawsOutline = false;      // the tile's loupe outline, clipped to the photo
    std::string status;             // empty: none; at `statusAt`, baseline-left
    Point statusAt;
    std::optional<std::string> loadingLabel;  // in `loadingLabelRect`, centred
    Rect loadingLabelRect;
    // What a tile's stand-in is, where the quality names it: white on a dark
    // plate, its lower-left corner at `qualityLabelAt`.
    std::optional<std::string> qualityLabel;
    Point qualityLabelAt;
    bool markDrawn = false;         // the shot counts as drawn at original size
    std::optional<CanvasFaceMarksPlan> faceMarks;
    std::optional<Rect> overlayArea;  // the photo information overlay's corner area
    friend bool operator==(const CanvasPaint&, const CanvasPaint&) = default;
};

// The part of a tile to repaint: each outline's ring, within the photo.
struct CanvasOutlineRing {
    Rect outer;  // whole-number edges
    Rect inner;  // left as it is; may be empty
    friend bool operator==(const CanvasOutlineRing&, const CanvasOutlineRing&) = default;
};
struct CanvasOutlineDamage {
    Rect photo;  // whole-number edges; the rings are cut to it
    std::vector<CanvasOutlineRing> rings;
    friend bool operator==(const CanvasOutlineDamage&, const CanvasOutlineDamage&) = default;
};

// A plain or modified left click on a tile.
struct CanvasTileClick {
    bool extend = false;  // Shift: a range
    bool toggle = false;  // Ctrl: one more photo
    // The point clicked in display form, for a plain click that landed on the photo.
    std::optional<NormalizedPoint> photoPoint;
    friend bool operator==(const CanvasTileClick&, const CanvasTileClick&) = default;
};

struct PhotoCanvasViewModel {
    static constexpr const char* kLoupeToolTip =
        "ドラッグで移動（固定中は解除）、ピンチ／ホイールで拡大、ダブルクリックで100% ↔ 200%";
    // A photo tile's, only in the single-shot check.
    static constexpr const char* kSingleShotTileToolTip =
        "クリックで採用・不採用を切替。最初の判定は「番号を押すと採用」の設定に従います。"
        "Ctrl+クリックは複数選択、Shift+クリックは範囲選択";
    static constexpr const char* kLoupeLoading = "原寸を読み込み中…";
    static constexpr const char* kTileLoading = "プレビューを読み込み中…";
    static constexpr double kTextInset = 8;
    static constexpr double kLabelHeight = 18;
    static constexpr double kOutlineReach = 3;  // the outline's pen (1.5, antialiased) past its rectangle
    static constexpr double kCaptionInset = 6;
    static constexpr double kQualityLabelX = 12;
    static constexpr double kQualityLabelY = 10;

    // Configuring a canvas showing `current` (none: nothing yet) for `next`;
    // `configuredFor` the presentation it was configured for, `presented` the one on screen now.
    static CanvasConfigureStep configure(bool loupe, const std::optional<PresentationSlot>& current,
                                         const PresentationSlot& next, const platform::Uuid& configuredFor,
                                         const platform::Uuid& presented, bool singleShotReview, bool dockLocked);
    // The cursor over the canvas while (or after) a drag.
    static CanvasCursor cursor(bool loupe, bool singleShotReview, bool dockLocked, bool panning);

    // A paint without a usable plan (no slot, no resource, a stale or missing
    // entry, an older presentation): the loading label while a shown photo's
    // plan follows, else nothing beside the background.
    static std::optional<std::string> placeholderLabel(bool loupe, bool hasSlot, bool hasResource);
    // Where the loading label stands in `bounds`.
    static Rect loadingLabelRect(const Rect& bounds);
    // Where the turning loading wheel stands in `bounds`, above the label.
    static Rect spinnerRect(const Rect& bounds);
    static constexpr double kSpinnerSide = 20;
    // Whether the photo's own pixels are still on their way: a loupe without a
    // resource, or without any image of a photo that will have one; a tile
    // without a resource or without its preview. The wheel and the label show
    // while this holds.
    static bool loading(bool loupe, bool hasResource, const CanvasLoadingFacts& facts);
    // A paint of the resolved `plan`.
    static CanvasPaint paint(bool loupe, const Rect& bounds, const CanvasDrawPlan& plan,
                             const CanvasLoadingFacts& loading, bool singleShotReview, bool hasOverlay,
                             const std::optional<TileFaceMarks>& faceMarks);

    // When `next` differs from the plan drawn last only by where the tile's
    // loupe outline stands, the part to repaint; none otherwise (or for a loupe).
    static std::optional<CanvasOutlineDamage> outlineDamage(bool loupe, const std::optional<CanvasDrawPlan>& drawn,
                                                            const std::optional<CanvasDrawPlan>& next);

    // A left press on a tile at `p`, with the photo drawn in `photoRect`.
    static CanvasTileClick tileClick(const Rect& photoRect, const Point& p, bool shift, bool control);
    // A scroll on the canvas: the loupe's zoom factor; none (passed on) for a
    // tile or a scroll that is mostly sideways.
    static std::optional<double> wheelZoom(bool loupe, double dx, double dy, bool precise);
    // A pinch step on the canvas (`step` the change of scale it reports, 0.1
    // for a tenth larger): the loupe's zoom factor, 1 + step; none (passed
    // on) for a tile or a step that is not a finite number.
    static std::optional<double> pinchZoom(bool loupe, double step);
};

}  // namespace selvarin
