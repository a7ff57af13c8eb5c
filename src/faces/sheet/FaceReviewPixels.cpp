#include "faces/sheet/FaceReviewPixels.h"

#include "faces/FaceReviewFailure.h"
#include "imaging/ImageTransform.h"
#include "model/AssetRecord.h"
#include "model/OLError.h"
#include "platform/CancellationError.h"
#include "storage/files/SafeProjectPath.h"

#include <algorithm>
#include <charconv>

namespace selvarin::FaceReviewPixels {
namespace {

bool same(const FaceSourceStamp& a, const FaceSourceStamp& b) {
    return a.key == b.key && a.byteSize == b.byteSize && a.modified == b.modified;
}

std::string exact(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::shared_ptr<const imaging::Image> load(const AssetRecord& asset, const std::filesystem::path& root,
                                           const std::optional<FaceSourceStamp>& stamp,
                                           const std::optional<NormalizedRect>& crop,
                                           const FaceReviewPixelServices& services,
                                           const std::function<bool()>& cancelled) {
    const std::filesystem::path file = SafeProjectPath::resolve(asset.currentRelativePath, root);
    // Held until the pixels are cut, so that the folder stays open while it is read.
    const std::shared_ptr<const ResourceContext> context = services.access->context(file, false);
    const FaceSourceStamp before = FaceSourceStamp::read(asset, root);
    if (stamp && !same(*stamp, before)) throw FaceReviewFailure::sourceChanged();
    if (cancelled && cancelled()) throw platform::CancellationError();
    // Once started, the decode runs to its end: the cache shares it with the analysis.
    const std::shared_ptr<const imaging::Image> preview = services.previews(file, kPreviewSize);
    if (!preview || preview->empty()) throw OLError::unsafe(kUndecodable);
    if (!same(FaceSourceStamp::read(asset, root), before)) throw FaceReviewFailure::sourceChanged();
    if (!crop) return preview;
    const std::optional<PixelRect> region = FaceReviewAnalysis::faceCrop(*crop, preview->width(), preview->height());
    if (!region) throw FaceReviewFailure::invalidReport();
    return std::make_shared<const imaging::Image>(
        imaging::cropImage(*preview, region->x, region->y, region->width, region->height));
}

std::string loadKey(const platform::Uuid& asset, const std::optional<FaceSourceStamp>& stamp,
                    const std::optional<NormalizedRect>& crop) {
    std::string key = asset.text() + "|" + (stamp ? stamp->key : std::string()) + "|";
    if (!crop) return key + "whole";
    return key + exact(crop->x) + "," + exact(crop->y) + "," + exact(crop->width) + "," + exact(crop->height);
}

std::vector<FaceReviewBox> boxes(const FaceAssetReview& result, double width, double height) {
    std::vector<FaceReviewBox> placed;
    if (result.pixelWidth < 1 || result.pixelHeight < 1) return placed;
    const double pw = static_cast<double>(result.pixelWidth), ph = static_cast<double>(result.pixelHeight);
    const double scale = std::min(width / pw, height / ph);
    const double w = scale * pw, h = scale * ph;
    for (const FaceReviewFace& face : result.faces) {
        const NormalizedRect& b = face.bounds;
        placed.push_back(FaceReviewBox{face.id, w * b.midX() + (width - w) * 0.5,
                                       (height - h) * 0.5 + h * (1 - b.midY()), w * b.width, h * b.height});
    }
    return placed;
}

}  // namespace selvarin::FaceReviewPixels
