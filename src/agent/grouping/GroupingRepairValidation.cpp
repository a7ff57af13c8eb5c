// The project fingerprint and the check of a plan against the open project.
#include "agent/grouping/GroupingRepairPlan.h"

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "agent/visual/VisualSelection.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

// A group without an entry counts as 0.0, so it equals a group whose exposure is stored as 0.
double exposureOf(const ProjectSettings& settings, const Uuid& group) {
    const auto found = settings.groupDisplayExposures.find(group);
    return found == settings.groupDisplayExposures.end() ? 0.0 : found->second;
}

}  // namespace

// Moves rotations and exposures out of the settings into an object of their own, keyed by id text,
// and digests the whole. A change to either still changes the digest. validate() compares the
// result with the stored projectDigest, so any change to this layout makes existing plans stale.
std::string GroupingRepairPlan::fingerprint(const ProjectRecord& project) {
    ProjectRecord copy = project;
    copy.settings.displayRotationSteps.clear();
    copy.settings.groupDisplayExposures.clear();
    Json object = copy.toJson(platform::JsonCoding::iso8601());
    Json rotation = Json::object();
    // Reads from `project`, as the copy's maps were emptied above.
    for (const auto& [id, steps] : project.settings.displayRotationSteps) rotation[id.text()] = steps;
    Json exposure = Json::object();
    for (const auto& [id, value] : project.settings.groupDisplayExposures) exposure[id.text()] = value;
    object["groupingEditGuards"] = Json{{"rotation", std::move(rotation)}, {"exposure", std::move(exposure)}};
    return digest(platform::writeJson(object, platform::JsonWriteOptions::platformDefault()));
}

// Goes from comparisons in memory to a replay and reads photo files only at the end, stopping at
// the first failure. Without `sourceAssetIDs` all photos are read; an empty set reads none, which
// is how the validation cache calls it.
void GroupingRepairPlan::validate(const ProjectRecord& project, const std::filesystem::path& root,
                                  const std::optional<std::set<Uuid>>& sourceAssetIDs) const {
    const auto stale = [] { return SelvarinAgentFailure::stale(); };
    const auto invalid = [] { return SelvarinAgentFailure::invalid(); };
    // 1-3. The version, the project, its revision and its content.
    if (version != kVersion) throw stale();
    if (projectID != project.projectID || revision != project.revision) throw stale();
    // Catches a project whose content changed while its revision number stayed the same.
    if (fingerprint(project) != projectDigest) throw stale();
    // 4, 5. The shots and the photos.
    if (shots != VisualSelection::shots(project)) throw stale();
    std::set<Uuid> assetIDs;
    for (const AssetRecord& asset : project.assets) assetIDs.insert(asset.id);
    // Equal counts, together with each recorded id being found in the project, show that both
    // sides name the same photos.
    if (sources.size() != assetIDs.size()) throw stale();
    for (const auto& [assetID, stamp] : sources) {
        if (!assetIDs.contains(assetID)) throw stale();
    }
    // 6, 7. The counts.
    if (budget != static_cast<std::int64_t>(pairs.size()) || candidateCount != budget) throw stale();
    // One pair for each boundary between neighbours: five shots give 4, one shot gives 0. No shots
    // need their own case, since the subtraction would give -1.
    if (budget != (shots.empty() ? 0 : static_cast<std::int64_t>(shots.size()) - 1)) throw stale();
    // 8, 9. Identities.
    std::set<Uuid> pairIDs;
    std::set<Uuid> lefts;
    for (const GroupingRepairPair& pair : pairs) {
        // With as many pairs as boundaries, left shots that never repeat and the neighbour test
        // further down, each boundary is covered exactly once.
        if (!pairIDs.insert(pair.id).second || !lefts.insert(pair.left).second) throw stale();
    }
    std::set<Uuid> judged;
    for (const GroupingRepairDecision& decision : decisions) {
        if (!judged.insert(decision.pairID).second) throw stale();
    }
    for (const Uuid& pair : judged) {
        if (!pairIDs.contains(pair)) throw stale();
    }
    // 10. Each pair as the project's shots give it.
    std::unordered_map<Uuid, std::size_t> position;
    // Positions are added in rising order, so front() and back() are a group's first and last
    // shot.
    std::unordered_map<Uuid, std::vector<std::size_t>> ofGroup;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (!position.try_emplace(shots[i].shotID, i).second) throw invalid();
        ofGroup[shots[i].groupID].push_back(i);
    }
    const ProjectSettings& settings = project.settings;
    for (const GroupingRepairPair& pair : pairs) {
        const auto found = position.find(pair.left);
        if (found == position.end()) throw invalid();
        const std::size_t i = found->second;
        // The bound is tested first; the last shot has no right neighbour and cannot be the left
        // of a pair.
        if (i + 1 >= shots.size() || shots[i + 1].shotID != pair.right) throw invalid();
        const VisualSelection::Shot& left = shots[i];
        const VisualSelection::Shot& right = shots[i + 1];
        if (pair.wasTogether != (left.groupID == right.groupID)) throw invalid();
        std::vector<Uuid> context;
        // The context is the first shot of the left group, the pair itself and the last shot of
        // the right group, each once and in that order. For groups A B and C D E the pair B|C
        // gives A, B, C, E. If both groups hold a single shot, only B, C remain.
        for (const Uuid& shotID : {shots[ofGroup[left.groupID].front()].shotID, left.shotID, right.shotID,
                               shots[ofGroup[right.groupID].back()].shotID}) {
            if (std::find(context.begin(), context.end(), shotID) == context.end()) context.push_back(shotID);
        }
        if (pair.contextShotIDs != context) throw invalid();
        // The exposures are compared exactly. A group at 0.5 beside one without an entry may not
        // merge unless one exposure applies to all groups.
        const bool mergeAllowed = settings.applyExposureToAllGroups ||
                                  exposureOf(settings, left.groupID) == exposureOf(settings, right.groupID);
        if (pair.mergeAllowed != mergeAllowed) throw stale();
    }
    // 11. Replay of the pages and verdicts.
    GroupingRepairPlan replay = blank();
    for (const GroupingOverviewRecord& record : overview) replay.recordOverview(record);
    replay.stage(decisions);
    // 12. The photo files.
    for (const AssetRecord& asset : project.assets) {
        if (sourceAssetIDs && !sourceAssetIDs->contains(asset.id)) continue;
        const FaceSourceStamp now = FaceSourceStamp::read(asset, root);
        // A photo without a recorded stamp is treated like one whose file has changed.
        const auto recorded = sources.find(asset.id);
        if (recorded == sources.end() || recorded->second != now) throw FaceReviewFailure::sourceChanged();
    }
}

}  // namespace selvarin
