/*
 * Passes each loupe control on to the store: magnification and the stored point go to the display
 * settings, hover and the shared point to the loupe display. It holds two references and no state,
 * so both objects must outlive it.
 */
#include "workspace/loupe/LoupeSeams.h"

#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"

#include <cassert>

namespace selvarin {

// `live` is only compared, never kept. The cast to void avoids an unused-parameter warning where
// assert compiles to nothing.
StoreLoupeDisplayControls::StoreLoupeDisplayControls(DisplaySettings& display, LoupeDisplay& loupe,
                                                     LiveLoupeState& live)
    : display_(display), loupe_(loupe) {
    // The store's operations drive its own live loupe state; there is no other.
    assert(&live == &loupe.liveLoupe());
    (void)live;
}

void StoreLoupeDisplayControls::previewMagnification(double value) { display_.previewMagnification(value); }

void StoreLoupeDisplayControls::commitMagnification(double value) { display_.commitMagnification(value); }

void StoreLoupeDisplayControls::setDirectLoupeHover(const NormalizedPoint& point) {
    loupe_.setDirectLoupeHover(point);
}

void StoreLoupeDisplayControls::resetLiveHover() { loupe_.resetLiveHover(); }

// Only the point is reset here, not loupeLocked; a loupe still locked then has no point to follow.
void StoreLoupeDisplayControls::clearLoupePoint() {
    display_.updateSettings([](ProjectSettings& settings) { settings.loupePoint.reset(); });
}

std::optional<NormalizedPoint> StoreLoupeDisplayControls::loupeReferencePoint(const NormalizedPoint& point,
                                                                              const platform::Uuid& assetID) {
    return loupe_.loupeReferencePoint(point, assetID);
}

}  // namespace selvarin
