// Where one photo's loupe is centred outside single-shot review: the point of
// that photo under the spot the user examines. Every compared photo follows
// one shared point; under anchor synchronisation the offset from the
// reference photo's anchor, in reference pixels, is laid off from the photo's
// own anchor in its pixels; in face mode each photo centres on its eye point.
// The result is in photo form and not clamped. Read-only; main thread.
#pragma once

#include "imaging/ImageCache.h"
#include "model/NormalizedPoint.h"
#include "platform/Uuid.h"
#include "store/display/LiveLoupeState.h"

#include <optional>

namespace selvarin {

class FaceMode;
class ReviewNavigation;
class StoreCore;

// The same point, none where there is none to follow: in face mode without
// an eye point, without a project, or without a live (or locked) point.
std::optional<NormalizedPoint> sharedLoupePoint(const StoreCore& core, const ReviewNavigation& navigation,
                                                const LiveLoupeState& live, const FaceMode& faces,
                                                const imaging::ImageCache& cache, const platform::Uuid& assetID);

NormalizedPoint workflowDisplayPoint(const StoreCore& core, const ReviewNavigation& navigation,
                                     const LiveLoupeState& live,
                                     const FaceMode& faces, const imaging::ImageCache& cache,
                                     const platform::Uuid& assetID);

}  // namespace selvarin
