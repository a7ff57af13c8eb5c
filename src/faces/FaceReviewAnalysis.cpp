/*
 * Turns one photo into a list of reviewed faces. analyze() stamps the file, reads its preview, has
 * the engine find the faces in it and hands them to reviewFaces(), which orders them, matches them
 * with the second pass's qualities and judges eyes and detail. Face boxes stay fractions of that
 * one preview, measured from its lower left; faceCrop() turns them into pixels counted from the
 * top. Each face leaves through protectingImageEdges(), and the stamp is compared once more at the
 * end, so a review is returned only when both readings agree.
 */
#include "faces/FaceReviewAnalysis.h"

#include "faces/EyeGeometry.h"
#include "faces/FaceReviewFailure.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageTransform.h"
#include "model/AssetRecord.h"
#include "model/OLError.h"
#include "platform/CancellationError.h"
#include "storage/files/SafeProjectPath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace selvarin {
namespace {

// An empty function means the work cannot be cancelled.
void stopIfCancelled(const FaceReviewAnalysis::Cancelled& cancelled) {
    if (cancelled && cancelled()) throw platform::CancellationError();
}

// An empty list gives the default point, which looks like a real position; frontalLayout()
// therefore rejects empty lists before it calls this.
NormalizedPoint meanOf(const std::vector<NormalizedPoint>& points) {
    NormalizedPoint mean;
    for (const NormalizedPoint& p : points) {
        mean.x += p.x / static_cast<double>(points.size());
        mean.y += p.y / static_cast<double>(points.size());
    }
    return mean;
}

bool finiteRect(const NormalizedRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// An absent point counts as inside: an eye without a centre does not by itself make a face cross
// the picture's edge.
bool insideUnit(const std::optional<NormalizedPoint>& p) {
    return !p || (std::isfinite(p->x) && std::isfinite(p->y) && p->x >= 0 && p->x <= 1 && p->y >= 0 && p->y <= 1);
}

bool boundsInsideUnit(const NormalizedRect& b) {
    return b.x >= 0 && b.y >= 0 && b.x + b.width <= 1 && b.y + b.height <= 1;
}

EyeEvidence outsideEye() {
    EyeEvidence eye;
    eye.estimate = EyeEstimate::notVisible;
    eye.reason = FaceReviewAnalysis::kOutsideImage;
    return eye;
}

}  // namespace

// The returned function refers to the cache, which must outlive it. Its cancel test always answers
// false, so a preview being read is not interrupted; analyze() notices a cancellation at its next
// check.
FaceReviewAnalysis::PreviewSource FaceReviewAnalysis::previewsFrom(imaging::ImageCache& cache) {
    return [&cache](const std::filesystem::path& file, int maxPixel) {
        return cache.preview(file, maxPixel, [] { return false; });
    };
}

// The bound is the one service tested later instead of here: without it analyze() runs without
// reserving room.
FaceReviewAnalysis::FaceReviewAnalysis(Services services) : services_(std::move(services)) {
    if (!services_.access || !services_.previews || !services_.engine)
        throw std::invalid_argument("FaceReviewAnalysis needs folder access, previews and the face engine");
}

// Widened to 64 bits before multiplying, so large pictures do not overflow. A preview of 2000 ×
// 1500 with 3 channels takes 9,000,000 bytes, so the answer is at least 18,000,000, and more when
// the engine's copies outweigh a second preview.
std::int64_t FaceReviewAnalysis::roomFor(int width, int height, int channels) {
    const std::int64_t preview = static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0) * channels;
    return std::max(2 * preview, preview + FaceEngine::analysisBytes(width, height));
}

// Shared area divided by the area of the union. Two boxes of 0.2 × 0.2, one moved right by 0.1,
// share 0.02 of a union of 0.06, which gives 0.33. The tiny lower limit keeps two boxes without
// area from dividing by zero.
double FaceReviewAnalysis::overlap(const NormalizedRect& a, const NormalizedRect& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    const double intersection = w > 0 && h > 0 ? w * h : 0;
    return intersection / std::max(a.width * a.height + b.width * b.height - intersection, 0.000001);
}

