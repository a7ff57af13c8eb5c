/*
 * Finds the point on the reference photo that corresponds to a point on another photo.
 * loupeReferencePoint looks up a feature on both photos, from the faces in face mode or from the
 * comparison anchors in anchor mode, and laidOff carries the pixel offset across using the sizes
 * held in the image cache. The modes differ when something is missing: face mode gives no point,
 * anchor mode gives the point back unchanged. displayPoint and sourcePoint are separate
 * conversions that apply a photo's rotation steps.
 */
#include "store/display/LoupeDisplay.h"

#include "storage/access/ActiveProjectContext.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/display/ComparisonAnchors.h"
#include "store/display/DisplayRotation.h"
#include "store/images/ImageWork.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr imaging::PixelSize kUnknownSize{1, 1};

// The feature of a photo's face the loupe aligns on for `target`.
std::optional<NormalizedPoint> facePoint(const FacePoints& face, EyeTarget target) {
    switch (target) {
    case EyeTarget::face: return face.boundsCentre;
    case EyeTarget::both: return face.eyes;
    case EyeTarget::imageLeft: return face.imageLeftEye;
    case EyeTarget::imageRight: return face.imageRightEye;
    }
    // Reached only for a value outside the four enumerators; each case above returns, with none
    // when the face lacks that eye.
    return std::nullopt;
}

// The point at the same pixel offset from the reference photo's feature as
// `point` lies from the source photo's.
NormalizedPoint laidOff(const NormalizedPoint& point, const NormalizedPoint& sourceFeature,
                        const NormalizedPoint& referenceFeature, imaging::PixelSize source,
                        imaging::PixelSize reference) {
    // A size the cache has not recorded reads as 1 × 1. Scaling by the one
    // known size alone would throw the point far off the photo, so until both
    // are known the offset is carried over unscaled.
    if (source == kUnknownSize || reference == kUnknownSize) source = reference = kUnknownSize;
    // The normalised offset becomes source pixels, then a share of the reference photo. With
    // widths of 6000 and 3000, a point 0.01 right of the source feature is 60 pixels away and
    // lands 0.02 right of the reference feature. The result is not clamped, so it can lie outside
    // 0 to 1.
    return NormalizedPoint{
        referenceFeature.x + (point.x - sourceFeature.x) * source.width / reference.width,
        referenceFeature.y + (point.y - sourceFeature.y) * source.height / reference.height,
    };
}

}  // namespace

// The pointer leads into the open project's own asset list, so use it at once and do not keep it
// across a change of the project.
const AssetRecord* LoupeDisplay::projectAsset(const platform::Uuid& id) const {
    if (!core_.project()) return nullptr;
    const auto& assets = core_.project()->assets;
    const auto found = std::find_if(assets.begin(), assets.end(), [&id](const AssetRecord& a) { return a.id == id; });
    return found == assets.end() ? nullptr : &*found;
}

imaging::PixelSize LoupeDisplay::cachedPixelSize(const std::filesystem::path& root, const AssetRecord& asset) const {
    return images_.imageCache().cachedPixelSize(root / asset.currentRelativePath);
}

std::optional<NormalizedPoint> LoupeDisplay::loupeReferencePoint(const NormalizedPoint& point,
                                                             const platform::Uuid& assetID) {
    const ProjectSettings settings = core_.displaySettings();
    if (core_.view().viewFaceMode && core_.open().activeContext && core_.project()) {
        const AssetRecord* source = projectAsset(assetID);
        if (!source) return std::nullopt;
        const std::optional<platform::Uuid> referenceID = core_.followers().faceReferenceID();
        const AssetRecord* reference = referenceID ? projectAsset(*referenceID) : nullptr;
        if (!reference) return std::nullopt;
        // A point set by hand wins over the detected face, and it is used whatever the eye target
        // is. Without one, the face must have the feature that the eye target asks for.
        const auto feature = [&](const platform::Uuid& id) -> std::optional<NormalizedPoint> {
            if (const auto manual = core_.followers().manualEyePoint(id)) return manual;
            const auto face = core_.followers().faceForAsset(id);
            return face ? facePoint(*face, settings.eyeTarget) : std::nullopt;
        };
        const auto sourceFeature = feature(source->id);
        if (!sourceFeature) return std::nullopt;
        const auto referenceFeature = feature(reference->id);
        if (!referenceFeature) return std::nullopt;
        const std::filesystem::path root = core_.open().activeContext->root();
        return laidOff(point, *sourceFeature, *referenceFeature, cachedPixelSize(root, *source),
                       cachedPixelSize(root, *reference));
    }

    // In any sync mode but anchor, the same normalised point is used on the reference photo.
    if (!core_.project() || settings.syncMode != SyncMode::anchor) return point;
    const AssetRecord* source = projectAsset(assetID);
    if (!source) return point;
    std::optional<platform::Uuid> referenceID = core_.view().viewReferenceAssetID;
    // With no reference chosen in the view, the first visible photo serves as one.
    if (!referenceID) {
        const std::vector<AssetRecord> visible = core_.visibleAssets();
        if (!visible.empty()) referenceID = visible.front().id;
    }
    const AssetRecord* reference = referenceID ? projectAsset(*referenceID) : nullptr;
    if (!reference) return point;
    const std::optional<NormalizedPoint> sourceAnchor = comparisonAnchor(core_, source->id);
    const std::optional<NormalizedPoint> referenceAnchor = comparisonAnchor(core_, reference->id);
    // Both anchors are needed, since an offset from one has nowhere to be laid off on the other
    // photo.
    if (!sourceAnchor || !referenceAnchor) return point;
    const std::filesystem::path root(core_.project()->projectRootPath);
    return laidOff(point, *sourceAnchor, *referenceAnchor, cachedPixelSize(root, *source),
                   cachedPixelSize(root, *reference));
}

NormalizedPoint LoupeDisplay::displayPoint(const NormalizedPoint& point, const platform::Uuid& assetID) const {
    return display_rotation::displayPoint(point, display_rotation::stepsOf(core_.project(), assetID));
}

NormalizedPoint LoupeDisplay::sourcePoint(const NormalizedPoint& point, const platform::Uuid& assetID) const {
    return display_rotation::sourcePoint(point, display_rotation::stepsOf(core_.project(), assetID));
}

}  // namespace selvarin
