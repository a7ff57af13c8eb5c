#include "faces/FaceReviewRecords.h"

#include "model/RecordJson.h"

namespace selvarin {

bool FaceReviewFace::hasUnknownEye() const noexcept {
    for (const EyeEvidence* eye : {&leftEye, &rightEye})
        if (eye->estimate == EyeEstimate::uncertain || eye->estimate == EyeEstimate::notVisible) return true;
    return false;
}

namespace {

constexpr auto faceFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("bounds", json::originAndSize(records.bounds)...);
    visit("detectionConfidence", records.detectionConfidence...);
    visit("landmarkConfidence", records.landmarkConfidence...);
    visit("captureQuality", records.captureQuality...);
    visit("detailMeasure", records.detailMeasure...);
    visit("leftEye", records.leftEye...);
    visit("rightEye", records.rightEye...);
};

constexpr auto eyeFields = [](auto&& visit, auto&... records) {
    visit("estimate", records.estimate...);
    visit("apertureRatio", records.apertureRatio...);
    visit("pixelWidth", records.pixelWidth...);
    visit("center", records.center...);
    visit("reason", records.reason...);
};

constexpr auto stampFields = [](auto&& visit, auto&... records) {
    visit("key", records.key...);
    visit("byteSize", records.byteSize...);
    visit("modified", records.modified...);
};

constexpr auto assetReviewFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("source", records.source...);
    visit("pixelWidth", records.pixelWidth...);
    visit("pixelHeight", records.pixelHeight...);
    visit("detectedFaceCount", records.detectedFaceCount...);
    visit("faces", records.faces...);
    visit("failure", records.failure...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(FaceReviewFace, faceFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(EyeEvidence, eyeFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(FaceSourceStamp, stampFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(FaceAssetReview, assetReviewFields)

}  // namespace selvarin
