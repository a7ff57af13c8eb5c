// What the pointer does on a photo tile, without the widget: moving over the
// photo hands the hovered spot to every loupe (aligned by the store's loupe
// reference point, refused while the loupe is locked or outside the photo),
// and a click makes the photo active and the anchor of range selections, or
// with Shift (and Ctrl) picks a range, with Ctrl alone toggles the photo in
// the display-rotation selection. The single-shot review's tile clicks belong
// to the inspection mode and are not taken here. Main thread only.
#pragma once

#include "model/PresentationSnapshot.h"
#include "workspace/canvas/Geometry.h"
#include "workspace/loupe/LoupeGestures.h"

namespace selvarin {

class DisplaySettings;
class LoupeDisplay;
class ReviewNavigation;
class StoreCore;

struct TilePointer {
    // `p` in the canvas's coordinates (y upward) over a photo drawn in
    // `photoRect`; true when a hover point was delivered.
    static bool hover(const StoreCore& core, LoupeDisplay& loupe, const PresentationSlot& slot, const Rect& photoRect,
                      const Point& p);
    // `shift` and `command` as held with the press (Command is Ctrl here).
    static void click(const StoreCore& core, ReviewNavigation& navigation, DisplaySettings& display,
                      const PresentationSlot& slot, bool shift, bool command);
};

}  // namespace selvarin
