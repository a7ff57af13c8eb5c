#include "store/links/FaceDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvarin {

std::optional<DetectedFace> FaceDetection::match(const DetectedFace& face, const std::vector<DetectedFace>& faces) {
    if (faces.empty()) return std::nullopt;
    const auto distance = [&](const DetectedFace& other) {
        return std::hypot(other.bounds.midX() - face.bounds.midX(), other.bounds.midY() - face.bounds.midY());
    };
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    double second = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const double d = distance(faces[i]);
        if (d < best) {
            second = best;
            best = d;
            nearest = i;
        } else if (d < second) {
            second = d;
        }
    }
    if (!(best < kMatchDistance)) return std::nullopt;
    if (second - best < kMatchMargin) return std::nullopt;
    return faces[nearest];
}

void FaceDetection::order(std::vector<DetectedFace>& faces) {
    std::stable_sort(faces.begin(), faces.end(), [](const DetectedFace& a, const DetectedFace& b) {
        if (a.bounds.midX() != b.bounds.midX()) return a.bounds.midX() < b.bounds.midX();
        return a.bounds.midY() > b.bounds.midY();
    });
    for (std::size_t i = 0; i < faces.size(); ++i) faces[i].id = static_cast<std::int64_t>(i);
}

}  // namespace selvarin