bool FaceReviewAnalysis::frontalLayout(const std::vector<NormalizedPoint>& left,
                                       const std::vector<NormalizedPoint>& right,
                                       const std::vector<NormalizedPoint>& nose, std::optional<double> yaw,
                                       std::optional<double> pitch) {
    constexpr double kMaximumTurn = 0.35;
    // Written as a negated comparison so that a NaN angle is rejected too. An absent angle passes,
    // and the layout of the points decides alone.
    if (yaw && !(std::abs(*yaw) < kMaximumTurn)) return false;
    if (pitch && !(std::abs(*pitch) < kMaximumTurn)) return false;
    if (left.empty() || right.empty() || nose.empty()) return false;
    NormalizedPoint first = meanOf(left);
    NormalizedPoint second = meanOf(right);
    // Ordered by position in the picture, so the caller may pass the two eyes either way round.
    if (second.x < first.x) std::swap(first, second);
    const double spacing = second.x - first.x;
    // The points are fractions of the face box, and the further limits scale with this spacing.
    // With eye centres at x 0.3 and 0.7 the spacing is 0.4: their heights may differ by less than
    // 0.18, and the nose must lie within 0.16 of x 0.5.
    if (!(spacing > 0.24 && spacing < 0.8)) return false;
    if (!(std::abs(first.y - second.y) < 0.45 * spacing)) return false;
    const double eyeLine = (first.y + second.y) / 2;
    const NormalizedPoint n = meanOf(nose);
    return std::abs(n.x - (first.x + second.x) / 2) < 0.4 * spacing && n.y > 0.15 && eyeLine < 0.95 && n.y < eyeLine;
}

// A box that is not finite, has no area or lies wholly outside the picture throws, which ends the
// analysis of the whole photo. A face that merely crosses an edge is kept, but without the
// measures and eye results that its cut-off part would falsify.
FaceReviewFace FaceReviewAnalysis::protectingImageEdges(FaceReviewFace face) {
    const NormalizedRect& b = face.bounds;
    if (!finiteRect(b) || !(b.width > 0) || !(b.height > 0)) throw FaceReviewFailure::invalidReport();
    const double left = std::max(b.x, 0.0);
    const double bottom = std::max(b.y, 0.0);
    const double right = std::min(b.x + b.width, 1.0);
    const double top = std::min(b.y + b.height, 1.0);
    if (!(right > left) || !(top > bottom)) throw FaceReviewFailure::invalidReport();
    if (boundsInsideUnit(b) && insideUnit(face.leftEye.center) && insideUnit(face.rightEye.center)) return face;
    // `b` refers to this same box and changes with the assignment, so the four edges had to be
    // computed before it. A box from x −0.1 with width 0.3 becomes x 0 with width 0.2.
    face.bounds = {left, bottom, right - left, top - bottom};
    face.captureQuality.reset();
    face.detailMeasure.reset();
    face.leftEye = outsideEye();
    face.rightEye = outsideEye();
    return face;
}

// A stored review without faces can be reused, as finding none is a valid result. One face that
// breaks the rules of protectingImageEdges() makes the whole review unusable.
bool FaceReviewAnalysis::canReuse(const FaceAssetReview& review) {
    if (review.failure) return false;
    return std::all_of(review.faces.begin(), review.faces.end(), [](const FaceReviewFace& face) {
        const NormalizedRect& b = face.bounds;
        return finiteRect(b) && b.width > 0 && b.height > 0 && boundsInsideUnit(b) &&
               insideUnit(face.leftEye.center) && insideUnit(face.rightEye.center);
    });
}

std::optional<PixelRect> FaceReviewAnalysis::faceCrop(const NormalizedRect& bounds, int width, int height) {
    // Must come first: a NaN or infinite edge could not be converted to whole pixels below.
    if (!finiteRect(bounds)) return std::nullopt;
    const double minX = std::max(bounds.x - kCropMargin * bounds.width, 0.0);
    const double maxX = std::min(bounds.x + bounds.width + kCropMargin * bounds.width, 1.0);
    const double minY = std::max(bounds.y - kCropMargin * bounds.height, 0.0);
    const double maxY = std::min(bounds.y + bounds.height + kCropMargin * bounds.height, 1.0);
    if (!(maxX > minX) || !(maxY > minY)) return std::nullopt;
    // In the picture's pixels, origin top left, then whole pixels outward.
    const double x = minX * width;
    // The upper edge becomes the first row: maxY 0.75 in a picture 800 pixels high gives row 200.
    const double y = (1 - maxY) * height;
    const double right = x + (maxX - minX) * width;
    const double bottom = y + (maxY - minY) * height;
    // Rounding outward keeps pixels that are only partly covered: edges at 99.6 and 200.2 become
    // 99 and 201, a width of 102. The limits keep the crop within the picture.
    const int left = std::max(0, static_cast<int>(std::floor(x)));
    const int top = std::max(0, static_cast<int>(std::floor(y)));
    const int far = std::min(width, static_cast<int>(std::ceil(right)));
    const int low = std::min(height, static_cast<int>(std::ceil(bottom)));
    if (far <= left || low <= top) return std::nullopt;
    return PixelRect{left, top, far - left, low - top};
}

