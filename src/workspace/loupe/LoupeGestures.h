// The pointer, wheel, pinch and key handling of the photo canvases, without
// the widget: the arithmetic (`LoupeGestureMath`) and the gesture state of one
// loupe canvas (`LoupeGestureController`): a drag measured from its start, a
// live zoom committed a quarter of a second after its last step on an
// injected main queue, and the double click between 100% and 200%. Every
// gesture is taken under a DockLoupeContext and refused silently once that
// context no longer matches. Main thread only.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/PresentationSnapshot.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "workspace/canvas/CanvasDrawPlan.h"
#include "workspace/loupe/DockLoupe.h"

#include <chrono>
#include <optional>

namespace selvarin {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct LoupeGestureMath {
    static constexpr double kPreciseWheelDivisor = 160;
    static constexpr double kWheelDivisor = 12;

    // The display point under `p` on a tile whose photo is drawn in `photoRect`;
    // none outside it or for an empty rectangle (the margin delivers nothing).
    static std::optional<NormalizedPoint> tilePoint(const Rect& photoRect, const Point& p);
    // The zoom factor of a scroll: 2^(dy / 160) for precise deltas, 2^(dy / 12)
    // otherwise; none when the horizontal delta is not smaller (passed on).
    static std::optional<double> wheelFactor(double dx, double dy, bool precise);
    // A pinch's factor: 1 + the event's magnification.
    static double pinchFactor(double magnification) { return 1 + magnification; }
    // The double click's magnification: 200% below 1.5, else 100%.
    static double doubleClickMagnification(double current) { return current < 1.5 ? 2.0 : 1.0; }

    // The full image's size in displayed orientation a drag is measured
    // against: the turned full image when held, else the cache's record
    // oriented by the turn while a (turned) preview is held; none otherwise.
    static std::optional<Size> panPixels(const CanvasImageFacts& facts, int rotation);

    struct Pan {
        Point start;
        NormalizedPoint center;  // display form, at the drag's start
        Size pixels;
        double magnification = 1;
        double backing = 1;
    };
    // The display-form centre after dragging to `p`: the photo follows the
    // pointer, clamped to 0 … 1; none for numbers that are not finite or not positive.
    static std::optional<NormalizedPoint> pannedCentre(const Pan& pan, const Point& p);
};

class LoupeGestureController {
public:
    static constexpr auto kZoomCommitDelay = std::chrono::milliseconds(250);

    // Every reference must outlive the controller.
    LoupeGestureController(StoreCore& core, DockLoupeOperations& dock, LoupeDisplayControls& controls,
                           const LiveLoupeState& live, platform::MainQueue& timer)
        : core_(core), dock_(dock), controls_(controls), live_(live), timer_(timer) {}
    ~LoupeGestureController();
    LoupeGestureController(const LoupeGestureController&) = delete;
    LoupeGestureController& operator=(const LoupeGestureController&) = delete;

    const platform::Uuid& zoomOwner() const noexcept { return owner_; }
    bool dragging() const noexcept { return pan_.has_value(); }
    bool zoomPending() const noexcept { return static_cast<bool>(zoomWork_); }

    // The canvas this controller acts for, as last configured.
    void configure(const PresentationSlot& slot, const platform::Uuid& generation);

    // The drag's start at `p` (view points) on a canvas planned with `input`
    // (its centre, magnification, turn and backing) over an image of `facts`;
    // false when it does not start (stale, context changed, locked, no size
    // to measure against).
    bool beginPan(const Point& p, const CanvasDrawInput& input, const CanvasImageFacts& facts);
    // Moves the loupe to follow the pointer; false when nothing moved.
    bool drag(const Point& p);
    // Ends the drag; in single-shot review schedules the inspection draft save.
    void endPan();
    // One zoom step by `factor`: previews it live and (re)schedules the commit.
    bool zoom(double factor);
    // The double click: commits 200% or 100% at once.
    bool doubleClick();
    // Clears the drag and the pending commit and drops this canvas's live zoom.
    void cancel();

private:
    bool current() const;
    double magnification() const;

    StoreCore& core_;
    DockLoupeOperations& dock_;
    LoupeDisplayControls& controls_;
    const LiveLoupeState& live_;
    platform::MainQueue& timer_;
    platform::Uuid owner_ = platform::Uuid::random();
    std::optional<PresentationSlot> slot_;
    platform::Uuid generation_;
    struct ActivePan {
        DockLoupeContext context;
        LoupeGestureMath::Pan pan;
    };
    std::optional<ActivePan> pan_;
    platform::WorkItemHandle zoomWork_;
    std::shared_ptr<LoupeGestureController*> alive_ = std::make_shared<LoupeGestureController*>(this);
};

}  // namespace selvarin
