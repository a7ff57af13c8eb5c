/*
 * Turns a face review report into a proposal with one decision per unprotected shot, and checks
 * and applies such proposals. make gathers facts for each group, collects the reasons against each
 * shot, and then ranks the shots without reasons inside their group; it proposes keep or hold,
 * never reject. Applying runs through validate, selected, photoDecisions and applyDecisions, and
 * the last of these makes no checks itself. A shot's photos are decided together, and reportKey
 * ties a proposal to the report it was made from.
 */
#include "faces/FaceCullPlanner.h"

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "model/ProjectRecord.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {
namespace {

using Members = std::vector<const AssetRecord*>;

// Face ids count from 0 and the texts from 1, so face id 0 is shown as 1.
std::string faceNumber(std::int64_t faceID) { return std::to_string(faceID + 1); }

// The shots of `project` by shot id, members in project order, and the shot
// ids in the order their first members stand.
struct Shots {
    // The members point into project.assets, so a Shots must not outlive that vector or be used
    // after it is resized.
    std::unordered_map<platform::Uuid, Members> members;
    std::vector<platform::Uuid> order;
};

Shots shotsOf(const ProjectRecord& project) {
    Shots shots;
    shots.members.reserve(project.assets.size());
    for (const AssetRecord& asset : project.assets) {
        auto [it, added] = shots.members.try_emplace(asset.shotID);
        if (added) shots.order.push_back(asset.shotID);
        it->second.push_back(&asset);
    }
    return shots;
}

// The pointers lead into `report`, which must outlive the map. If an id occurs twice, emplace
// keeps the first result.
std::unordered_map<platform::Uuid, const FaceAssetReview*> resultsOf(const FaceReviewReport& report) {
    std::unordered_map<platform::Uuid, const FaceAssetReview*> results;
    results.reserve(report.assets.size());
    for (const FaceAssetReview& result : report.assets) results.emplace(result.id, &result);
    return results;
}

// One decided photo protects the whole shot, because a decision covers all of its photos.
bool shotIsProtected(const Members& members) {
    return std::any_of(members.begin(), members.end(), [](const AssetRecord* m) { return FaceCullPlanner::isProtected(*m); });
}

// The faces of `result` the policy does not leave out, in stored order.
std::vector<const FaceReviewFace*> countedFaces(const FaceAssetReview& result, const FaceReviewPolicy& policy) {
    // Exclusion goes by the face's id, not its position, and the pointers returned lead into
    // `result`.
    const auto excluded = policy.excludedFaces.find(result.id);
    std::vector<const FaceReviewFace*> faces;
    faces.reserve(result.faces.size());
    for (const FaceReviewFace& face : result.faces) {
        if (excluded != policy.excludedFaces.end() &&
            std::find(excluded->second.begin(), excluded->second.end(), face.id) != excluded->second.end())
            continue;
        faces.push_back(&face);
    }
    return faces;
}

template <class Map, class Key>
auto valueOr(const Map& map, const Key& key, typename Map::mapped_type fallback) {
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

// The reasons of one candidate shot, and the quality values of its counted faces.
struct ShotReview {
    // A set, so that the same reason from two photos of a shot appears once, and the texts come
    // out in a fixed order.
    std::set<std::string> reasons;
    std::vector<double> qualities;
};

// Adds one photo's reasons and quality values to its shot's. Any reason at all keeps the shot out
// of the ranking in make, so one poor photo holds back the whole shot.
void reviewMember(const AssetRecord& member, const FaceAssetReview* result, const FaceReviewPolicy& policy,
                  std::int64_t inferred, ShotReview& shot) {
    if (!result) {
        shot.reasons.insert(FaceCullPlanner::kNotAnalyzed + member.originalName);
        return;
    }
    // A positive number set for the group wins; 0 or no entry falls back to the largest count
    // found in the group. With counts of 3, 5 and 4 and nothing set, 5 are expected and the photos
    // with 3 and 4 fall short; with 3 set, none does.
    const std::int64_t configured = valueOr(policy.expectedFaces, member.groupID, std::int64_t{0});
    const std::int64_t expected = configured > 0 ? configured : inferred;
    // A failed analysis does not end the review: faces stored with it are still judged.
    if (result->failure) shot.reasons.insert(FaceCullPlanner::kAnalysisFailed + member.originalName);
    // Compares the stored faces, not the counted ones, so leaving a face out by policy does not
    // look like a truncated result.
    if (static_cast<std::int64_t>(result->faces.size()) < result->detectedFaceCount)
        shot.reasons.insert(FaceCullPlanner::kTruncated);
    const std::vector<const FaceReviewFace*> faces = countedFaces(*result, policy);
    if (faces.empty()) {
        shot.reasons.insert(FaceCullPlanner::kNoFaces);
        if (expected > 0) shot.reasons.insert(FaceCullPlanner::shortfallReason(0, expected));
        return;
    }
    const auto counted = static_cast<std::int64_t>(faces.size());
    if (counted < expected) shot.reasons.insert(FaceCullPlanner::shortfallReason(counted, expected));

    const bool closedAllowed = valueOr(policy.allowClosedEyes, member.groupID, false);
    const auto confirmations = policy.eyeConfirmations.find(member.id);
    for (const FaceReviewFace* face : faces) {
        bool closedTest = false;
        std::optional<HumanEyeConfirmation> confirmed;
        if (confirmations != policy.eyeConfirmations.end())
            if (const auto it = confirmations->second.find(face->id); it != confirmations->second.end())
                confirmed = it->second;
        // A person's confirmation replaces the estimates of both eyes. Closed and unknown lead to
        // the same reasons an estimate would, and any other value clears the eyes of this face.
        if (confirmed) {
            if (*confirmed == HumanEyeConfirmation::closed) closedTest = true;
            if (*confirmed == HumanEyeConfirmation::unknown) shot.reasons.insert(FaceCullPlanner::uncertainEyesReason(face->id));
        } else {
            if (face->hasUnknownEye()) shot.reasons.insert(FaceCullPlanner::uncertainEyesReason(face->id));
            closedTest = face->leftEye.estimate == EyeEstimate::closedPossible ||
                         face->rightEye.estimate == EyeEstimate::closedPossible;
        }
        // Allowing closed eyes for the group drops only this reason; an uncertain eye still counts
        // against the shot.
        if (closedTest && !closedAllowed) shot.reasons.insert(FaceCullPlanner::closedEyesReason(face->id));
        if (!face->captureQuality) {
            shot.reasons.insert(FaceCullPlanner::unratedQualityReason(face->id));
        } else {
            // A value below the threshold is recorded too, so a held shot's score shows its
            // weakest face.
            shot.qualities.push_back(*face->captureQuality);
            if (*face->captureQuality < FaceCullPlanner::kQualityThreshold)
                shot.reasons.insert(FaceCullPlanner::lowQualityReason(face->id));
        }
    }
}

std::optional<double> scoreOf(const std::vector<double>& qualities) {
    if (qualities.empty()) return std::nullopt;
    // The weakest face sets the score, as a percentage with one decimal: a lowest value of 0.4567
    // gives 456.7, rounded to 457, and so 45.7.
    return std::round(*std::min_element(qualities.begin(), qualities.end()) * 1000) / 10;
}

// Sorted, so that validate can compare the list with a proposal's whatever order either was in.
std::vector<platform::Uuid> sortedIDs(const Members& members) {
    std::vector<platform::Uuid> ids;
    ids.reserve(members.size());
    for (const AssetRecord* m : members) ids.push_back(m->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Takes the function that makes the failure, so the exception is built only when the condition
// does not hold.
void refuseUnless(bool holds, FaceReviewFailure (*failure)()) {
    if (!holds) throw failure();
}

}  // namespace

bool FaceCullPlanner::isProtected(const AssetRecord& member) {
    // The second test covers a photo set back to undecided by hand. As applyDecisions marks its
    // changes as manual, a later make passes over those shots as well.
    return member.review != ReviewState::unreviewed || member.decisionOrigin == DecisionOrigin::manual;
}

std::string FaceCullPlanner::shortfallReason(std::int64_t counted, std::int64_t expected) {
    return "人数不足の可能性：" + std::to_string(counted) + "人／想定" + std::to_string(expected) + "人";
}
std::string FaceCullPlanner::uncertainEyesReason(std::int64_t faceID) { return "顔" + faceNumber(faceID) + "の目元は要確認"; }
std::string FaceCullPlanner::closedEyesReason(std::int64_t faceID) { return "顔" + faceNumber(faceID) + "は閉眼の可能性"; }
std::string FaceCullPlanner::unratedQualityReason(std::int64_t faceID) {
    return "顔" + faceNumber(faceID) + "の撮影品質を評価できません";
}
std::string FaceCullPlanner::lowQualityReason(std::int64_t faceID) { return "顔" + faceNumber(faceID) + "の撮影品質は要確認"; }

FaceCullProposal FaceCullPlanner::make(const ProjectRecord& project, const FaceReviewReport& report,
                                       platform::Date now, std::string_view algorithm) {
    report.validated(project, algorithm);
    const auto results = resultsOf(report);
    const FaceReviewPolicy& policy = report.policy;
    const Shots shots = shotsOf(project);

    // Per group: its photos, the largest counted-face number, whether any
    // photo lacks a usable analysis, whether any is kept.
    struct GroupFacts {
        std::int64_t inferred = 0;
        bool incomplete = false;
        bool hasKeep = false;
        std::vector<std::size_t> decisions;  // indices into `decisions`, in shot order
    };
    std::unordered_map<platform::Uuid, GroupFacts> groups;
    // Runs over all photos, protected ones included, so a decided photo still adds to the expected
    // number of faces and a kept one still counts as the group's keep. It must finish before any
    // shot is reviewed, as the largest count is known only at its end.
    for (const AssetRecord& asset : project.assets) {
        GroupFacts& group = groups[asset.groupID];
        const auto found = results.find(asset.id);
        const FaceAssetReview* result = found == results.end() ? nullptr : found->second;
        if (result) group.inferred = std::max(group.inferred, static_cast<std::int64_t>(countedFaces(*result, policy).size()));
        if (!result || result->failure) group.incomplete = true;
        if (asset.review == ReviewState::keep) group.hasKeep = true;
    }

    std::vector<FaceCullDecision> decisions;
    std::vector<platform::Uuid> decisionGroups;
    for (const platform::Uuid& shotID : shots.order) {
        const Members& members = shots.members.at(shotID);
        // A protected shot gets no decision, though its photos have already counted towards the
        // group's facts.
        if (shotIsProtected(members)) continue;
        ShotReview shot;
        for (const AssetRecord* member : members) {
            const auto found = results.find(member->id);
            // The first pass made an entry for each photo's group, so the lookup with [] adds none
            // here.
            reviewMember(*member, found == results.end() ? nullptr : found->second, policy,
                         groups[member->groupID].inferred, shot);
        }
        FaceCullDecision decision;
        decision.id = shotID;
        decision.assetIDs = sortedIDs(members);
        // Hold is the starting point; only the ranking below turns it into keep.
        decision.review = ReviewState::hold;
        decision.score = scoreOf(shot.qualities);
        decision.reasons.assign(shot.reasons.begin(), shot.reasons.end());
        // A shot is ranked in the group of its first photo. Indices are stored because `decisions`
        // still grows and may move its elements.
        groups[members.front()->groupID].decisions.push_back(decisions.size());
        decisions.push_back(std::move(decision));
    }

    std::unordered_set<platform::Uuid> walked;
    // Only groups with a record are ranked, so a shot whose group has none stays on hold.
    for (const GroupRecord& record : project.groups) {
        // A second record with the same id is passed over, or an incomplete group would get its
        // reason twice.
        if (!walked.insert(record.id).second) continue;
        const auto it = groups.find(record.id);
        if (it == groups.end()) continue;
        GroupFacts& group = it->second;
        // Must come before the shots without reasons are picked out: it gives each shot of an
        // incomplete group a reason, so that nothing is recommended from a partial comparison.
        if (group.incomplete)
            for (const std::size_t i : group.decisions) decisions[i].reasons.emplace_back(kIncompleteGroup);
        // Pointers are fine from here on, as `decisions` no longer grows and is not reordered
        // until this loop is done.
        std::vector<FaceCullDecision*> clean;
        for (const std::size_t i : group.decisions)
            if (decisions[i].reasons.empty()) clean.push_back(&decisions[i]);
        // Best score first, and equal scores by id so that the result is the same on each run. A
        // shot without reasons has had all its counted faces rated, so -1 is only a fallback.
        std::sort(clean.begin(), clean.end(), [](const FaceCullDecision* a, const FaceCullDecision* b) {
            const double sa = a->score.value_or(-1), sb = b->score.value_or(-1);
            if (sa != sb) return sa > sb;
            return a->id < b->id;
        });
        for (std::size_t position = 0; position < clean.size(); ++position) {
            FaceCullDecision& decision = *clean[position];
            // A group that already has a kept photo gets no further picks. Otherwise, with two
            // picks and scores of 91.2, 88.0 and 88.0, the first shot and the lower id of the tied
            // pair become keep, and the third stays on hold.
            if (group.hasKeep) {
                decision.reasons = {kGroupHasKeep};
            } else if (static_cast<std::int64_t>(position) < policy.picksPerGroup) {
                decision.review = ReviewState::keep;
                decision.reasons = {kRecommended, kCheckWholePhoto};
            } else {
                decision.reasons = {kBeyondPicks};
            }
        }
    }
    // Comes last because it reorders `decisions`, after which the indices stored in the groups no
    // longer fit.
    std::sort(decisions.begin(), decisions.end(),
              [](const FaceCullDecision& a, const FaceCullDecision& b) { return a.id < b.id; });

    FaceCullProposal proposal;
    proposal.schemaVersion = FaceCullProposal::kSchemaVersion;
    proposal.projectID = project.projectID;
    proposal.revision = project.revision;
    proposal.rootKey = digest(project.projectRootPath);
    proposal.reportKey = reportKey(report);
    proposal.source = FaceCullProposal::kLocalSource;
    proposal.createdAt = now;
    proposal.decisions = std::move(decisions);
    return proposal;
}

FaceCullProposal FaceCullPlanner::make(const ProjectRecord& project, const FaceReviewReport& report) {
    return make(project, report, platform::Date::now(), FaceReviewReport::currentAlgorithm());
}

std::string FaceCullPlanner::reportKey(const FaceReviewReport& report) {
    // The fields are copied one by one, so a report field not named here does not change the key.
    // Of the policy only the number of picks goes into the encoded copy; its maps are added as
    // text below.
    FaceReviewReport copy;
    copy.schemaVersion = report.schemaVersion;
    copy.algorithm = report.algorithm;
    copy.projectID = report.projectID;
    copy.rootKey = report.rootKey;
    copy.createdAt = report.createdAt;
    copy.policy.picksPerGroup = report.policy.picksPerGroup;
    copy.assets = report.assets;
    // Makes the key independent of the order of the results; the stable sort keeps any with equal
    // ids as they were stored.
    std::stable_sort(copy.assets.begin(), copy.assets.end(),
                     [](const FaceAssetReview& a, const FaceAssetReview& b) { return a.id < b.id; });
    std::string text =
        encodeRecord(copy, platform::JsonWriteOptions::platformDefault(), platform::JsonCoding::platformDefault());

    // The maps as sorted lines: std::map keeps UUIDs in the order of their text.
    const FaceReviewPolicy& policy = report.policy;
    for (const auto& [group, count] : policy.expectedFaces)
        text += "\nexpected/" + group.text() + "=" + std::to_string(count);
    for (const auto& [group, allowed] : policy.allowClosedEyes)
        text += "\nclosed/" + group.text() + "=" + (allowed ? "true" : "false");
    // The ids are sorted first, so 3, 1 and 1, 3 both give "[1, 3]". An empty list still writes a
    // line and so gives another key than no entry.
    for (const auto& [asset, faces] : policy.excludedFaces) {
        std::vector<std::int64_t> sorted = faces;
        std::sort(sorted.begin(), sorted.end());
        text += "\nexclude/" + asset.text() + "=[";
        for (std::size_t i = 0; i < sorted.size(); ++i) text += (i ? ", " : "") + std::to_string(sorted[i]);
        text += "]";
    }
    for (const auto& [asset, faces] : policy.eyeConfirmations)
        for (const auto& [face, confirmation] : faces)
            text += "\neye/" + asset.text() + "/" + std::to_string(face) + "=" + std::string(rawValue(confirmation));
    return digest(text);
}

// Throws at the first thing that does not hold and changes nothing. The report and the header are
// checked before the single decisions, so an outdated proposal is refused before any photo's stamp
// is read.
void FaceCullPlanner::validate(const FaceCullProposal& proposal, const ProjectRecord& project,
                               const FaceReviewReport& report, const std::filesystem::path& root,
                               std::string_view algorithm) {
    report.validated(project, algorithm);
    proposal.checkHeader(project, reportKey(report));
    const Shots shots = shotsOf(project);
    const auto results = resultsOf(report);
    for (const FaceCullDecision& decision : proposal.decisions) {
        const auto shot = shots.members.find(decision.id);
        // An unknown shot, a protected shot and a wrong list of photos all end in the same
        // failure, so the caller cannot tell them apart by its kind.
        refuseUnless(shot != shots.members.end() && !shot->second.empty(), FaceReviewFailure::protectedDecision);
        const Members& members = shot->second;
        refuseUnless(!shotIsProtected(members), FaceReviewFailure::protectedDecision);
        // Comparing the sorted lists refuses a missing, foreign or repeated id but accepts another
        // order.
        std::vector<platform::Uuid> listed = decision.assetIDs;
        std::sort(listed.begin(), listed.end());
        refuseUnless(listed == sortedIDs(members), FaceReviewFailure::protectedDecision);
        decision.checkLimits();
        for (const AssetRecord* member : members) {
            const auto result = results.find(member->id);
            refuseUnless(result != results.end(), FaceReviewFailure::sourceChanged);
            // The stamp is taken afresh under `root` and must equal the one stored with the
            // analysis; a difference means the report no longer describes this photo.
            refuseUnless(FaceSourceStamp::read(*member, root) == result->second->source, FaceReviewFailure::sourceChanged);
        }
    }
}

void FaceCullPlanner::validate(const FaceCullProposal& proposal, const ProjectRecord& project,
                               const FaceReviewReport& report, const std::filesystem::path& root) {
    validate(proposal, project, report, root, FaceReviewReport::currentAlgorithm());
}

// The header is kept whole, so the reduced proposal still carries the same revision and report
// key, and the decisions keep their order.
FaceCullProposal FaceCullPlanner::selected(const FaceCullProposal& proposal, bool includeHolds, bool includeRejects) {
    FaceCullProposal working = proposal;
    working.decisions.clear();
    for (const FaceCullDecision& decision : proposal.decisions)
        if (selects(decision, includeHolds, includeRejects)) working.decisions.push_back(decision);
    return working;
}

// Keeps are selected whatever the flags say, and an undecided state is never selected.
bool FaceCullPlanner::selects(const FaceCullDecision& decision, bool includeHolds, bool includeRejects) {
    return decision.review == ReviewState::keep || (decision.review == ReviewState::hold && includeHolds) ||
           (decision.review == ReviewState::reject && includeRejects);
}

std::map<platform::Uuid, ReviewState> FaceCullPlanner::photoDecisions(const FaceCullProposal& proposal) {
    std::map<platform::Uuid, ReviewState> changes;
    // Counts the ids as listed, to compare with the distinct ones in the map. Two decisions
    // listing a and b, then b and c, give 4 against 3 and are refused; otherwise the later
    // decision would silently win for b.
    std::size_t listed = 0;
    for (const FaceCullDecision& decision : proposal.decisions) {
        listed += decision.assetIDs.size();
        for (const platform::Uuid& id : decision.assetIDs) changes[id] = decision.review;
    }
    if (listed != changes.size()) throw FaceReviewFailure::invalidReport();
    return changes;
}

// Changes the project in place without looking at protection, so the decisions must have passed
// validate against this same project. Ids the project does not have are ignored, and the three
// result lists run in project order with matching positions.
FaceCullPlanner::AppliedDecisions FaceCullPlanner::applyDecisions(
    ProjectRecord& project, const std::map<platform::Uuid, ReviewState>& decisions) {
    const auto changeOf = [](const AssetRecord& asset) {
        ReviewChange change;
        change.assetID = asset.id;
        change.review = asset.review;
        // A photo without a stored origin is recorded as legacyUnknown, and one without a
        // suppression flag as false.
        change.origin = asset.decisionOrigin.value_or(DecisionOrigin::legacyUnknown);
        change.suppressed = asset.singletonSuppressed.value_or(false);
        return change;
    };
    AppliedDecisions applied;
    for (AssetRecord& asset : project.assets) {
        const auto found = decisions.find(asset.id);
        if (found == decisions.end()) continue;
        // Must be taken before the assignments below, which overwrite the values it records.
        applied.before.push_back(changeOf(asset));
        asset.review = found->second;
        asset.decisionOrigin = DecisionOrigin::manual;
        asset.singletonSuppressed = true;
        applied.after.push_back(changeOf(asset));
        applied.touched.push_back(asset.id);
    }
    return applied;
}

}  // namespace selvarin
