#include "faces/FaceReviewReport.h"

#include "faces/FaceEngine.h"
#include "faces/FaceMeasures.h"
#include "faces/FaceReviewDigest.h"
#include "model/ProjectRecord.h"
#include "model/RecordJson.h"

#include <charconv>

namespace selvarin {
namespace {

// A face id member name: decimal digits with an optional minus sign, nothing else.
std::int64_t faceIdOfName(const platform::JsonReader& reader, const std::string& name) {
    std::int64_t value = 0;
    const char* end = name.data() + name.size();
    const auto [ptr, error] = std::from_chars(name.data(), end, value);
    if (name.empty() || error != std::errc() || ptr != end) reader.fail("\"" + name + "\" is not a face number");
    return value;
}

platform::Json encodeConfirmations(const std::map<std::int64_t, HumanEyeConfirmation>& faces) {
    platform::Json out = platform::Json::object();
    for (const auto& [face, confirmation] : faces) out[std::to_string(face)] = std::string(rawValue(confirmation));
    return out;
}

std::map<std::int64_t, HumanEyeConfirmation> decodeConfirmations(const platform::JsonReader& reader) {
    reader.requireObject();
    std::map<std::int64_t, HumanEyeConfirmation> out;
    for (auto it = reader.json().begin(); it != reader.json().end(); ++it) {
        const platform::JsonReader child(it.value(), reader.coding(), reader.path() + "." + it.key());
        out.insert_or_assign(faceIdOfName(reader, it.key()), child.as<HumanEyeConfirmation>());
    }
    return out;
}

}  // namespace

platform::Json FaceReviewPolicy::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    json::put(out, "picksPerGroup", picksPerGroup, coding);
    json::put(out, "expectedFaces", expectedFaces, coding);
    json::put(out, "allowClosedEyes", allowClosedEyes, coding);
    json::put(out, "excludedFaces", excludedFaces, coding);
    out["eyeConfirmations"] = platform::encodeUuidMap(eyeConfirmations, encodeConfirmations);
    return out;
}

FaceReviewPolicy FaceReviewPolicy::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    FaceReviewPolicy policy;
    json::read(reader, "picksPerGroup", policy.picksPerGroup);
    json::read(reader, "expectedFaces", policy.expectedFaces);
    json::read(reader, "allowClosedEyes", policy.allowClosedEyes);
    json::read(reader, "excludedFaces", policy.excludedFaces);
    const platform::JsonReader confirmations = reader.required("eyeConfirmations");
    const std::size_t count = confirmations.size();
    if (count % 2 != 0) confirmations.fail("a UUID-keyed map needs an even number of elements");
    for (std::size_t i = 0; i < count; i += 2)
        policy.eyeConfirmations.insert_or_assign(confirmations.element(i).asUuid(),
                                                 decodeConfirmations(confirmations.element(i + 1)));
    return policy;
}

namespace {

constexpr auto reportFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("algorithm", records.algorithm...);
    visit("projectID", records.projectID...);
    visit("rootKey", records.rootKey...);
    visit("createdAt", records.createdAt...);
    visit("policy", records.policy...);
    visit("assets", records.assets...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(FaceReviewReport, reportFields)

const std::string& FaceReviewReport::currentAlgorithm() {
    static const std::string text =
        std::string(kMethod) + FaceEngine::shared()->identity() + " / " + FaceMeasures::kVersion;
    return text;
}

FaceReviewReport FaceReviewReport::empty(const ProjectRecord& project, platform::Date now) {
    FaceReviewReport report;
    report.algorithm = currentAlgorithm();
    report.projectID = project.projectID;
    report.rootKey = digest(project.projectRootPath);
    report.createdAt = now;
    return report;
}

const FaceReviewReport& FaceReviewReport::validated(const ProjectRecord& project) const {
    return validated(project, currentAlgorithm());
}

}  // namespace selvarin
