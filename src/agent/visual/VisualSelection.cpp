#include "agent/visual/VisualSelection.h"

#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace selvarin::VisualSelection {
namespace {

using platform::Json;
using platform::Uuid;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return out;
}

}  // namespace

Json encodeShots(const std::vector<Shot>& list) {
    Json out = Json::array();
    for (const Shot& shot : list) out.push_back(shot.toJson());
    return out;
}

std::vector<Shot> shots(const ProjectRecord& project) {
    const std::vector<AssetRecord>& assets = project.assets;

    std::unordered_map<Uuid, std::vector<const AssetRecord*>> members;
    for (const AssetRecord& asset : assets) members[asset.shotID].push_back(&asset);

    std::unordered_map<Uuid, std::int64_t> groupNumbers;
    for (std::size_t i = 0; i < project.groups.size(); ++i) {
        groupNumbers.emplace(project.groups[i].id, static_cast<std::int64_t>(i + 1));
    }

    std::unordered_map<Uuid, const AssetRecord*> byID;
    for (const AssetRecord& asset : assets) byID.emplace(asset.id, &asset);

    std::vector<Shot> out;
    std::unordered_set<Uuid> emitted;
    const auto visit = [&](const AssetRecord& first) {
        if (!emitted.insert(first.shotID).second) return;
        const std::vector<const AssetRecord*>& shotMembers = members[first.shotID];
        Shot shot;
        shot.index = static_cast<std::int64_t>(out.size() + 1);
        const auto number = groupNumbers.find(first.groupID);
        shot.groupNumber = number == groupNumbers.end() ? 0 : number->second;
        shot.groupID = first.groupID;
        shot.shotID = first.shotID;
        const AssetRecord* jpeg = nullptr;
        const AssetRecord* arw = nullptr;
        const AssetRecord* decided = nullptr;
        for (const AssetRecord* member : shotMembers) {
            shot.assetIDs.push_back(member->id);
            const std::string ext = lowered(member->ext);
            if (!jpeg && (ext == "jpg" || ext == "jpeg")) jpeg = member;
            if (!arw && ext == "arw") arw = member;
            if (!decided && member->review != ReviewState::unreviewed) decided = member;
            if (member->review != ReviewState::unreviewed || member->decisionOrigin == DecisionOrigin::manual) {
                shot.protectedDecision = true;
            }
        }
        shot.representativeID = jpeg ? jpeg->id : arw ? arw->id : first.id;
        shot.review = decided ? decided->review : ReviewState::unreviewed;
        out.push_back(std::move(shot));
    };

    for (const GroupRecord& group : project.groups) {
        for (const Uuid& id : group.assetIDs) {
            const auto found = byID.find(id);
            if (found != byID.end()) visit(*found->second);
        }
    }
    for (const AssetRecord& asset : assets) visit(asset);
    return out;
}

std::vector<Shot> page(const ProjectRecord& project, std::int64_t offset, std::int64_t limit) {
    if (offset < 0 || limit < 1 || limit > kMaximumPageShots) throw SelvarinAgentFailure::invalid();
    std::vector<Shot> all = shots(project);
    const auto count = static_cast<std::int64_t>(all.size());
    if (offset >= count) throw SelvarinAgentFailure::invalid();
    const std::int64_t end = std::min(offset + limit, count);
    return std::vector<Shot>(std::make_move_iterator(all.begin() + offset), std::make_move_iterator(all.begin() + end));
}

}  // namespace selvarin::VisualSelection
