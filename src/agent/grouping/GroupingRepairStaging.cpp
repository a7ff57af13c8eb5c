// Staging the agent's verdicts, the groups they give, and the display
// exposures those groups inherit.
#include "agent/grouping/GroupingRepairPlan.h"

#include "agent/visual/VisualText.h"
#include "model/ProjectRecord.h"
#include "platform/UnicodeText.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "store/groups/GroupExposureInheritance.h"

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {
namespace {

using platform::Uuid;

// A relation is plain text, so stage() lets just these three names through. revised() relies on
// that: whatever is neither of the first two it handles as uncertain.
bool isRelation(const std::string& relation) {
    return relation == GroupingRelation::kSameScene || relation == GroupingRelation::kDifferentScene ||
           relation == GroupingRelation::kUncertain;
}

}  // namespace

// Checks the batch against working copies and touches `decisions` only after its last entry has
// passed, so a throw leaves the plan as it was. An empty batch returns before the state checks:
// validate() replays a plan without verdicts this way even while its overview is still incomplete.
void GroupingRepairPlan::stage(const std::vector<GroupingRepairDecision>& batch) {
    const auto invalid = [] { return SelvarinAgentFailure::invalid(); };
    // 1-3.
    if (batch.empty()) return;
    if (finishedOperationID) throw invalid();
    if (!overviewComplete()) throw invalid();
    // 4.
    std::unordered_set<Uuid> detail;
    for (const GroupingRepairPair& pair : detailPairs()) detail.insert(pair.id);
    std::unordered_map<Uuid, const GroupingRepairPair*> pairByID;
    // The pointers lead into `pairs`, which this method does not change. Of two pairs with one id
    // the first stays.
    for (const GroupingRepairPair& pair : pairs) pairByID.try_emplace(pair.id, &pair);
    std::unordered_map<Uuid, GroupingRepairDecision> known;
    // Starts with the verdicts already staged and grows with the batch, so a pair repeated inside
    // the batch meets the same test as one judged earlier.
    for (const GroupingRepairDecision& decision : decisions) known.try_emplace(decision.pairID, decision);
    // 5-11.
    std::vector<GroupingRepairDecision> added;
    for (const GroupingRepairDecision& decision : batch) {
        if (!detail.contains(decision.pairID)) throw invalid();
        if (!isRelation(decision.relation)) throw invalid();
        // Trimming serves only the test for an empty reason. The length is counted on the
        // untrimmed text in graphemes, so an accented letter made of two code points counts once.
        if (VisualText::trimmed(decision.reason).empty() ||
            platform::graphemeCount(decision.reason) > kMaximumTextLength) {
            throw invalid();
        }
        if (!VisualText::isHexDigest(decision.imageSHA256)) throw invalid();
        const GroupingRepairPair& pair = *pairByID.at(decision.pairID);
        // validate() expects mergeAllowed to be false where the two groups have different display
        // exposures and the project does not apply one to all. Joining them would change how one
        // side looks.
        if (decision.relation == GroupingRelation::kSameScene && !pair.mergeAllowed) {
            throw SelvarinAgentFailure::analysisIncomplete(GroupingRepairTexts::kMergeChangesExposure);
        }
        // An equal verdict is passed over, a different one stops the batch. A batch with P same, P
        // same adds one entry; P same, P different throws and adds none.
        const auto [earlier, fresh] = known.try_emplace(decision.pairID, decision);
        if (!fresh) {
            if (earlier->second != decision) throw SelvarinAgentFailure::conflict();
            continue;
        }
        added.push_back(decision);
    }
    // 12.
    decisions.insert(decisions.end(), added.begin(), added.end());
}

// Cuts the shots into runs by the verdicts and makes one group of each run, on a copy of the
// project. The argument itself stays unchanged.
ProjectRecord GroupingRepairPlan::revised(const ProjectRecord& project) const {
    const auto invalid = [] { return SelvarinAgentFailure::invalid(); };
    // 1.
    if (finishedOperationID || !overviewComplete() || decisions.size() != detailPairs().size()) {
        throw SelvarinAgentFailure::analysisIncomplete(GroupingRepairTexts::kUncomparedPairs);
    }
    // 2. The verdicts by the left shot of their pair.
    std::unordered_map<Uuid, const GroupingRepairPair*> pairByID;
    for (const GroupingRepairPair& pair : pairs) {
        if (!pairByID.try_emplace(pair.id, &pair).second) throw invalid();
    }
    // Keyed by the left shot because the loop below asks, for each shot, what was said about the
    // boundary after the one before it. Two verdicts on the same boundary are refused. The values
    // point into `decisions`.
    std::unordered_map<Uuid, const std::string*> relationAfter;
    for (const GroupingRepairDecision& decision : decisions) {
        const auto pair = pairByID.find(decision.pairID);
        if (pair == pairByID.end()) throw invalid();
        if (!relationAfter.try_emplace(pair->second->left, &decision.relation).second) throw invalid();
    }
    // 3. Runs of shots.
    std::vector<std::vector<const VisualSelection::Shot*>> runs;
    // For shots A, B, C, D in groups 1, 1, 2, 2 with B|C the same scene and C|D different, the
    // runs are A B C and D. A|B has no verdict and holds together because both are in group 1.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const VisualSelection::Shot& shot = shots[i];
        bool joins = false;
        if (i > 0) {
            const VisualSelection::Shot& before = shots[i - 1];
            const auto verdict = relationAfter.find(before.shotID);
            if (verdict != relationAfter.end() && *verdict->second == GroupingRelation::kSameScene) {
                joins = true;
            } else if (verdict != relationAfter.end() && *verdict->second == GroupingRelation::kDifferentScene) {
                joins = false;
            } else {
                // Without a verdict, or with an uncertain one, the project's present boundary
                // stays.
                joins = shot.groupID == before.groupID;
            }
        }
        // The first shot never joins, so a run exists before back() is called.
        if (!joins) runs.emplace_back();
        runs.back().push_back(&shot);
    }
    // 4. The project's groups by their members.
    std::map<std::set<Uuid>, const GroupRecord*> groupByMembers;
    // The key is a set, so the order of the members does not matter. Two groups with equal
    // members, two empty ones for instance, would leave open which to reuse and are refused.
    for (const GroupRecord& group : project.groups) {
        if (!groupByMembers.try_emplace(std::set<Uuid>(group.assetIDs.begin(), group.assetIDs.end()), &group).second) {
            throw invalid();
        }
    }
    // 5, 6. One group per run, reused when it has the same photos.
    ProjectRecord result = project;
    result.groups.clear();
    std::unordered_map<Uuid, Uuid> groupOf;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        std::vector<Uuid> photos;
        for (const VisualSelection::Shot* shot : runs[k]) photos.insert(photos.end(), shot->assetIDs.begin(), shot->assetIDs.end());
        const auto existing = groupByMembers.find(std::set<Uuid>(photos.begin(), photos.end()));
        GroupRecord group;
        if (existing != groupByMembers.end()) {
            // The whole record is taken over, so an untouched group keeps its id, its title and
            // its own order of photos.
            group = *existing->second;
        } else {
            group.id = Uuid::random();
            // The number is the place among all runs, reused ones included: if the first two runs
            // are reused and the third is new, its title ends in 3.
            group.title = GroupingRepairTexts::kAdjustedGroupTitle + std::to_string(k + 1);
            group.assetIDs = std::move(photos);
        }
        for (const Uuid& photo : group.assetIDs) {
            // A photo may be in one group only; a second appearance, in this group or an earlier
            // one, ends the revision.
            if (!groupOf.try_emplace(photo, group.id).second) throw invalid();
        }
        result.groups.push_back(std::move(group));
    }
    for (AssetRecord& asset : result.assets) {
        const auto group = groupOf.find(asset.id);
        // Each photo of the project must have landed in a run, or it would keep the id of a group
        // that may be gone.
        if (group == groupOf.end()) throw invalid();
        asset.groupID = group->second;
    }
    // 7.
    result.settings.groupDisplayExposures = inheritedExposures(result, project);
    return result;
}

// No result from the inheritance becomes a conflict, so revised() never returns a project with
// exposures left undecided.
std::map<Uuid, double> GroupingRepairPlan::inheritedExposures(const ProjectRecord& candidate,
                                                              const ProjectRecord& original) {
    std::optional<std::map<Uuid, double>> inherited = inheritedGroupExposures(candidate, original);
    if (!inherited) throw SelvarinAgentFailure::conflict();
    return std::move(*inherited);
}

}  // namespace selvarin
