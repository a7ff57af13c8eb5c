/*
 * Gives the proposal records their JSON form and checks their limits. Each record's members are
 * listed once, in a generic lambda that pairs a key with that member of the records passed in, and
 * the macro builds the JSON functions from the list. The checks throw at the first broken rule;
 * checkHeader does not call checkLimits, so the decisions need their own pass.
 */
#include "faces/FaceCullProposal.h"

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "model/ProjectRecord.h"
#include "model/RecordJson.h"
#include "platform/UnicodeText.h"

#include <cmath>
#include <unordered_set>

namespace selvarin {
namespace {

constexpr auto decisionFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("assetIDs", records.assetIDs...);
    visit("review", records.review...);
    visit("score", records.score...);
    visit("reasons", records.reasons...);
};

constexpr auto proposalFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("projectID", records.projectID...);
    visit("revision", records.revision...);
    visit("rootKey", records.rootKey...);
    visit("reportKey", records.reportKey...);
    visit("source", records.source...);
    visit("createdAt", records.createdAt...);
    visit("decisions", records.decisions...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(FaceCullDecision, decisionFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(FaceCullProposal, proposalFields)

void FaceCullDecision::checkLimits() const {
    const auto refuse = [] { throw FaceReviewFailure::protectedDecision(); };
    if (review == ReviewState::unreviewed) refuse();
    // An absent score passes, as do 0 and 100 themselves; 100.5, NaN and infinity are refused.
    if (score && !(std::isfinite(*score) && *score >= 0 && *score <= 100)) refuse();
    if (reasons.empty() || reasons.size() > kMaximumReasons) refuse();
    for (const std::string& reason : reasons)
        if (platform::graphemeCount(reason) > kMaximumReasonLength) refuse();
}

void FaceCullProposal::checkHeader(const ProjectRecord& project, std::string_view currentReportKey) const {
    const auto refuse = [] { throw FaceReviewFailure::staleProposal(); };
    if (schemaVersion != kSchemaVersion || projectID != project.projectID || revision != project.revision ||
        rootKey != digest(project.projectRootPath) || reportKey != currentReportKey)
        refuse();
    // Comes before the loop, so the set never grows past the project's file count.
    if (decisions.size() > project.assets.size()) refuse();
    std::unordered_set<platform::Uuid> shots;
    // insert reports false for an id already in the set, which is how a second decision for a shot
    // shows.
    for (const FaceCullDecision& decision : decisions)
        if (!shots.insert(decision.id).second) refuse();
    if (platform::graphemeCount(source) > kMaximumSourceLength) refuse();
}

}  // namespace selvarin
