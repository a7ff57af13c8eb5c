/*
 * Supplies the words a decision is displayed with and computes which untouched shown photos a
 * commit rejects along with the staged ones. The computation first gathers the shown photos and
 * staged shots, then rules out shots with any decided file, and returns what remains. It keeps no
 * state, so the result holds only for the arguments passed.
 */
#include "store/decisions/ExplicitDecisionDraft.h"

#include "model/DecisionLook.h"

#include <unordered_map>
#include <unordered_set>

namespace selvarin {

const char* reviewWord(ReviewState state) { return reviewStateWord(state); }

// The staged decision hides the saved one: a saved keep staged as reject reads 不採用・未確定.
std::string ReviewPresentation::label() const {
    if (pending) return std::string(reviewWord(*pending)) + "・未確定";
    return reviewWord(saved);
}

std::set<platform::Uuid> explicitCompletionRejects(const ProjectRecord& project, const GroupRecord& group,
                                                   const std::vector<platform::Uuid>& shown,
                                                   const ExplicitDecisionDraft& draft) {
    const std::unordered_set<platform::Uuid> onPage(shown.begin(), shown.end());
    const std::unordered_set<platform::Uuid> inGroup(group.assetIDs.begin(), group.assetIDs.end());

    // One pass: the shown photos in project order, the shots with a staged
    // file, and whether a shown photo anchors a keep.
    std::vector<const AssetRecord*> shownPhotos;
    std::unordered_set<platform::Uuid> stagedShots;
    bool keepAnchor = false;
    for (const auto& asset : project.assets) {
        const bool keep = draft.keeps.count(asset.id) > 0;
        const bool reject = draft.rejects.count(asset.id) > 0;
        // This comes before the page filter on purpose: a staged file off the page still shields
        // its whole shot from completion.
        if (keep || reject) stagedShots.insert(asset.shotID);
        if (!onPage.count(asset.id) || !inGroup.count(asset.id)) continue;
        shownPhotos.push_back(&asset);
        if (keep || (asset.review == ReviewState::keep && !reject)) keepAnchor = true;
    }
    if (!keepAnchor) return {};

    // Whether every file of each shown shot is untouched, judged over the whole project.
    std::unordered_map<platform::Uuid, bool> untouchedShot;
    // Two shown files of one shot share a single entry, as emplace leaves an existing key alone.
    for (const AssetRecord* photo : shownPhotos)
        if (!stagedShots.count(photo->shotID)) untouchedShot.emplace(photo->shotID, true);
    if (untouchedShot.empty()) return {};
    for (const auto& asset : project.assets) {
        const auto it = untouchedShot.find(asset.shotID);
        if (it == untouchedShot.end() || !it->second) continue;
        // One touched file anywhere settles the whole shot. If shown photo A is unreviewed but
        // file B of its shot, on no shown page, is a saved reject, A is left out of the result.
        const bool untouched = asset.review == ReviewState::unreviewed &&
                               asset.decisionOrigin == DecisionOrigin::fresh && asset.singletonSuppressed != true;
        if (!untouched) it->second = false;
    }

    std::set<platform::Uuid> result;
    for (const AssetRecord* photo : shownPhotos) {
        const auto it = untouchedShot.find(photo->shotID);
        if (it != untouchedShot.end() && it->second) result.insert(photo->id);
    }
    return result;
}

}  // namespace selvarin