// The variance of a Laplacian over the crop, resampled to one fixed size so that every face is
// measured on the same grid. A flat crop gives 0; fine edges give large values.
std::optional<double> FaceReviewAnalysis::detailMeasure(const imaging::Image& crop) {
    if (crop.empty()) return std::nullopt;
    const GreyPixels grey = greyResample(crop, {0, 0, crop.width(), crop.height()}, kDetailSize, kDetailSize);
    if (grey.values.empty()) return std::nullopt;
    double sum = 0;
    double squares = 0;
    double count = 0;
    // The outermost pixels are left out because the mask needs a neighbour on all four sides.
    for (int y = 1; y < kDetailSize - 1; ++y)
        for (int x = 1; x < kDetailSize - 1; ++x) {
            const double l = 4.0 * grey.at(x, y) - grey.at(x - 1, y) - grey.at(x + 1, y) - grey.at(x, y - 1) -
                             grey.at(x, y + 1);
            sum += l;
            squares += l * l;
            count += 1;
        }
    const double mean = sum / count;
    const double variance = squares / count - mean * mean;
    // Rounding can push the variance of a flat crop slightly below zero; that counts as 0.
    return std::isfinite(variance) && variance > 0 ? variance : 0.0;
}

std::vector<FaceReviewFace> FaceReviewAnalysis::reviewFaces(std::vector<FaceObservation> observations,
                                                            const QualityPass& quality,
                                                            const imaging::Image& picture,
                                                            const Cancelled& cancelled) {
    // Left to right, and the higher face first where the middles share an x. The ids given below
    // follow this order, and sorting before the cut means that the rightmost faces are dropped
    // when there are too many.
    std::stable_sort(observations.begin(), observations.end(), [](const FaceObservation& a, const FaceObservation& b) {
        if (a.bounds.midX() != b.bounds.midX()) return a.bounds.midX() < b.bounds.midX();
        return a.bounds.midY() > b.bounds.midY();
    });
    if (observations.size() > kMaximumFaces) observations.resize(kMaximumFaces);

    std::vector<FaceQualityObservation> qualities;
    if (!observations.empty() && quality) {
        std::vector<NormalizedRect> boxes;
        for (const FaceObservation& o : observations) boxes.push_back(o.bounds);
        try {
            qualities = quality(boxes);
        } catch (const std::exception&) {
            qualities.clear();  // the second pass is a bonus: without it no face has a capture quality
        }
    }

    std::vector<FaceReviewFace> faces;
    faces.reserve(observations.size());
    const double width = picture.width();
    const double height = picture.height();
    for (std::size_t i = 0; i < observations.size(); ++i) {
        stopIfCancelled(cancelled);
        const FaceObservation& o = observations[i];
        FaceReviewFace face;
        face.id = static_cast<std::int64_t>(i);
        face.bounds = o.bounds;
        face.detectionConfidence = static_cast<double>(o.confidence);

        // Matched by overlap, not by index, so the quality pass may return its boxes in another
        // order or leave some out. On a tie the first one stays.
        const FaceQualityObservation* best = nullptr;
        double bestOverlap = 0;
        for (const FaceQualityObservation& q : qualities) {
            const double v = overlap(q.bounds, o.bounds);
            if (!best || v > bestOverlap) {
                best = &q;
                bestOverlap = v;
            }
        }
        // The best match may still be a neighbour's box, so it must also overlap enough; otherwise
        // the face has no capture quality.
        if (best && bestOverlap > kQualityOverlap) face.captureQuality = best->quality;

        face.landmarkConfidence = o.landmarks.confidence;
        const bool frontal =
            frontalLayout(o.landmarks.leftEye, o.landmarks.rightEye, o.landmarks.nose, o.yaw, o.pitch);
        const bool reliable = frontal && static_cast<float>(face.landmarkConfidence) >= kReliableConfidence &&
                              o.confidence >= kReliableConfidence;
        // A face that is both turned and uncertain is reported as turned.
        const char* reason = frontal ? kLowConfidence : kTurnedFace;
        EyeEvidence a = EyeGeometry::evidence(o.landmarks.leftEye, o.bounds, width, height, reliable, reason);
        EyeEvidence b = EyeGeometry::evidence(o.landmarks.rightEye, o.bounds, width, height, reliable, reason);
        // The engine names eyes from the person's side, the review by their place in the picture.
        // For a face looking into the lens, centres at x 0.6 and 0.4 are swapped. A missing centre
        // counts as 0, so that eye normally ends up on the left.
        const double ax = a.center ? a.center->x : 0;
        const double bx = b.center ? b.center->x : 0;
        if (bx < ax) std::swap(a, b);
        face.leftEye = std::move(a);
        face.rightEye = std::move(b);

        if (const auto crop = faceCrop(o.bounds, picture.width(), picture.height()))
            face.detailMeasure = detailMeasure(imaging::cropImage(picture, crop->x, crop->y, crop->width, crop->height));
        // Has to be the last step, since it clears measures and eyes set above when the face
        // crosses an edge.
        faces.push_back(protectingImageEdges(std::move(face)));
    }
    return faces;
}

