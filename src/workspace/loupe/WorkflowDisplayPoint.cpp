/*
 * Works out where a photo's loupe is centred. Face mode answers first; otherwise the locked or
 * live point is the base, which coordinate synchronisation returns unchanged and anchor
 * synchronisation moves from the reference photo to the target. When a photo, the open context or
 * an anchor is missing, the base itself is the answer.
 */
#include "workspace/loupe/WorkflowDisplayPoint.h"

#include "store/facemode/FaceMode.h"
#include "store/core/StoreCore.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>

namespace selvarin {

// Falls back to the middle of the photo when there is no point to follow.
NormalizedPoint workflowDisplayPoint(const StoreCore& core, const ReviewNavigation& navigation,
                                     const LiveLoupeState& live,
                                     const FaceMode& faces, const imaging::ImageCache& cache,
                                     const platform::Uuid& assetID) {
    return sharedLoupePoint(core, navigation, live, faces, cache, assetID).value_or(NormalizedPoint{0.5, 0.5});
}

std::optional<NormalizedPoint> sharedLoupePoint(const StoreCore& core, const ReviewNavigation& navigation,
                                                const LiveLoupeState& live, const FaceMode& faces,
                                                const imaging::ImageCache& cache, const platform::Uuid& assetID) {
    if (core.view().viewFaceMode) return faces.eyeDisplayPoint(assetID);
    const ProjectSettings settings = core.displaySettings();
    // A locked loupe without a stored point gives none; it does not fall back to the live point.
    const std::optional<NormalizedPoint> base = settings.loupeLocked ? settings.loupePoint : live.point();
    if (!core.project() || !base) return std::nullopt;
    if (settings.syncMode == SyncMode::coordinate) return *base;

    const auto& assets = core.project()->assets;
    const auto find = [&assets](const platform::Uuid& id) -> const AssetRecord* {
        const auto it = std::find_if(assets.begin(), assets.end(), [&id](const AssetRecord& a) { return a.id == id; });
        return it == assets.end() ? nullptr : &*it;
    };
    std::optional<AssetRecord> reference;
    if (const auto& id = core.view().viewReferenceAssetID)
        if (const AssetRecord* found = find(*id)) reference = *found;
    // Without a chosen reference, or when its ID is not in the project, the first visible photo
    // serves.
    if (!reference) {
        const std::vector<AssetRecord> visible = core.visibleAssets();
        if (visible.empty()) return *base;
        reference = visible.front();
    }
    const AssetRecord* target = find(assetID);
    if (!target || !core.open().activeContext) return *base;
    const auto ar = navigation.anchor(reference->id);
    const auto at = navigation.anchor(assetID);
    if (!ar || !at) return *base;
    const std::filesystem::path root = core.open().activeContext->root();
    imaging::PixelSize rs = cache.cachedPixelSize(root / reference->currentRelativePath);
    imaging::PixelSize ts = cache.cachedPixelSize(root / target->currentRelativePath);
    // The cache answers 1 × 1 for a size it has not recorded. Scaling by one
    // known size alone would throw the point far off the photo, so until both
    // are known the offset is carried over unscaled.
    constexpr imaging::PixelSize unknown{1, 1};
    if (rs == unknown || ts == unknown) rs = ts = unknown;
    // Example for x: base 0.6, reference anchor 0.5 and widths of 6000 and 3000 give an offset of
    // 600 pixels, or 0.2 of the target. With the target's anchor at 0.3 the result is 0.5; at 0.9
    // it is 1.1, outside the photo.
    return NormalizedPoint{(base->x - ar->x) * rs.width / ts.width + at->x,
                           (base->y - ar->y) * rs.height / ts.height + at->y};
}

}  // namespace selvarin
