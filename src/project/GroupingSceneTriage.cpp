/*
 * Finds the scene changes of one page in a single pass, and defines the anchor's JSON fields. A
 * map holds, for each group met, the shot that opened its current scene: it is seeded from the
 * caller's anchor, updated at each boundary, and supplies the anchor returned for the next page.
 */
#include "project/GroupingSceneTriage.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto anchorFields = [](auto&& visit, auto&... records) {
    visit("groupID", records.groupID...);
    visit("shotID", records.shotID...);
    visit("shotIndex", records.shotIndex...);
    visit("signature", records.signature...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(GroupingSceneAnchor, anchorFields)

namespace GroupingSceneTriage {

Result analyze(const std::vector<VisualSelection::Shot>& page,
               const std::unordered_map<platform::Uuid, VisualSceneSignature>& signatures,
               const std::optional<GroupingSceneAnchor>& anchor) {
    Result result;
    if (page.empty()) return result;
    std::unordered_map<platform::Uuid, GroupingSceneAnchor> anchors;
    if (anchor && anchor->groupID == page.front().groupID) anchors.emplace(anchor->groupID, *anchor);

    const auto same = [](const VisualSceneSignature& a, const VisualSceneSignature& b) {
        return sameSceneForTriage(a.distances(b));
    };
    for (std::size_t k = 0; k < page.size(); ++k) {
        const VisualSelection::Shot& c = page[k];
        const auto mine = signatures.find(c.shotID);
        if (mine == signatures.end()) continue;
        bool boundary = false;
        if (k > 0) {
            const VisualSelection::Shot& p = page[k - 1];
            // Only direct neighbours within a group are compared; after a gap, such as index 4
            // followed by 6, the shot is no boundary.
            if (p.index == c.index - 1 && p.groupID == c.groupID) {
                const auto previous = signatures.find(p.shotID);
                // The anchor test below also runs when the previous shot has no signature, and it
                // catches slow drift in which neighbours still look alike.
                if (previous != signatures.end() && !same(mine->second, previous->second)) {
                    boundary = true;
                } else if (const auto a = anchors.find(c.groupID);
                           a != anchors.end() && !same(mine->second, a->second.signature)) {
                    boundary = true;
                }
            }
        }
        const GroupingSceneAnchor own{c.groupID, c.shotID, c.index, mine->second};
        if (boundary) {
            result.boundaries.push_back(c.index);
            anchors.insert_or_assign(c.groupID, own);
        }
        // Does nothing when the group already has an anchor, so its first shot with a signature
        // opens the scene.
        anchors.try_emplace(c.groupID, own);
    }
    if (const auto last = anchors.find(page.back().groupID); last != anchors.end()) result.anchor = last->second;
    return result;
}

}  // namespace GroupingSceneTriage
}  // namespace selvarin
