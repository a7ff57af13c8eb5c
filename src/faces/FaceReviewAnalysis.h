// The face and eye analysis of one photo file of the open project: every face
// the engine finds, left to right, with its box, confidences, capture
// quality, detail measure and both eyes' evidence, as the photo's
// FaceAssetReview. A pure computation on the file: it writes nothing and
// changes no decision. The photo is read only through the open folder that
// covers it and decoded through the shared image cache as an upright
// preview of at most 3200 pixels; the face engine is the process's one.
// Given the cache's budget as its bound, each analysis holds room in it for
// its preview and the engine's working copies from before the preview is
// read until it ends, waiting for room while the budget is full: the
// analyses under way together stay within the image cache's full-image
// budget beside the pictures alive. `analyze` is synchronous, keeps no state
// between calls and may run on several threads at once (the engine's model
// and detector are shared, each analysis's working copies its own); never
// on the main thread. The helpers are pure; any thread.
#pragma once

#include "faces/FaceEngine.h"
#include "faces/FaceReviewRecords.h"
#include "faces/GreyResample.h"
#include "imaging/Image.h"
#include "storage/access/ResourceAccess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace selvarin {

struct AssetRecord;

namespace imaging {
class ImageCache;
}

class FaceReviewAnalysis {
public:
    static constexpr int kPreviewSize = 3200;
    static constexpr std::size_t kMaximumFaces = 128;
    // The face crop of the detail measure: the box grown by this fraction of
    // its width on the left and right and of its height above and below.
    static constexpr double kCropMargin = 0.12;
    // A face is reliable when frontal and both confidences reach this.
    static constexpr float kReliableConfidence = 0.8f;
    // A capture-quality box is this face's when their overlap exceeds this.
    static constexpr double kQualityOverlap = 0.85;
    static constexpr int kDetailSize = 128;

    static constexpr const char* kUnreadable = "解析用の画像を読み込めません";
    static constexpr const char* kLowConfidence = "輪郭の信頼度が低いため要確認";
    static constexpr const char* kTurnedFace = "横顔・顔の向きが大きいため要確認";
    static constexpr const char* kOutsideImage = "顔・目元の一部が画像の外にあるため要確認";

    using Cancelled = std::function<bool()>;
    // The upright preview of a photo file, longer side at most the size given;
    // null when it cannot be had. Blocking.
    using PreviewSource = std::function<std::shared_ptr<const imaging::Image>(const std::filesystem::path&, int)>;

    struct Services {
        std::shared_ptr<ResourceAccess> access;  // required: the open-folder lookup
        PreviewSource previews;                  // required: the shared image cache's previews
        std::shared_ptr<FaceEngine> engine;      // required
        // The cache whose budget bounds the analyses (ImageCache::reserveRoom),
        // usually the one the previews come from; it must outlive the analysis.
        // None: no bound.
        imaging::ImageCache* bound = nullptr;
    };

    // Previews from `cache` (which must outlive the source), never cancelled.
    static PreviewSource previewsFrom(imaging::ImageCache& cache);

    // Throws std::invalid_argument when a service is missing.
    explicit FaceReviewAnalysis(Services services);

    // The result for `asset`'s file under the project folder `root`; its
    // `source` is the stamp read before the decode, found unchanged after
    // the analysis. Throws platform::CancellationError when `cancelled`
    // answers true (at the start, after the faces are found, before each
    // face); the refusals of SafeProjectPath and of the folder lookup
    // (AccessFailure); the errors of FaceSourceStamp::read;
    // OLError::unsafe(kUnreadable) when no preview can be had;
    // FaceDetectionFailure::analysis when the engine fails;
    // FaceReviewFailure::invalidReport for an unusable face box; and
    // FaceReviewFailure::sourceChanged when the file changed meanwhile.
    // Touches the disk; never on the main thread.
    FaceAssetReview analyze(const AssetRecord& asset, const std::filesystem::path& root,
                            const Cancelled& cancelled = {}) const;

    // The faces of `picture` from the engine's `observations` (all it found),
    // sorted left to right (by the box centre's x, equal x the higher first),
    // the first 128 numbered from 0, with capture quality from `quality`
    // (called once with the examined boxes, only when there is one; a throw
    // counts as no quality at all). Throws CancellationError before a face
    // when `cancelled` answers true, and invalidReport for an unusable box.
    using QualityPass = std::function<std::vector<FaceQualityObservation>(const std::vector<NormalizedRect>&)>;
    static std::vector<FaceReviewFace> reviewFaces(std::vector<FaceObservation> observations,
                                                   const QualityPass& quality, const imaging::Image& picture,
                                                   const Cancelled& cancelled = {});

    // True when `review` has no failure and every face passes the sanity test:
    // finite box of positive size inside the unit square, each eye centre
    // absent or finite and inside it.
    static bool canReuse(const FaceAssetReview& review);

    // Whether the face whose eye and nose outlines (fractions of the face
    // box, origin lower left) and pose are given is frontal.
    static bool frontalLayout(const std::vector<NormalizedPoint>& left, const std::vector<NormalizedPoint>& right,
                              const std::vector<NormalizedPoint>& nose, std::optional<double> yaw,
                              std::optional<double> pitch);

    // `face` unchanged when its box and eye centres lie inside the picture;
    // otherwise its box clipped to it, no capture quality or detail measure
    // and both eyes notVisible with kOutsideImage. Throws
    // FaceReviewFailure::invalidReport for a box that is not finite, empty, or
    // wholly outside the picture.
    static FaceReviewFace protectingImageEdges(FaceReviewFace face);

    // The variance of the 4-neighbour Laplacian over the interior of a
    // 128 × 128 grey rendering of `crop` (stretched); none for an empty crop.
    static std::optional<double> detailMeasure(const imaging::Image& crop);

    // The detail measure's crop of the face box `bounds` in a picture of
    // `width` × `height` pixels: grown by kCropMargin, kept in the picture,
    // its edges rounded outward to whole pixels. None when nothing is left.
    static std::optional<PixelRect> faceCrop(const NormalizedRect& bounds, int width, int height);

    // The most bytes the analysis of a photo holds at once for its preview
    // of `width` × `height` (pixels of `channels` bytes) while it reads it
    // (the picture as stored and its upright copy) and then beside it (the
    // engine's working copies), the preview included.
    static std::int64_t roomFor(int width, int height, int channels);

    // Intersection over union of two boxes, the union taken as at least 1e-6.
    static double overlap(const NormalizedRect& a, const NormalizedRect& b);

private:
    Services services_;
};

}  // namespace selvarin
