#include "store/ProjectReviewCatalog.h"

#include "model/TextCase.h"

#include <algorithm>

namespace selvarin {

namespace {

int representativeRank(const AssetRecord& asset) {
    const std::string ext = text::lowercased(asset.ext);
    if (ext == "arw") return 2;
    if (ext == "jpg" || ext == "jpeg") return 1;
    return 0;
}

// Lower is stronger: keep, reject, hold, unreviewed.
int strength(ReviewState review) {
    switch (review) {
        case ReviewState::keep: return 0;
        case ReviewState::reject: return 1;
        case ReviewState::hold: return 2;
        case ReviewState::unreviewed: return 3;
    }
    return 3;
}

ShotReviewCounts effectiveCounts(const std::unordered_set<platform::Uuid>& shots,
                                 const std::unordered_map<platform::Uuid, ReviewState>& states) {
    ShotReviewCounts counts;
    counts.total = static_cast<std::int64_t>(shots.size());
    for (const auto& shot : shots) {
        const auto state = states.find(shot);
        if (state != states.end() && state->second == ReviewState::keep) {
            ++counts.kept;
        } else if (state != states.end() && state->second == ReviewState::reject) {
            ++counts.rejected;
        } else {
            ++counts.pending;
        }
    }
    return counts;
}

}  // namespace

ProjectReviewCatalog::GroupSummary ProjectReviewCatalog::summarize(const std::vector<const AssetRecord*>& files) {
    std::unordered_set<platform::Uuid> shots, pending, kept, rejected, unreviewed;
    bool automatic = !files.empty();
    for (const AssetRecord* file : files) {
        shots.insert(file->shotID);
        if (isUndecided(file->review)) pending.insert(file->shotID);
        if (file->review == ReviewState::keep) kept.insert(file->shotID);
        if (file->review == ReviewState::reject) rejected.insert(file->shotID);
        if (file->review == ReviewState::unreviewed) unreviewed.insert(file->shotID);
        if (file->review != ReviewState::keep || file->decisionOrigin != DecisionOrigin::singleton) automatic = false;
    }
    GroupSummary summary;
    summary.counts = {static_cast<std::int64_t>(shots.size()), static_cast<std::int64_t>(pending.size()),
                      static_cast<std::int64_t>(kept.size()), static_cast<std::int64_t>(rejected.size())};
    summary.unreviewed = static_cast<std::int64_t>(unreviewed.size());
    summary.automaticSingleton = automatic && shots.size() == 1;
    return summary;
}

ProjectReviewCatalog::ProjectReviewCatalog(const ProjectRecord& project) : global(project.assets) {
    const auto& assets = project.assets;
    std::vector<const AssetRecord*> all;
    all.reserve(assets.size());
    for (const auto& asset : assets) all.push_back(&asset);
    allShots = summarize(all).counts;

    // The standing file of each shot is chosen by index first and copied once.
    std::unordered_map<platform::Uuid, std::size_t> standing;
    standing.reserve(assets.size());
    positions.reserve(assets.size());
    effectiveStates.reserve(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const AssetRecord& asset = assets[i];
        if (asset.review == ReviewState::unreviewed) ++unreviewedFiles;
        if (isUndecided(asset.review)) {
            pendingAssetIDs.insert(asset.id);
            pendingShotIDs.insert(asset.shotID);
        }
        const auto [representative, inserted] = standing.try_emplace(asset.shotID, i);
        if (!inserted && representativeRank(asset) > representativeRank(assets[representative->second]))
            representative->second = i;
        positions[asset.id].push_back(i);
        const auto [state, fresh] = effectiveStates.try_emplace(asset.shotID, asset.review);
        if (!fresh && strength(asset.review) < strength(state->second)) state->second = asset.review;
    }
    for (const auto& [shot, index] : standing) representatives.emplace(shot, assets[index]);

    std::unordered_set<platform::Uuid> singleShots, comparisonShots;
    for (const auto& group : project.groups) {
        const std::set<platform::Uuid> key(group.assetIDs.begin(), group.assetIDs.end());
        std::vector<const AssetRecord*> files;
        for (const auto& id : key) {
            const auto found = positions.find(id);
            if (found == positions.end()) continue;
            for (const std::size_t index : found->second) files.push_back(&assets[index]);
        }
        std::unordered_set<platform::Uuid> shots;
        for (const AssetRecord* file : files) shots.insert(file->shotID);

        const auto stored = groupSummaries.find(key);
        const GroupSummary summary = stored != groupSummaries.end() ? stored->second : summarize(files);
        groupSummaries.emplace(key, summary);

        // One set of shots decides both lists, so every group is either a
        // single group or a comparison group, also when an ID repeats.
        if (shots.size() == 1) {
            singleGroups.push_back(group);
            singleShots.insert(*shots.begin());
            singletonMemberIDs.insert(key.begin(), key.end());
        } else {
            comparisonGroups.push_back(group);
            comparisonShots.insert(shots.begin(), shots.end());
            for (const AssetRecord* file : files)
                if (isUndecided(file->review)) pendingComparisonShots.insert(file->shotID);
        }
        if (summary.automaticSingleton) automaticGroups.push_back(group);
    }
    singleCounts = effectiveCounts(singleShots, effectiveStates);
    comparisonCounts = effectiveCounts(comparisonShots, effectiveStates);
}

ProjectReviewCatalog::GroupSummary ProjectReviewCatalog::summary(const GroupRecord& group,
                                                                 const std::vector<AssetRecord>& assets) const {
    const std::set<platform::Uuid> key(group.assetIDs.begin(), group.assetIDs.end());
    if (const auto stored = groupSummaries.find(key); stored != groupSummaries.end()) return stored->second;
    std::vector<const AssetRecord*> files;
    for (const auto& id : key) {
        const auto found = positions.find(id);
        if (found == positions.end()) continue;
        for (const std::size_t index : found->second)
            if (index < assets.size()) files.push_back(&assets[index]);
    }
    return summarize(files);
}

ShotReviewCounts ProjectReviewCatalog::effectiveSummary(const GroupRecord& group,
                                                        const std::vector<AssetRecord>& assets) const {
    std::unordered_set<platform::Uuid> shots;
    for (const AssetRecord* file : members(group, assets)) shots.insert(file->shotID);
    return effectiveCounts(shots, effectiveStates);
}

std::vector<const AssetRecord*> ProjectReviewCatalog::members(const GroupRecord& group,
                                                              const std::vector<AssetRecord>& assets) const {
    std::vector<std::size_t> indices;
    std::unordered_set<platform::Uuid> seen;
    for (const auto& id : group.assetIDs) {
        if (!seen.insert(id).second) continue;
        const auto found = positions.find(id);
        if (found == positions.end()) continue;
        indices.insert(indices.end(), found->second.begin(), found->second.end());
    }
    std::sort(indices.begin(), indices.end());
    std::vector<const AssetRecord*> out;
    out.reserve(indices.size());
    for (const std::size_t index : indices)
        if (index < assets.size()) out.push_back(&assets[index]);
    return out;
}

const AssetRecord* ProjectReviewCatalog::asset(const platform::Uuid& id, const std::vector<AssetRecord>& assets) const {
    const auto found = positions.find(id);
    if (found == positions.end() || found->second.empty() || found->second.front() >= assets.size()) return nullptr;
    return &assets[found->second.front()];
}

}  // namespace selvarin