FaceAssetReview FaceReviewAnalysis::analyze(const AssetRecord& asset, const std::filesystem::path& root,
                                            const Cancelled& cancelled) const {
    stopIfCancelled(cancelled);
    const std::filesystem::path file = SafeProjectPath::resolve(asset.currentRelativePath, root);
    // Not read again; holding it in a local keeps it alive until the second stamp has been read.
    const std::shared_ptr<const ResourceContext> context = services_.access->context(file, false);
    // Taken before any pixels are read, so that a change during the analysis shows up in the
    // comparison at the end.
    const FaceSourceStamp stamp = FaceSourceStamp::read(asset, root);
    // Room for the preview at the size the file's pixels give it (a RAW
    // file's embedded preview may be smaller) and for the engine's copies,
    // then, once the preview is read, for the copies of the preview as it is.
    std::unique_ptr<imaging::ImageCache::Room> room;
    if (services_.bound) {
        const imaging::PixelSize stored = services_.bound->pixelSize(file);
        const imaging::PixelSize size = imaging::fitWithin(stored.width, stored.height, kPreviewSize);
        const int channels = imaging::ImageCache::quality(file) == imaging::ImageQuality::generalFull ? 4 : 3;
        room = services_.bound->reserveRoom(roomFor(size.width, size.height, channels), cancelled);
        // No room is treated like a cancellation, so nothing is decoded without its reservation.
        if (!room) throw platform::CancellationError();
    }
    const std::shared_ptr<const imaging::Image> preview = services_.previews(file, kPreviewSize);
    if (!preview || preview->empty()) throw OLError::unsafe(kUnreadable);
    if (room) room->resize(FaceEngine::analysisBytes(preview->width(), preview->height()));

    std::vector<FaceObservation> observations = services_.engine->findFaces(*preview, cancelled);
    // Needed even after findFaces(): with no faces found, the loop in reviewFaces() never reaches
    // its own check.
    stopIfCancelled(cancelled);

    FaceAssetReview review;
    review.id = asset.id;
    review.source = stamp;
    review.pixelWidth = preview->width();
    review.pixelHeight = preview->height();
    // Counted before the list is moved away and cut to the maximum, so it can exceed the number of
    // faces in the review.
    review.detectedFaceCount = static_cast<std::int64_t>(observations.size());
    const FaceEngine& engine = *services_.engine;
    review.faces = reviewFaces(
        std::move(observations),
        [&](const std::vector<NormalizedRect>& boxes) { return engine.captureQuality(*preview, boxes); }, *preview,
        cancelled);
    // If the file changed meanwhile, the result is thrown away, as its faces might belong to other
    // pixels than the stamp describes.
    if (!(FaceSourceStamp::read(asset, root) == stamp)) throw FaceReviewFailure::sourceChanged();
    return review;
}

}  // namespace selvarin
