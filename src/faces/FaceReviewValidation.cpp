// The single gate a face report passes before any use against the open
// project: it belongs to this project, folder and method, every number is in
// range and every policy entry points at something that exists. It never
// repairs anything: the report passes unchanged or is refused whole, with
// no hint of which check failed. Linear in results and faces (hash sets of
// the ids involved); no file access.
#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewReport.h"
#include "model/ProjectRecord.h"

#include <cmath>
#include <unordered_set>

namespace selvarin {
namespace {

constexpr std::int64_t kMaximumPicks = 5;
constexpr std::int64_t kMaximumExpectedFaces = 128;
constexpr std::size_t kMaximumFaces = 128;
constexpr std::int64_t kMaximumFaceID = 127;
constexpr std::size_t kSourceKeyLength = 64;
constexpr double kFarEdgeTolerance = 1.001;
constexpr double kMaximumApertureRatio = 2;

using UuidSet = std::unordered_set<platform::Uuid>;

[[noreturn]] void refuse() { throw FaceReviewFailure::invalidReport(); }
void require(bool holds) {
    if (!holds) refuse();
}

// Inclusive bounds; a NaN fails every one.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }
bool atLeast(double value, double low) { return std::isfinite(value) && value >= low; }

void checkEye(const EyeEvidence& eye) {
    if (eye.apertureRatio) require(within(*eye.apertureRatio, 0, kMaximumApertureRatio));
    if (eye.pixelWidth) require(atLeast(*eye.pixelWidth, 0));
    if (eye.center) require(within(eye.center->x, 0, 1) && within(eye.center->y, 0, 1));
}

void checkFace(const FaceReviewFace& face) {
    require(face.id >= 0 && face.id <= kMaximumFaceID);
    const NormalizedRect& b = face.bounds;
    require(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height));
    require(b.x >= 0 && b.y >= 0 && b.x + b.width <= kFarEdgeTolerance && b.y + b.height <= kFarEdgeTolerance);
    require(b.width > 0 && b.height > 0);
    require(within(face.detectionConfidence, 0, 1) && within(face.landmarkConfidence, 0, 1));
    if (face.captureQuality) require(within(*face.captureQuality, 0, 1));
    if (face.detailMeasure) require(atLeast(*face.detailMeasure, 0));
    checkEye(face.leftEye);
    checkEye(face.rightEye);
}

}  // namespace

const FaceReviewReport& FaceReviewReport::validated(const ProjectRecord& project, std::string_view method) const {
    require(schemaVersion == kSchemaVersion);
    require(algorithm == method);
    require(projectID == project.projectID);
    require(rootKey == digest(project.projectRootPath));
    require(assets.size() <= project.assets.size());
    UuidSet results;
    for (const FaceAssetReview& result : assets) require(results.insert(result.id).second);

    require(policy.picksPerGroup >= 1 && policy.picksPerGroup <= kMaximumPicks);
    for (const auto& [group, count] : policy.expectedFaces) require(count >= 0 && count <= kMaximumExpectedFaces);
    UuidSet groups, photos;
    for (const GroupRecord& group : project.groups) groups.insert(group.id);
    for (const AssetRecord& asset : project.assets) photos.insert(asset.id);
    for (const auto& entry : policy.expectedFaces) require(groups.contains(entry.first));
    for (const auto& entry : policy.allowClosedEyes) require(groups.contains(entry.first));
    for (const auto& entry : policy.excludedFaces) require(photos.contains(entry.first));
    for (const auto& entry : policy.eyeConfirmations) require(photos.contains(entry.first));

    for (const FaceAssetReview& result : assets) {
        require(photos.contains(result.id));
        require(result.source.key.size() == kSourceKeyLength && result.source.byteSize >= 0 &&
                std::isfinite(result.source.modified));
        require(result.pixelWidth >= 0 && result.pixelHeight >= 0);
        require(result.faces.size() <= kMaximumFaces &&
                static_cast<std::int64_t>(result.faces.size()) <= result.detectedFaceCount);
        std::unordered_set<std::int64_t> faceIDs;
        for (const FaceReviewFace& face : result.faces) require(faceIDs.insert(face.id).second);
        for (const FaceReviewFace& face : result.faces) checkFace(face);
        if (const auto confirmed = policy.eyeConfirmations.find(result.id); confirmed != policy.eyeConfirmations.end())
            for (const auto& entry : confirmed->second) require(faceIDs.contains(entry.first));
        if (const auto excluded = policy.excludedFaces.find(result.id); excluded != policy.excludedFaces.end()) {
            std::unordered_set<std::int64_t> seen;
            for (const std::int64_t face : excluded->second) require(seen.insert(face).second && faceIDs.contains(face));
        }
    }
    return *this;
}

}  // namespace selvarin
