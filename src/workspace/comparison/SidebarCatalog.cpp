/*
 * Summarises each group of a project into a row of counts and a representative photo. The
 * constructor first indexes the project's files by ID and folds their decisions into one state per
 * shot, then asks sidebarGroupMembers() for each group's distinct shots and counts them by those
 * states. The fold covers the whole project, so a file outside the group can still decide how its
 * shot is counted.
 */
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

// Changes ASCII letters only, independent of locale; other bytes, such as those of multi-byte
// characters, stay as they are.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The earlier of two representatives: by capture date (undated last), then
// original name, then the ID's upper-case text, compared byte for byte.
bool earlier(const AssetRecord& a, const AssetRecord& b) {
    // Infinity sorts undated files after dated ones, and two undated files compare equal here and
    // go on to the name.
    const double far = std::numeric_limits<double>::infinity();
    const double da = a.captureTime.parsed ? a.captureTime.parsed->secondsSince1970() : far;
    const double db = b.captureTime.parsed ? b.captureTime.parsed->secondsSince1970() : far;
    if (da != db) return da < db;
    if (a.originalName != b.originalName) return a.originalName < b.originalName;
    return a.id.text() < b.id.text();
}

}  // namespace

SidebarGroupMembers sidebarGroupMembers(const GroupRecord& group,
                                        const std::function<const AssetRecord*(const platform::Uuid&)>& file) {
    SidebarGroupMembers members;
    std::unordered_map<platform::Uuid, const AssetRecord*> shotRepresentative;
    std::unordered_map<platform::Uuid, int> representativeRank;  // 0 RAW, 1 JPEG, 2 other
    for (const auto& id : group.assetIDs) {
        const AssetRecord* asset = file(id);
        if (!asset) continue;
        const std::string ext = lowered(asset->ext);
        const int rank = ext == "arw" ? 0 : (ext == "jpg" || ext == "jpeg") ? 1 : 2;
        // The first listed file of a shot fixes the shot's place in the order. A later file
        // replaces it only with a strictly lower rank: a JPEG (1) followed by an ARW (0) yields
        // the ARW, and a second ARW changes nothing.
        const auto [it, inserted] = shotRepresentative.emplace(asset->shotID, asset);
        if (inserted) {
            members.shots.push_back(asset->shotID);
            representativeRank[asset->shotID] = rank;
        } else if (rank < representativeRank[asset->shotID]) {
            it->second = asset;
            representativeRank[asset->shotID] = rank;
        }
    }
    for (const auto& shot : members.shots) {
        // Ranks are settled per shot by now, so dates are compared only between the chosen files,
        // one for each shot.
        const AssetRecord* candidate = shotRepresentative[shot];
        if (!members.representative || earlier(*candidate, *members.representative)) members.representative = candidate;
    }
    return members;
}

SidebarCatalog::SidebarCatalog(const std::optional<ProjectRecord>& project, const std::vector<GroupRecord>& groups) {
    if (!project) return;
    std::unordered_map<platform::Uuid, const AssetRecord*> byID;
    std::unordered_map<platform::Uuid, ReviewState> shotStates;
    byID.reserve(project->assets.size());
    for (const AssetRecord& asset : project->assets) {
        // emplace keeps the first file when an ID occurs twice. The pointers refer into the
        // project's own list, which must not change while they are in use.
        byID.emplace(asset.id, &asset);
        const auto [it, inserted] = shotStates.emplace(asset.shotID, asset.review);
        // Folding pair by pair gives the same result in any file order: hold, reject, keep goes
        // from hold to reject to keep.
        if (!inserted) it->second = combined(it->second, asset.review);
    }
    const auto file = [&byID](const platform::Uuid& id) -> const AssetRecord* {
        const auto found = byID.find(id);
        return found == byID.end() ? nullptr : found->second;
    };
    for (const GroupRecord& group : groups) {
        const SidebarGroupMembers members = sidebarGroupMembers(group, file);
        SidebarGroupRow row;
        row.total = static_cast<std::int64_t>(members.shots.size());
        for (const auto& shot : members.shots) {
            const auto state = shotStates.find(shot);
            const ReviewState review = state == shotStates.end() ? ReviewState::unreviewed : state->second;
            if (review == ReviewState::keep) {
                ++row.kept;
            } else if (review == ReviewState::reject) {
                ++row.rejected;
            } else {
                // Hold and unreviewed both land here, so kept, rejected and pending add up to the
                // total.
                ++row.pending;
            }
        }
        // Copied into the row, so the catalog stays valid after the project record is gone.
        if (members.representative) row.representative = *members.representative;
        rows[group.id] = std::move(row);
    }
}

}  // namespace selvarin
