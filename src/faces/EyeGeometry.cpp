/*
 * Measures one eye from its outline and turns the measure into an open, closed or uncertain
 * estimate. The points come as fractions of the face box and are scaled to picture pixels first,
 * since a ratio of distances is only right where both axes have the same unit. Each early return
 * leaves the later fields at their defaults, so a result may hold a centre without a width, or a
 * width without a ratio.
 */
#include "faces/EyeGeometry.h"

#include <algorithm>
#include <cmath>

namespace selvarin::EyeGeometry {

EyeEvidence evidence(const std::vector<NormalizedPoint>& points, const NormalizedRect& face, double imageWidth,
                     double imageHeight, bool reliable, std::string_view reason) {
    EyeEvidence eye;
    const bool finite = std::all_of(points.begin(), points.end(),
                                    [](const NormalizedPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    // The centre is set before the point count is checked, so a short outline still gets one. The
    // empty test prevents 0/0, as all_of is true for no points.
    if (finite && !points.empty()) {
        double x = 0, y = 0;
        for (const NormalizedPoint& p : points) {
            x += p.x;
            y += p.y;
        }
        const auto n = static_cast<double>(points.size());
        eye.center = NormalizedPoint{face.x + x / n * face.width, face.y + y / n * face.height};
    }
    std::vector<NormalizedPoint> pixels;
    pixels.reserve(points.size());
    for (const NormalizedPoint& p : points)
        pixels.push_back({p.x * face.width * imageWidth, p.y * face.height * imageHeight});
    // Checked again because finite fractions can still give infinite or NaN pixels when the box or
    // the picture size is not finite or is huge.
    const bool pixelsFinite = std::all_of(pixels.begin(), pixels.end(), [](const NormalizedPoint& p) {
        return std::isfinite(p.x) && std::isfinite(p.y);
    });
    if (points.size() < kMinimumPoints || !pixelsFinite) {
        eye.estimate = EyeEstimate::notVisible;
        eye.reason = kNoOutline;
        return eye;
    }

    // The longest chord: the first pair at the largest distance, in point order.
    double width = -1;
    // The width starts at -1 so that the first pair is taken even at distance 0.
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (std::size_t j = i + 1; j < pixels.size(); ++j) {
            const double d = std::hypot(pixels[j].x - pixels[i].x, pixels[j].y - pixels[i].y);
            if (d > width) {
                width = d;
                a = i;
                b = j;
            }
        }
    eye.pixelWidth = width;
    // The negated test would also refuse a NaN. Past it, the divisions by the width are by at
    // least kMinimumWidth.
    if (!(width >= kMinimumWidth)) {
        eye.estimate = EyeEstimate::notVisible;
        eye.reason = kTooFewPixels;
        return eye;
    }
    const NormalizedPoint& A = pixels[a];
    const NormalizedPoint& B = pixels[b];
    double lowest = INFINITY, highest = -INFINITY;
    for (const NormalizedPoint& p : pixels) {
        // The cross product over the chord's length is the point's signed distance from the chord.
        // With a chord of 40 pixels and distances from -3 to 5, the ratio is 8 / 40 = 0.2, which
        // lies between the two thresholds and is uncertain.
        const double d = ((B.x - A.x) * (p.y - A.y) - (B.y - A.y) * (p.x - A.x)) / width;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    const double ratio = (highest - lowest) / width;
    eye.apertureRatio = ratio;
    if (reliable) {
        eye.estimate = ratio <= kClosedRatio  ? EyeEstimate::closedPossible
                       : ratio >= kOpenRatio ? EyeEstimate::openLikely
                                             : EyeEstimate::uncertain;
        eye.reason = kMeasured;
    } else {
        eye.estimate = EyeEstimate::uncertain;
        eye.reason = reason.empty() ? std::string(kUnreliableFace) : std::string(reason);
    }
    return eye;
}

}  // namespace selvarin::EyeGeometry
