#include "faces/FaceMeasures.h"

#include "faces/GreyResample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace selvarin::FaceMeasures {
namespace {

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// --- Head pose ---------------------------------------------------------------------

// A generic adult face in millimetres: x to the picture's right for a face
// looking into the lens, y up, z towards the lens, the nose tip at the origin.
// From average adult proportions (eye corners 90 and 32 mm apart and 35 mm
// above the nose tip, the nose bridge 46 mm above it, the mouth corners 50 mm
// apart and 30 mm below it, the chin 70 mm below it), not from any one face.
struct ModelPoint {
    int index;  // in dlib's 68-point layout
    double x, y, z;
};
constexpr std::array<ModelPoint, 14> kModel{{
    {36, -45, 35, -32},  // outer corner of the eye on the picture's left
    {39, -16, 35, -24},  // its inner corner
    {42, 16, 35, -24},
    {45, 45, 35, -32},
    {27, 0, 46, -20},    // top of the nose between the eyes
    {30, 0, 0, 0},       // nose tip
    {31, -14, -6, -14},  // nostril wings
    {35, 14, -6, -14},
    {33, 0, -10, -12},   // below the nose
    {48, -25, -30, -24},  // mouth corners
    {54, 25, -30, -24},
    {51, 0, -24, -12},   // upper lip
    {57, 0, -40, -14},   // lower lip
    {8, 0, -70, -22},    // chin
}};

// A fit whose points stray further from the generic face than this, in the
// face's own millimetres (root mean square), is no face seen from the front
// half: the pose is left absent. The generic face differs from real ones by
// a few millimetres at each point; twice that is allowed.
constexpr double kMaximumResidual = 7.0;
// The two axes of the fitted projection must have about the same scale for a
// rigid head; a ratio outside these limits is a shape no turned head makes.
constexpr double kMaximumAnisotropy = 1.3;
// Below this eye distance in pixels of the analysed picture, 1-pixel point
// steps are too coarse for a pose.
constexpr double kMinimumEyeDistance = 12.0;

using Vec3 = std::array<double, 3>;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

struct ModelFrame {
    std::array<Vec3, kModel.size()> centred;
    std::array<Vec3, 3> inverseScatter;  // (Σ X Xᵀ)⁻¹, symmetric
};

ModelFrame makeModelFrame() {
    ModelFrame frame{};
    Vec3 mean{0, 0, 0};
    for (const ModelPoint& p : kModel) {
        mean[0] += p.x / kModel.size();
        mean[1] += p.y / kModel.size();
        mean[2] += p.z / kModel.size();
    }
    std::array<Vec3, 3> scatter{};
    for (std::size_t i = 0; i < kModel.size(); ++i) {
        frame.centred[i] = {kModel[i].x - mean[0], kModel[i].y - mean[1], kModel[i].z - mean[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) scatter[r][c] += frame.centred[i][r] * frame.centred[i][c];
    }
    const auto& m = scatter;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    frame.inverseScatter = {{
        {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
         (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
        {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
         (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
        {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
         (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det},
    }};
    return frame;
}

const ModelFrame& modelFrame() {
    static const ModelFrame frame = makeModelFrame();
    return frame;
}

// --- Capture quality -------------------------------------------------------------------

// The re-blur measure (Crété-Roffet et al., "The blur effect", 2007): how much
// of the grey steps between neighbours a 9-pixel box blur takes away along
// one axis; the larger of the two axes. 0 for a picture that only a sharp one
// could be, towards 1 for one that blurring no longer changes.
double reblur(const GreyPixels& grey) {
    const int w = grey.width;
    const int h = grey.height;
    constexpr int kRadius = 4;
    double worst = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const int lines = axis == 0 ? h : w;
        const int length = axis == 0 ? w : h;
        const auto at = [&](int line, int i) {
            return axis == 0 ? static_cast<double>(grey.at(i, line)) : static_cast<double>(grey.at(line, i));
        };
        double steps = 0;
        double kept = 0;
        std::vector<double> blurred(static_cast<std::size_t>(length));
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i) {
                double sum = 0;
                for (int k = -kRadius; k <= kRadius; ++k) sum += at(line, std::clamp(i + k, 0, length - 1));
                blurred[static_cast<std::size_t>(i)] = sum / (2 * kRadius + 1);
            }
            for (int i = 1; i < length; ++i) {
                const double step = std::abs(at(line, i) - at(line, i - 1));
                const double blurredStep =
                    std::abs(blurred[static_cast<std::size_t>(i)] - blurred[static_cast<std::size_t>(i - 1)]);
                steps += step;
                kept += std::max(0.0, step - blurredStep);
            }
        }
        worst = std::max(worst, steps > 0 ? (steps - kept) / steps : 1.0);
    }
    return worst;
}

// Immerkær's estimate of the standard deviation of white noise ("Fast noise
// variance estimation", 1996): the mean absolute response to the mask that
// cancels planes and lines, scaled. Grey levels.
double grainOf(const GreyPixels& grey) {
    if (grey.width < 3 || grey.height < 3) return 0;
    double sum = 0;
    for (int y = 1; y + 1 < grey.height; ++y)
        for (int x = 1; x + 1 < grey.width; ++x) {
            const auto v = [&](int dx, int dy) { return static_cast<double>(grey.at(x + dx, y + dy)); };
            sum += std::abs(v(-1, -1) - 2 * v(0, -1) + v(1, -1) - 2 * v(-1, 0) + 4 * v(0, 0) - 2 * v(1, 0) +
                            v(-1, 1) - 2 * v(0, 1) + v(1, 1));
        }
    constexpr double kPi = 3.14159265358979323846;
    return std::sqrt(kPi / 2) * sum / (6.0 * (grey.width - 2) * (grey.height - 2));
}

// Calibrated with the calibration tool on the shared portrait and its
// derivatives: the face of the 512-pixel original measures a re-blur of
// 0.38, enlarged 3 times 0.46, after a Gaussian blur of 1 pixel 0.57, of 1.5
// pixels 0.66, of 3 pixels (at 1600 pixels) 0.71. Sharpness is 1 at 0.40
// and below and falls to 0 at 0.70: a face blurred by a pixel and a half is
// flagged, one blurred by a pixel is at the limit.
constexpr double kSharpBlur = 0.40;
constexpr double kBlurredBlur = 0.70;
// Grain: none to speak of up to 6 grey levels, too much from 30. The
// portrait's face measures 3.3; with ±20 levels of added grain 8.9 (0.88),
// with ±40 levels 16.4 (0.57).
constexpr double kCleanNoise = 6;
constexpr double kGrainyNoise = 30;
// A face crop is measured at no more than this width, so that a large face
// is judged as it looks, not by its finest pores.
constexpr int kQualityCropWidth = 160;
// Exposure: the middle of a well exposed face lies between these grey levels
// (the portrait's face: 174; two stops darker: 91, scoring 0.89; three
// stops darker: 65, scoring 0.56; one stop brighter: 224 with 41 % clipped,
// scoring 0.09); outside them the score falls linearly to 0 at the ends given.
constexpr double kDarkestGood = 100;
constexpr double kBrightestGood = 200;
constexpr double kDarkestAny = 20;
constexpr double kBrightestAny = 245;
// Pixels at or below / at or above these levels count as clipped; every
// percent of the face's middle clipped takes two percent off the exposure.
constexpr int kBlackLevel = 8;
constexpr int kWhiteLevel = 247;
// Size: a face narrower than 20 pixels cannot be judged (0), one of 120
// pixels and more is large enough (1); logarithmic in between. The eye
// measure needs eyes of 18 pixels, which faces of about 90 pixels have (the
// portrait's face at 512 pixels: 90 pixels wide, eyes 18, size 0.84; at
// 256 pixels: 44 wide, size 0.44).
constexpr double kSmallestFace = 20;
constexpr double kLargeFace = 120;

}  // namespace

// Calibrated with the calibration tool (bench/tools/FaceCalibration.cpp): the
// detector keeps faces above a score of 0.5 (FaceEngine::kMinimumScore). The
// shared frontal portrait and its clean derivatives (mirrored, 256 to 1600
// pixels, ±20 levels of grain, two or three stops darker, one brighter, eyes
// painted shut at 1600 pixels) score 0.84 to 1.28; degraded ones (a pixel and
// a half of blur, ±40 levels of grain, eyes painted shut at 512 pixels) 0.66
// to 0.78; the best non-face window of 17 photos of the scikit-image library
// without a portrait, and of the portraits' own backgrounds, scores 0.10. The
// curve puts 0.5 at the cut and 0.8 at a score of 0.8, between the degraded
// and the clean faces, so that the review's reliability limit (0.8) takes
// clear faces and leaves the doubtful ones to be looked at.
float detectionConfidence(double score) {
    constexpr double kCentre = 0.5;
    constexpr double kWidth = 0.2164;  // 0.3 / ln 4: 0.8 at a score of 0.8
    if (!std::isfinite(score)) return 0;
    return static_cast<float>(1 / (1 + std::exp(-(score - kCentre) / kWidth)));
}

// The limit is set by what the points serve: the open and closed aperture
// limits (0.24 and 0.13 of the eye's width) lie about 0.05 eye distances
// apart, so points that stray by a third of that (0.0155 eye distances) are
// given 0.8, the review's reliability limit: exp(−u / τ) with
// τ = 0.0155 / ln 1.25. Measured with the calibration tool: the portrait and
// its clean derivatives stray 0.005 to 0.010 (0.87 to 0.93), the face
// squeezed to 70 % of its width 0.018 (0.77).
double landmarkConfidence(double instability) {
    constexpr double kScale = 0.0695;
    if (!std::isfinite(instability) || instability < 0) return 0;
    return std::exp(-instability / kScale);
}

// Scaled orthographic fit: the 2 × 3 matrix M that maps the centred generic
// face onto the centred points best (least squares), M = (Σ x Xᵀ)(Σ X Xᵀ)⁻¹;
// its rows, made orthonormal, are the first two rows of the head's rotation,
// and the third column of the rotation is where the face looks. Checked on
// synthetic point sets (the generic face turned by known angles and
// projected; FaceMeasuresTest). On the shared portrait, a woman facing the
// lens, it reads a yaw of 0.06 (−0.06 mirrored) and a pitch of −0.17: with one
// frontal portrait it cannot be told whether that pitch is her pose or the
// generic face's proportions.
std::optional<HeadPose> headPose(const DlibShape& points) {
    const ModelFrame& frame = modelFrame();
    double meanX = 0, meanY = 0;
    for (const ModelPoint& p : kModel) {
        const DlibPoint& q = points[static_cast<std::size_t>(p.index)];
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
        meanX += q.x / kModel.size();
        meanY += -q.y / kModel.size();  // y up
    }
    const DlibPoint& leftEye = points[36];
    const DlibPoint& rightEye = points[45];
    if (std::hypot(rightEye.x - leftEye.x, rightEye.y - leftEye.y) < kMinimumEyeDistance) return std::nullopt;

    Vec3 a1{0, 0, 0}, a2{0, 0, 0};  // Σ x Xᵀ, row by row
    for (std::size_t i = 0; i < kModel.size(); ++i) {
        const DlibPoint& q = points[static_cast<std::size_t>(kModel[i].index)];
        const double x = q.x - meanX;
        const double y = -q.y - meanY;
        for (int c = 0; c < 3; ++c) {
            a1[c] += x * frame.centred[i][c];
            a2[c] += y * frame.centred[i][c];
        }
    }
    Vec3 m1{0, 0, 0}, m2{0, 0, 0};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
            m1[c] += a1[k] * frame.inverseScatter[k][c];
            m2[c] += a2[k] * frame.inverseScatter[k][c];
        }
    const double s1 = length(m1);
    const double s2 = length(m2);
    if (!(s1 > 0) || !(s2 > 0)) return std::nullopt;
    if (std::max(s1, s2) / std::min(s1, s2) > kMaximumAnisotropy) return std::nullopt;

    double residual = 0;
    for (std::size_t i = 0; i < kModel.size(); ++i) {
        const DlibPoint& q = points[static_cast<std::size_t>(kModel[i].index)];
        const double dx = (q.x - meanX) - dot(m1, frame.centred[i]);
        const double dy = (-q.y - meanY) - dot(m2, frame.centred[i]);
        residual += dx * dx + dy * dy;
    }
    const double scale = (s1 + s2) / 2;
    if (std::sqrt(residual / kModel.size()) / scale > kMaximumResidual) return std::nullopt;

    const Vec3 r1{m1[0] / s1, m1[1] / s1, m1[2] / s1};
    Vec3 r2{m2[0] - dot(m2, r1) * r1[0], m2[1] - dot(m2, r1) * r1[1], m2[2] - dot(m2, r1) * r1[2]};
    const double l2 = length(r2);
    if (!(l2 > 0)) return std::nullopt;
    r2 = {r2[0] / l2, r2[1] / l2, r2[2] / l2};
    const Vec3 r3 = cross(r1, r2);
    // Where the face looks, in the camera's axes (x right, y up, z towards the lens).
    const Vec3 gaze{r1[2], r2[2], r3[2]};
    if (!(gaze[2] > 0)) return std::nullopt;  // facing away: no fit of a face seen from the front
    return HeadPose{std::atan2(gaze[0], gaze[2]), std::atan2(gaze[1], std::hypot(gaze[0], gaze[2]))};
}

std::optional<CaptureQualityParts> captureQuality(const imaging::Image& picture, const NormalizedRect& bounds) {
    if (picture.empty() || !std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width) ||
        !std::isfinite(bounds.height))
        return std::nullopt;
    const double left = std::clamp(bounds.x, 0.0, 1.0) * picture.width();
    const double right = std::clamp(bounds.x + bounds.width, 0.0, 1.0) * picture.width();
    const double top = (1 - std::clamp(bounds.y + bounds.height, 0.0, 1.0)) * picture.height();
    const double bottom = (1 - std::clamp(bounds.y, 0.0, 1.0)) * picture.height();
    const PixelRect region{static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
                           static_cast<int>(std::ceil(right) - std::floor(left)),
                           static_cast<int>(std::ceil(bottom) - std::floor(top))};
    if (region.width < 8 || region.height < 8) return std::nullopt;

    CaptureQualityParts parts;
    parts.faceWidth = right - left;
    const int width = std::min(region.width, kQualityCropWidth);
    const int height = std::max(8, static_cast<int>(std::lround(static_cast<double>(region.height) * width / region.width)));
    const GreyPixels grey = greyResample(picture, region, width, height);
    if (grey.values.empty()) return std::nullopt;

    parts.blur = reblur(grey);
    parts.sharpness = clamp01((kBlurredBlur - parts.blur) / (kBlurredBlur - kSharpBlur));
    parts.noise = grainOf(grey);
    parts.cleanness = clamp01((kGrainyNoise - parts.noise) / (kGrainyNoise - kCleanNoise));

    // The middle of the face: the central half across, from a quarter to
    // three quarters down (eyes, nose, cheeks), without hair and background.
    double sum = 0;
    double clipped = 0;
    double count = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x) {
            const int v = grey.at(x, y);
            sum += v;
            if (v <= kBlackLevel || v >= kWhiteLevel) clipped += 1;
            count += 1;
        }
    if (count == 0) return std::nullopt;
    parts.meanLuma = sum / count;
    parts.clipped = clipped / count;
    double level = 1;
    if (parts.meanLuma < kDarkestGood) level = clamp01((parts.meanLuma - kDarkestAny) / (kDarkestGood - kDarkestAny));
    if (parts.meanLuma > kBrightestGood)
        level = clamp01((kBrightestAny - parts.meanLuma) / (kBrightestAny - kBrightestGood));
    parts.exposure = level * clamp01(1 - 2 * parts.clipped);

    parts.size = clamp01(std::log(parts.faceWidth / kSmallestFace) / std::log(kLargeFace / kSmallestFace));
    parts.quality = parts.sharpness * parts.cleanness * parts.exposure * parts.size;
    return parts;
}

}  // namespace selvarin::FaceMeasures
