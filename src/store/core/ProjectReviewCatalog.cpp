#include "store/core/ProjectReviewCatalog.h"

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

template <class Shots>
ShotReviewCounts countByEffectiveState(const Shots& shots, const std::unordered_map<platform::Uuid, ReviewState>& states) {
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

// The buckets one shot falls into, from its files.
struct ShotBuckets {
    bool pending = false;
    bool kept = false;
    bool rejected = false;
};

ShotBuckets bucketsOf(const std::vector<std::size_t>& files, const std::vector<AssetRecord>& assets) {
    ShotBuckets buckets;
    for (const std::size_t i : files) {
        const ReviewState review = assets[i].review;
        buckets.pending = buckets.pending || isUndecided(review);
        buckets.kept = buckets.kept || review == ReviewState::keep;
        buckets.rejected = buckets.rejected || review == ReviewState::reject;
    }
    return buckets;
}

bool anyUnreviewed(const std::vector<std::size_t>& files, const std::vector<AssetRecord>& assets) {
    return std::any_of(files.begin(), files.end(), [&](std::size_t i) { return assets[i].review == ReviewState::unreviewed; });
}

void count(ShotReviewCounts& counts, const ShotBuckets& buckets, std::int64_t by) {
    if (buckets.pending) counts.pending += by;
    if (buckets.kept) counts.kept += by;
    if (buckets.rejected) counts.rejected += by;
}

// How `countByEffectiveState` counts one shot of a given effective state.
void countEffective(ShotReviewCounts& counts, ReviewState state, std::int64_t by) {
    if (state == ReviewState::keep) {
        counts.kept += by;
    } else if (state == ReviewState::reject) {
        counts.rejected += by;
    } else {
        counts.pending += by;
    }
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
    const GroupSummary whole = summarize(all);
    allShots = whole.counts;
    unreviewedShots = whole.unreviewed;

    // The standing file of each shot is chosen by index first and copied once.
    std::unordered_map<platform::Uuid, std::size_t> standing;
    standing.reserve(assets.size());
    std::unordered_set<platform::Uuid> shotsWithRaw;
    std::unordered_map<platform::Uuid, platform::Uuid> firstJpeg;
    positions.reserve(assets.size());
    effectiveStates.reserve(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const AssetRecord& asset = assets[i];
        if (asset.review == ReviewState::unreviewed) ++unreviewedFiles;
        if (isUndecided(asset.review)) {
            pendingAssetIDs.insert(asset.id);
            pendingShotIDs.insert(asset.shotID);
        }
        const int rank = representativeRank(asset);
        const auto [representative, inserted] = standing.try_emplace(asset.shotID, i);
        if (!inserted && rank > representativeRank(assets[representative->second])) representative->second = i;
        positions[asset.id].push_back(i);
        if (rank == 2) shotsWithRaw.insert(asset.shotID);
        else if (rank == 1) firstJpeg.try_emplace(asset.shotID, asset.id);
        const auto [state, fresh] = effectiveStates.try_emplace(asset.shotID, asset.review);
        if (!fresh && strength(asset.review) < strength(state->second)) state->second = asset.review;
    }
    for (const auto& [shot, index] : standing) representatives.emplace(shot, assets[index]);
    for (const auto& [shot, jpeg] : firstJpeg)
        if (shotsWithRaw.contains(shot)) jpegTwins.emplace(shot, jpeg);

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
    singleCounts = countByEffectiveState(singleShots, effectiveStates);
    comparisonCounts = countByEffectiveState(comparisonShots, effectiveStates);
}

bool ProjectReviewCatalog::update(const ProjectRecord& before, const ProjectRecord& after) {
    const auto& was = before.assets;
    const auto& now = after.assets;
    if (was.size() != now.size() || before.groups != after.groups) return false;
    std::unordered_set<platform::Uuid> changedShots;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (was[i].id != now[i].id || was[i].shotID != now[i].shotID || was[i].ext != now[i].ext) return false;
        if (!(was[i] == now[i])) changedShots.insert(now[i].shotID);
    }
    if (changedShots.empty()) return true;
    if (changedShots.size() * 4 > now.size()) return false;
    // A decision changes a handful of shots: a short list is searched faster than a hash.
    const std::vector<platform::Uuid> changedList(changedShots.begin(), changedShots.end());
    const auto isChanged = [&](const platform::Uuid& shot) {
        return changedList.size() > 16 ? changedShots.count(shot) > 0
                                       : std::find(changedList.begin(), changedList.end(), shot) != changedList.end();
    };

    // Every file of each changed shot, in project order, and their IDs.
    std::unordered_map<platform::Uuid, std::vector<std::size_t>> shotFiles;
    std::unordered_set<platform::Uuid> touchedIDs;
    std::vector<platform::Uuid> touchedList;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!isChanged(now[i].shotID)) continue;
        shotFiles[now[i].shotID].push_back(i);
        if (touchedIDs.insert(now[i].id).second) touchedList.push_back(now[i].id);
    }
    const auto isTouched = [&](const platform::Uuid& id) {
        return touchedList.size() > 16 ? touchedIDs.count(id) > 0
                                       : std::find(touchedList.begin(), touchedList.end(), id) != touchedList.end();
    };

    // Files: the project-wide figures and the pending IDs.
    global = GlobalDecisionSummary(now);
    for (const auto& [shot, files] : shotFiles)
        for (const std::size_t i : files)
            unreviewedFiles += (now[i].review == ReviewState::unreviewed) - (was[i].review == ReviewState::unreviewed);
    for (const auto& id : touchedIDs) {
        const auto& at = positions.at(id);
        if (std::any_of(at.begin(), at.end(), [&](std::size_t i) { return isUndecided(now[i].review); }))
            pendingAssetIDs.insert(id);
        else
            pendingAssetIDs.erase(id);
    }

    // Shots: their buckets, effective state, standing file and pending mark.
    std::unordered_map<platform::Uuid, ReviewState> formerStates;
    for (const auto& [shot, files] : shotFiles) {
        count(allShots, bucketsOf(files, was), -1);
        count(allShots, bucketsOf(files, now), +1);
        unreviewedShots += anyUnreviewed(files, now) - anyUnreviewed(files, was);
        formerStates.emplace(shot, effectiveStates.at(shot));
        ReviewState strongest = now[files.front()].review;
        std::size_t standing = files.front();
        for (const std::size_t i : files) {
            if (strength(now[i].review) < strength(strongest)) strongest = now[i].review;
            if (representativeRank(now[i]) > representativeRank(now[standing])) standing = i;
        }
        effectiveStates[shot] = strongest;
        representatives[shot] = now[standing];
        if (std::any_of(files.begin(), files.end(), [&](std::size_t i) { return isUndecided(now[i].review); }))
            pendingShotIDs.insert(shot);
        else
            pendingShotIDs.erase(shot);
    }

    // Groups holding a changed shot: their summaries, and where those shots
    // are compared, pending or alone.
    std::unordered_set<platform::Uuid> compared, single, pendingCompared;
    bool automaticChanged = false;
    for (const auto& group : after.groups) {
        if (std::none_of(group.assetIDs.begin(), group.assetIDs.end(), isTouched)) continue;
        const std::set<platform::Uuid> key(group.assetIDs.begin(), group.assetIDs.end());
        std::vector<const AssetRecord*> files;
        for (const auto& id : key) {
            const auto found = positions.find(id);
            if (found == positions.end()) continue;
            for (const std::size_t index : found->second) files.push_back(&now[index]);
        }
        std::unordered_set<platform::Uuid> shots;
        for (const AssetRecord* file : files) shots.insert(file->shotID);
        GroupSummary& stored = groupSummaries.at(key);
        const GroupSummary summary = summarize(files);
        automaticChanged = automaticChanged || summary.automaticSingleton != stored.automaticSingleton;
        stored = summary;
        if (shots.size() == 1) {
            single.insert(*shots.begin());
            continue;
        }
        for (const AssetRecord* file : files) {
            if (!isChanged(file->shotID)) continue;
            compared.insert(file->shotID);
            if (isUndecided(file->review)) pendingCompared.insert(file->shotID);
        }
    }
    for (const auto& shot : changedShots) {
        const ReviewState former = formerStates.at(shot);
        const ReviewState current = effectiveStates.at(shot);
        if (compared.count(shot)) {
            countEffective(comparisonCounts, former, -1);
            countEffective(comparisonCounts, current, +1);
        }
        if (single.count(shot)) {
            countEffective(singleCounts, former, -1);
            countEffective(singleCounts, current, +1);
        }
        if (pendingCompared.count(shot))
            pendingComparisonShots.insert(shot);
        else
            pendingComparisonShots.erase(shot);
    }
    if (automaticChanged) {
        automaticGroups.clear();
        for (const auto& group : after.groups) {
            const std::set<platform::Uuid> key(group.assetIDs.begin(), group.assetIDs.end());
            if (groupSummaries.at(key).automaticSingleton) automaticGroups.push_back(group);
        }
    }
    return true;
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
    return countByEffectiveState(shots, effectiveStates);
}

ShotReviewCounts ProjectReviewCatalog::effectiveCounts(const std::vector<platform::Uuid>& shots) const {
    return countByEffectiveState(shots, effectiveStates);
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

const AssetRecord* ProjectReviewCatalog::jpegTwin(const AssetRecord& file, const std::vector<AssetRecord>& assets) const {
    if (representativeRank(file) != 2) return nullptr;
    const auto twin = jpegTwins.find(file.shotID);
    return twin == jpegTwins.end() ? nullptr : asset(twin->second, assets);
}

}  // namespace selvarin
