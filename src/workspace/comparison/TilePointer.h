// What the pointer does on a photo tile, without the widget: moving over the
// photo hands the hovered spot to every loupe (aligned by the store's loupe
// reference point, refused while the loupe is locked or outside the photo),
// and a click makes the photo active and the anchor of range selections, or
// with Shift (and Ctrl) picks a range, with Ctrl alone toggles the photo in
// the display-rotation selection. In single-shot review the pointer works on
// the inspection page instead: hovering gives the hovered shot the loupe, a
// plain click toggles the shot's reject, Shift extends the page selection from
// its anchor (adding with Ctrl held too), Ctrl toggles the shot in it and
// Meta (the Control key of other desktops) selects the shot alone.
// Main thread only.
#pragma once

#include "model/PresentationSnapshot.h"
#include "workspace/canvas/Geometry.h"
#include "workspace/loupe/LoupeGestures.h"

namespace selvarin {

class DisplaySettings;
class InspectionReview;
class LoupeDisplay;
class ReviewNavigation;
class StoreCore;

// The modifiers held with a press (Command is Ctrl here; `control` the Meta key).
struct TileClickKeys {
    bool shift = false;
    bool command = false;
    bool control = false;
};

struct TilePointer {
    // `p` in the canvas's coordinates (y upward) over a photo drawn in
    // `photoRect`; true when a hover point was delivered.
    static bool hover(const StoreCore& core, LoupeDisplay& loupe, const PresentationSlot& slot, const Rect& photoRect,
                      const Point& p);
    static void click(const StoreCore& core, ReviewNavigation& navigation, DisplaySettings& display,
                      const PresentationSlot& slot, bool shift, bool command);

    // The inspection page's pointer; each does nothing outside single-shot
    // review (the calls above do nothing inside it).
    static void hoverShot(const StoreCore& core, InspectionReview& inspection, const PresentationSlot& slot);
    static void clickShot(const StoreCore& core, InspectionReview& inspection, const PresentationSlot& slot,
                          TileClickKeys keys);
};

}  // namespace selvarin
