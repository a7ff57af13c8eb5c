// The eye measure of the face review: from one eye's outline, its width in
// pixels and its aperture ratio (the outline's extent across its longest
// chord over that chord's length), and from them an experimental open or
// closed estimate with its reason text. Pure; any thread.
#pragma once

#include "faces/FaceReviewRecords.h"

#include <string>
#include <string_view>
#include <vector>

namespace selvarin::EyeGeometry {

// The aperture thresholds: at most kClosedRatio may be closed, at least
// kOpenRatio is likely open; an eye narrower than kMinimumWidth pixels and an
// outline of fewer than kMinimumPoints points are not measured.
inline constexpr double kClosedRatio = 0.13;
inline constexpr double kOpenRatio = 0.24;
inline constexpr double kMinimumWidth = 18;
inline constexpr std::size_t kMinimumPoints = 6;

inline constexpr const char* kNoOutline = "目元の輪郭を取得できません";
inline constexpr const char* kTooFewPixels = "目元の画素数が足りません";
inline constexpr const char* kMeasured = "目の輪郭の縦横比による試験的推定。眼鏡・表情・見え方は全体でも確認";
inline constexpr const char* kUnreliableFace = "顔の向き・輪郭の信頼度は要確認";

// The evidence of the eye whose outline is `points` (fractions of the face
// box `face`, origin lower left), the box given as fractions of a picture of
// `imageWidth` × `imageHeight` pixels. An unreliable face's eye is measured
// but judged `uncertain`, with `reason` (kUnreliableFace when empty).
EyeEvidence evidence(const std::vector<NormalizedPoint>& points, const NormalizedRect& face, double imageWidth,
                     double imageHeight, bool reliable, std::string_view reason);

}  // namespace selvarin::EyeGeometry
