#include "workspace/comparison/SidebarCatalog.h"


#include <limits>
#include <string>

namespace selvarin {
namespace {

// Files that disagree: any keep, else any reject, else any hold, else unreviewed.
ReviewState combined(ReviewState a, ReviewState b) {
    if (a == b) return a;
    for (const ReviewState strongest : {ReviewState::keep, ReviewState::reject, ReviewState::hold})
        if (a == strongest || b == strongest) return strongest;
    return ReviewState::unreviewed;
}

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The earlier of two representatives: by capture date (undated last), then
// original name, then the ID's upper-case text, compared byte for byte.
bool earlier(const AssetRecord& a, const AssetRecord& b) {
    const double far = std::numeric_limits<double>::infinity();
    const double da = a.captureTime.parsed ? a.captureTime.parsed->secondsSince1970() : far;
    const double db = b.captureTime.parsed ? b.captureTime.parsed->secondsSince1970() : far;
    if (da != db) return da < db;
    if (a.originalName != b.originalName) return a.originalName < b.originalName;
    return a.id.text() < b.id.text();
}

}  // namespace

SidebarCatalog::SidebarCatalog(const std::optional<ProjectRecord>& project, const std::vector<GroupRecord>& groups) {
    if (!project) return;
    std::unordered_map<platform::Uuid, const AssetRecord*> byID;
    std::unordered_map<platform::Uuid, ReviewState> shotStates;
    byID.reserve(project->assets.size());
    for (const AssetRecord& asset : project->assets) {
        byID.emplace(asset.id, &asset);
        const auto [it, inserted] = shotStates.emplace(asset.shotID, asset.review);
        if (!inserted) it->second = combined(it->second, asset.review);
    }
    for (const GroupRecord& group : groups) {
        SidebarGroupRow row;
        std::vector<platform::Uuid> shotOrder;
        std::unordered_map<platform::Uuid, const AssetRecord*> shotRepresentative;
        std::unordered_map<platform::Uuid, int> representativeRank;  // 0 RAW, 1 JPEG, 2 other
        for (const auto& id : group.assetIDs) {
            const auto found = byID.find(id);
            if (found == byID.end()) continue;
            const AssetRecord* asset = found->second;
            const std::string ext = lowered(asset->ext);
            const int rank = ext == "arw" ? 0 : (ext == "jpg" || ext == "jpeg") ? 1 : 2;
            const auto [it, inserted] = shotRepresentative.emplace(asset->shotID, asset);
            if (inserted) {
                shotOrder.push_back(asset->shotID);
                representativeRank[asset->shotID] = rank;
            } else if (rank < representativeRank[asset->shotID]) {
                it->second = asset;
                representativeRank[asset->shotID] = rank;
            }
        }
        row.total = static_cast<std::int64_t>(shotOrder.size());
        const AssetRecord* representative = nullptr;
        for (const auto& shot : shotOrder) {
            const auto state = shotStates.find(shot);
            const ReviewState review = state == shotStates.end() ? ReviewState::unreviewed : state->second;
            if (review == ReviewState::keep) {
                ++row.kept;
            } else if (review == ReviewState::reject) {
                ++row.rejected;
            } else {
                ++row.pending;
            }
            const AssetRecord* candidate = shotRepresentative[shot];
            if (!representative || earlier(*candidate, *representative)) representative = candidate;
        }
        if (representative) row.representative = *representative;
        rows[group.id] = std::move(row);
    }
}

}  // namespace selvarin
