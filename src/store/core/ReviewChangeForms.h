// The two forms in which a decision operation records a photo's decision in
// an undo step, and the decision fields the operations write. Pure functions
// of their arguments; any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/FastUndoEntry.h"

#include <vector>

namespace selvarin::review_change {

// The plain form: an absent origin recorded as `legacyUnknown`, an absent
// suppression flag as false; undo restores only what it holds.
inline ReviewChange plain(const AssetRecord& asset) {
    return ReviewChange{asset.id, asset.review, asset.decisionOrigin.value_or(DecisionOrigin::legacyUnknown),
                        asset.singletonSuppressed.value_or(false), std::nullopt};
}

// The exact form: origin and suppression copied as they are, absent values included.
inline ReviewChange exact(const AssetRecord& asset) {
    return ReviewChange{asset.id, asset.review, asset.decisionOrigin, asset.singletonSuppressed, true};
}

// A decision taken by hand: `review`, origin `manual`, single-shot automatic keep suppressed.
inline void decideByHand(AssetRecord& asset, ReviewState review) {
    asset.review = review;
    asset.decisionOrigin = DecisionOrigin::manual;
    asset.singletonSuppressed = true;
}

}  // namespace selvarin::review_change
