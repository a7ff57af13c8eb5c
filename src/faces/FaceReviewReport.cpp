/*
 * Turns the face report and its policy into JSON and back from one field list each, and builds the
 * method text, an empty report and the check against the current method. Both a new report and the
 * one-argument check take their text from currentAlgorithm(), so a report made here matches on
 * that point until the engine or its measures change.
 */
#include "faces/FaceReviewReport.h"

#include "faces/FaceEngine.h"
#include "faces/FaceMeasures.h"
#include "faces/FaceReviewDigest.h"
#include "model/ProjectRecord.h"
#include "model/RecordJson.h"

namespace selvarin {
namespace {

// The eye confirmations: per asset, an object keyed by the face numbers in decimal.
constexpr auto policyFields = [](auto&& visit, auto&... records) {
    visit("picksPerGroup", records.picksPerGroup...);
    visit("expectedFaces", records.expectedFaces...);
    visit("allowClosedEyes", records.allowClosedEyes...);
    visit("excludedFaces", records.excludedFaces...);
    visit("eyeConfirmations", records.eyeConfirmations...);
};

// Each visit gets a member name and that field of every record passed, so one list can serve a
// single record or several side by side. A field left out here is not visited.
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

SELVARIN_RECORD_JSON_FROM_FIELDS(FaceReviewPolicy, policyFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(FaceReviewReport, reportFields)

const std::string& FaceReviewReport::currentAlgorithm() {
    static const std::string text =
        std::string(kMethod) + FaceEngine::shared()->identity() + " / " + FaceMeasures::kVersion;
    return text;
}

FaceReviewReport FaceReviewReport::empty(const ProjectRecord& project, platform::Date now) {
    FaceReviewReport report;
    // The schema version, the policy and the empty photo list come from the member defaults.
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
