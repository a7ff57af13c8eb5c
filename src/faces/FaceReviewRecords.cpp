#include "faces/FaceReviewRecords.h"

#include "model/RecordJson.h"

namespace selvarin {

platform::Json FaceReviewJson::encodeRect(const NormalizedRect& rect) {
    return platform::Json::array({platform::Json::array({rect.x, rect.y}), platform::Json::array({rect.width, rect.height})});
}

NormalizedRect FaceReviewJson::decodeRect(const platform::JsonReader& reader) {
    if (reader.size() != 2) reader.fail("a rectangle is an origin and a size");
    const auto pair = [](const platform::JsonReader& part) {
        if (part.size() != 2) part.fail("a rectangle's origin and size have two numbers each");
        return std::pair{part.element(0).asDouble(), part.element(1).asDouble()};
    };
    const auto [x, y] = pair(reader.element(0));
    const auto [width, height] = pair(reader.element(1));
    return {x, y, width, height};
}

bool FaceReviewFace::hasUnknownEye() const noexcept {
    for (const EyeEvidence* eye : {&leftEye, &rightEye})
        if (eye->estimate == EyeEstimate::uncertain || eye->estimate == EyeEstimate::notVisible) return true;
    return false;
}

platform::Json FaceReviewFace::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    json::put(out, "id", id, coding);
    out["bounds"] = FaceReviewJson::encodeRect(bounds);
    json::put(out, "detectionConfidence", detectionConfidence, coding);
    json::put(out, "landmarkConfidence", landmarkConfidence, coding);
    json::put(out, "captureQuality", captureQuality, coding);
    json::put(out, "detailMeasure", detailMeasure, coding);
    json::put(out, "leftEye", leftEye, coding);
    json::put(out, "rightEye", rightEye, coding);
    return out;
}

FaceReviewFace FaceReviewFace::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    FaceReviewFace face;
    json::read(reader, "id", face.id);
    face.bounds = FaceReviewJson::decodeRect(reader.required("bounds"));
    json::read(reader, "detectionConfidence", face.detectionConfidence);
    json::read(reader, "landmarkConfidence", face.landmarkConfidence);
    json::read(reader, "captureQuality", face.captureQuality);
    json::read(reader, "detailMeasure", face.detailMeasure);
    json::read(reader, "leftEye", face.leftEye);
    json::read(reader, "rightEye", face.rightEye);
    return face;
}

namespace {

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

SELVARIN_RECORD_JSON_FROM_FIELDS(EyeEvidence, eyeFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(FaceSourceStamp, stampFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(FaceAssetReview, assetReviewFields)

}  // namespace selvarin
