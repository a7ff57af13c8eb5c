/*
 * Works out what a repair plan would do to a project's groups while leaving both untouched. The
 * plan is first checked against the project's present state, then asked for a revised copy of it,
 * and the counts come from comparing the two. Splits and merges are one and the same count run in
 * opposite directions, once over the old groups and once over the new. The counts are then handed
 * out as JSON fields or as a line of text.
 */
#include "agent/grouping/GroupingImpactPreview.h"

#include "agent/grouping/GroupingRepairPlan.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace selvarin {
namespace {

using platform::Uuid;
using Members = std::unordered_map<Uuid, std::unordered_set<Uuid>>;

// Each group's photos; a group id listed twice keeps its first list.
Members membersOf(const std::vector<GroupRecord>& groups) {
    Members out;
    // Held as sets, so the order of the photos and repeats within a list do not make two groups
    // differ.
    for (const GroupRecord& group : groups) out.try_emplace(group.id, group.assetIDs.begin(), group.assetIDs.end());
    return out;
}

// Reads the group from the photo's own record, not from the groups' lists; for a repeated photo id
// the first record counts.
std::unordered_map<Uuid, Uuid> groupOf(const std::vector<AssetRecord>& assets) {
    std::unordered_map<Uuid, Uuid> out;
    for (const AssetRecord& asset : assets) out.try_emplace(asset.id, asset.groupID);
    return out;
}

// The number of groups with photos from two or more groups of `from`.
std::int64_t gathering(const std::vector<GroupRecord>& groups, const std::unordered_map<Uuid, Uuid>& from) {
    // A group counts once however many sources it has. If photos 1, 2 and 3 of a group end up in
    // X, X and Y, there are two sources and the group is split; X, X and X leave it whole. A photo
    // missing from `from` adds no source.
    std::int64_t count = 0;
    for (const GroupRecord& group : groups) {
        std::unordered_set<Uuid> sources;
        for (const Uuid& id : group.assetIDs) {
            if (const auto found = from.find(id); found != from.end()) sources.insert(found->second);
        }
        if (sources.size() >= 2) ++count;
    }
    return count;
}

// Three photos of which two share a shot give a size of 2. Photos without a known shot are left
// out, and no groups at all give 0.
std::int64_t largest(const std::vector<GroupRecord>& groups, const std::unordered_map<Uuid, Uuid>& shotOf) {
    std::int64_t out = 0;
    for (const GroupRecord& group : groups) {
        std::unordered_set<Uuid> distinct;
        for (const Uuid& id : group.assetIDs) {
            if (const auto found = shotOf.find(id); found != shotOf.end()) distinct.insert(found->second);
        }
        out = std::max(out, static_cast<std::int64_t>(distinct.size()));
    }
    return out;
}

}  // namespace

std::optional<GroupingImpactPreview> GroupingImpactPreview::make(const GroupingRepairPlan& plan,
                                                                 const ProjectRecord& project) {
    if (plan.finishedOperationID || !plan.overviewComplete()) return std::nullopt;
    if (plan.decisions.size() != plan.detailPairs().size()) return std::nullopt;
    // These plain comparisons come before the fingerprint, so a plan for another project or
    // revision is turned away without computing one.
    if (plan.projectID != project.projectID || plan.revision != project.revision) return std::nullopt;
    std::optional<ProjectRecord> after;
    try {
        if (GroupingRepairPlan::fingerprint(project) != plan.projectDigest) return std::nullopt;
        after = plan.revised(project);
    } catch (const std::exception&) {
        return std::nullopt;  // no fingerprint or no revision: no preview, as a mismatch
    }

    const auto afterGroupOf = groupOf(after->assets);
    const auto beforeGroupOf = groupOf(project.assets);
    const Members beforeMembers = membersOf(project.groups);
    const Members afterMembers = membersOf(after->groups);
    std::unordered_map<Uuid, Uuid> shotOf;
    // Taken from the project as it is and used for both sizes, so a photo counts under the same
    // shot before and after.
    for (const AssetRecord& asset : project.assets) shotOf.try_emplace(asset.id, asset.shotID);

    GroupingImpactPreview preview;
    preview.beforeGroups = static_cast<std::int64_t>(project.groups.size());
    preview.afterGroups = static_cast<std::int64_t>(after->groups.size());
    preview.splitGroups = gathering(project.groups, afterGroupOf);
    preview.mergedGroups = gathering(after->groups, beforeGroupOf);

    // Whether a photo's group before and its group after hold the same
    // photos, worked out once per pair of groups.
    std::map<std::pair<Uuid, Uuid>, bool> same;
    std::unordered_set<Uuid> changed;
    for (const AssetRecord& asset : project.assets) {
        const auto now = afterGroupOf.find(asset.id);
        // A photo with no record after the revision has no new group to compare and does not count
        // as changed.
        if (now == afterGroupOf.end()) continue;
        auto [known, fresh] = same.try_emplace(std::pair{asset.groupID, now->second}, false);
        if (fresh) {
            const auto old = beforeMembers.find(asset.groupID);
            const auto fresher = afterMembers.find(now->second);
            const bool oldMissing = old == beforeMembers.end();
            const bool newMissing = fresher == afterMembers.end();
            // With one group missing the make-up counts as changed, with both missing as the same.
            // Otherwise only the photos decide, not the ids: a group that comes back under a new
            // id with the same photos is unchanged. When a group of 1, 2, 3 becomes 1, 2 and 3
            // alone, all three photos are changed.
            known->second = oldMissing || newMissing ? oldMissing == newMissing : old->second == fresher->second;
        }
        if (!known->second) changed.insert(asset.shotID);
    }
    preview.changedShots = static_cast<std::int64_t>(changed.size());
    preview.uncertainPairs = plan.uncertainCount();
    preview.largestBefore = largest(project.groups, shotOf);
    preview.largestAfter = largest(after->groups, shotOf);
    return preview;
}

platform::Json GroupingImpactPreview::fields() const {
    return platform::Json{{"beforeGroups", beforeGroups},   {"afterGroups", afterGroups},
                          {"splitGroups", splitGroups},     {"mergedGroups", mergedGroups},
                          {"changedShots", changedShots},   {"uncertainPairs", uncertainPairs},
                          {"largestBefore", largestBefore}, {"largestAfter", largestAfter},
                          {"saved", false},                 {"message", kMessage}};
}

// Leaves out the uncertain pairs and the largest sizes, which only fields() gives.
std::string GroupingImpactPreview::summary() const {
    return "グループ " + std::to_string(beforeGroups) + " → " + std::to_string(afterGroups) + "・分割 " +
           std::to_string(splitGroups) + "組・統合 " + std::to_string(mergedGroups) + "組・構成が変わる写真 " +
           std::to_string(changedShots) + "枚";
}

}  // namespace selvarin
