// Making a plan: one candidate boundary between every two adjacent shots,
// each with the local reason it deserves a look.
#include "agent/grouping/GroupingRepairPlan.h"

#include "agent/visual/VisualSelection.h"
#include "model/ProjectRecord.h"
#include "platform/CancellationError.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {
namespace {

using platform::Uuid;
using VisualSelection::Shot;

// Groups, shots and assets agree: every asset in exactly one group, once,
// in the group its shot and its own groupID name.
void requireConsistent(const ProjectRecord& project, const std::vector<Shot>& shots) {
    const auto invalid = [] { return SelvarinAgentFailure::invalid(); };
    std::unordered_map<Uuid, const AssetRecord*> assets;
    for (const AssetRecord& asset : project.assets) {
        if (!assets.try_emplace(asset.id, &asset).second) throw invalid();
    }
    std::unordered_map<Uuid, std::unordered_set<Uuid>> members;
    for (const GroupRecord& group : project.groups) {
        if (!members.try_emplace(group.id).second) throw invalid();
    }
    std::size_t listed = 0;
    std::unordered_set<Uuid> joined;
    for (const GroupRecord& group : project.groups) {
        listed += group.assetIDs.size();
        joined.insert(group.assetIDs.begin(), group.assetIDs.end());
    }
    if (listed != project.assets.size()) throw invalid();
    if (joined.size() != assets.size()) throw invalid();
    for (const Uuid& id : joined) {
        if (!assets.contains(id)) throw invalid();
    }
    for (const GroupRecord& group : project.groups) {
        if (group.assetIDs.empty()) throw invalid();
        members[group.id].insert(group.assetIDs.begin(), group.assetIDs.end());
    }
    std::unordered_map<Uuid, std::vector<const AssetRecord*>> byShot;
    for (const AssetRecord& asset : project.assets) byShot[asset.shotID].push_back(&asset);
    for (const Shot& shot : shots) {
        for (const AssetRecord* asset : byShot[shot.shotID]) {
            if (asset->groupID != shot.groupID) throw invalid();
        }
    }
    for (const AssetRecord& asset : project.assets) {
        const auto group = members.find(asset.groupID);
        if (group == members.end() || !group->second.contains(asset.id)) throw invalid();
    }
}

double exposureOf(const ProjectSettings& settings, const Uuid& group) {
    const auto found = settings.groupDisplayExposures.find(group);
    return found == settings.groupDisplayExposures.end() ? 0.0 : found->second;
}

std::string triggerFor(bool together, const std::optional<double>& gap, double window, std::size_t k) {
    const bool spotCheck = k % static_cast<std::size_t>(GroupingRepairPlan::kSpotCheckEvery) == 0;
    if (together) {
        if (gap && *gap > window) return GroupingTrigger::kWideGapInGroup;
        return spotCheck ? GroupingTrigger::kSpotCheckInGroup : GroupingTrigger::kOverviewOnly;
    }
    if (gap && *gap > GroupingRepairPlan::kGapAcrossGroups) return GroupingTrigger::kOverviewOnly;
    return spotCheck ? GroupingTrigger::kSpotCheckAcrossGroups : GroupingTrigger::kOverviewOnly;
}

}  // namespace

SelvarinAgentFailure GroupingRepairPlan::tooLarge() {
    return SelvarinAgentFailure::analysisIncomplete(GroupingRepairTexts::kTooLarge);
}

GroupingRepairPlan GroupingRepairPlan::make(const ProjectRecord& project, const std::filesystem::path& root,
                                            const Uuid& id, const std::function<bool()>& cancelled) {
    const auto checkCancelled = [&] {
        if (cancelled && cancelled()) throw platform::CancellationError();
    };
    // 1.
    if (project.assets.empty()) throw SelvarinAgentFailure::invalid();
    if (project.assets.size() > kMaximumAssets) throw tooLarge();
    // 2, 3.
    GroupingRepairPlan plan;
    plan.shots = VisualSelection::shots(project);
    requireConsistent(project, plan.shots);
    // 4.
    std::unordered_map<Uuid, const AssetRecord*> assetByID;
    for (const AssetRecord& asset : project.assets) assetByID.emplace(asset.id, &asset);
    std::unordered_map<Uuid, std::vector<const Shot*>> shotsOfGroup;
    for (const Shot& shot : plan.shots) shotsOfGroup[shot.groupID].push_back(&shot);
    // 5.
    for (const AssetRecord& asset : project.assets) {
        checkCancelled();
        plan.sources.insert_or_assign(asset.id, FaceSourceStamp::read(asset, root));
    }
    // 6.
    const ProjectSettings& settings = project.settings;
    const auto captured = [&](const Shot& shot) -> std::optional<platform::Date> {
        const auto asset = assetByID.find(shot.representativeID);
        if (asset == assetByID.end()) return std::nullopt;
        return asset->second->captureTime.parsed;
    };
    for (std::size_t k = 1; k < plan.shots.size(); ++k) {
        checkCancelled();
        const Shot& left = plan.shots[k - 1];
        const Shot& right = plan.shots[k];
        GroupingRepairPair pair;
        pair.id = Uuid::random();
        pair.left = left.shotID;
        pair.right = right.shotID;
        pair.wasTogether = left.groupID == right.groupID;
        const auto leftTime = captured(left);
        const auto rightTime = captured(right);
        if (leftTime && rightTime) {
            pair.seconds = std::fabs(rightTime->secondsSinceReferenceDate() - leftTime->secondsSinceReferenceDate());
        }
        pair.trigger = triggerFor(pair.wasTogether, pair.seconds, settings.timeWindowSeconds, k);
        for (const Uuid& context : {shotsOfGroup[left.groupID].front()->shotID, left.shotID, right.shotID,
                                    shotsOfGroup[right.groupID].back()->shotID}) {
            if (std::find(pair.contextShotIDs.begin(), pair.contextShotIDs.end(), context) == pair.contextShotIDs.end()) {
                pair.contextShotIDs.push_back(context);
            }
        }
        pair.mergeAllowed = settings.applyExposureToAllGroups ||
                            exposureOf(settings, left.groupID) == exposureOf(settings, right.groupID);
        plan.pairs.push_back(std::move(pair));
    }
    // 7.
    plan.id = id;
    plan.projectID = project.projectID;
    plan.revision = project.revision;
    plan.projectDigest = fingerprint(project);
    plan.candidateCount = static_cast<std::int64_t>(plan.pairs.size());
    plan.budget = plan.candidateCount;
    return plan;
}

}  // namespace selvarin
