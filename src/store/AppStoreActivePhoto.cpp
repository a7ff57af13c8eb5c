/*
 * Answers questions about the photos of the open project: which one is active, which stand for a
 * group, which file shares a shot, and where a photo's anchor lies. setActiveAsset alone changes
 * state, and saves the view's resume point after doing so. The others are lookups that fall back
 * to an empty or default answer when the project, record or photo they need is absent. An anchor
 * is looked up through the active position set first.
 */
#include "store/AppStore.h"

#include "model/TextCase.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace selvarin {

namespace {


bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void AppStore::setActiveAsset(const platform::Uuid& assetID) {
    // Keeps the active photo among the selected ones, and avoids saving the resume point again
    // when nothing changes.
    if (!contains(view_.selectedAssetIDs, assetID) || view_.viewActiveAssetID == assetID) return;
    setViewActiveAssetID(assetID);
    persistLocalViewResume();
}

// An open singleton review wins over the stored presentation: wholeFrames counts only outside it.
bool AppStore::showsWholePhotos() const {
    const FocusWorkflowRecord current = workflow();
    return !current.singletonReview && current.comparisonPresentation == ComparisonPresentation::wholeFrames;
}

std::string AppStore::undoHint() const {
    static const std::vector<FastUndoEntry> none;
    if (!open_.v12Record) return undo_text::hint(none, none);
    return undo_text::hint(open_.v12Record->undoHistory, open_.v12Record->redoHistory);
}

// Returns one photo per shot: its first raw file, else its first JPEG, else its first member in
// group order. A group of a raw and a JPEG of shot 1 and a JPEG of shot 2 gives two IDs, the raw
// and the second JPEG.
std::vector<platform::Uuid> AppStore::representativeAssetIDs(const GroupRecord& group) const {
    if (!project_) return {};
    const WorkflowQueue::AssetIndex index(*project_);
    std::vector<platform::Uuid> shotOrder;
    std::unordered_map<platform::Uuid, std::vector<const AssetRecord*>> shots;
    for (const auto& id : group.assetIDs) {
        const auto found = index.recordsByID.find(id);
        // IDs the project has no record for are skipped, so the result can be empty for a group
        // that is not.
        if (found == index.recordsByID.end()) continue;
        auto& members = shots[found->second->shotID];
        // An empty list means the shot is met for the first time, so each shot enters shotOrder
        // once.
        if (members.empty()) shotOrder.push_back(found->second->shotID);
        members.push_back(found->second);
    }
    std::vector<const AssetRecord*> chosen;
    chosen.reserve(shotOrder.size());
    for (const auto& shot : shotOrder) {
        const auto& members = shots.at(shot);
        auto pick = std::find_if(members.begin(), members.end(), [](const AssetRecord* a) { return isRawFile(*a); });
        if (pick == members.end())
            pick = std::find_if(members.begin(), members.end(), [](const AssetRecord* a) { return isJpegFile(*a); });
        chosen.push_back(pick == members.end() ? members.front() : *pick);
    }
    // Undated photos last; equal dates and names ordered by ID, so the order
    // is the same on every run.
    const auto date = [](const AssetRecord* a) {
        return a->captureTime.parsed ? a->captureTime.parsed->secondsSinceReferenceDate()
                                     : std::numeric_limits<double>::infinity();
    };
    std::sort(chosen.begin(), chosen.end(), [&](const AssetRecord* a, const AssetRecord* b) {
        // Two undated photos are equal here, since infinity equals itself, and go on to the name
        // and then the ID.
        if (date(a) != date(b)) return date(a) < date(b);
        if (a->originalName != b->originalName) return a->originalName < b->originalName;
        return a->id < b->id;
    });
    std::vector<platform::Uuid> out;
    out.reserve(chosen.size());
    for (const AssetRecord* asset : chosen) out.push_back(asset->id);
    return out;
}

// Works in both directions despite its name: a JPEG gives the name of its shot's raw file, and a
// raw file that of the JPEG. The first match in project order wins; a photo of neither kind has no
// partner.
std::optional<std::string> AppStore::pairedJPEGName(const platform::Uuid& assetID) const {
    if (!project_) return std::nullopt;
    const auto& assets = project_->assets;
    const auto asset = std::find_if(assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.id == assetID; });
    if (asset == assets.end()) return std::nullopt;
    const auto partner = [&](bool (*kind)(const AssetRecord&)) -> std::optional<std::string> {
        for (const auto& other : assets)
            if (other.shotID == asset->shotID && kind(other)) return other.originalName;
        return std::nullopt;
    };
    if (isJpegFile(*asset)) return partner(isRawFile);
    if (isRawFile(*asset)) return partner(isJpegFile);
    return std::nullopt;
}

// The pointer refers into open_.extensionRecord, so it must not be kept across a change of that
// record. An active ID that no longer matches a set falls back to the first set.
const ComparisonPositionSet* AppStore::activePositionSet() const {
    if (!open_.extensionRecord) return nullptr;
    const auto& sets = open_.extensionRecord->positionSets;
    if (view_.viewActivePositionSetID) {
        const auto found = std::find_if(sets.begin(), sets.end(), [&](const ComparisonPositionSet& set) {
            return set.id == *view_.viewActivePositionSetID;
        });
        if (found != sets.end()) return &*found;
    }
    return sets.empty() ? nullptr : &sets.front();
}

std::optional<NormalizedPoint> AppStore::anchor(const platform::Uuid& assetID) const {
    if (!project_) return std::nullopt;
    const auto& assets = project_->assets;
    const auto asset = std::find_if(assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.id == assetID; });
    if (asset == assets.end()) return std::nullopt;
    const ComparisonPositionSet* set = activePositionSet();
    // The photo's own anchor is used only when there is no position set; otherwise the set's
    // answer is returned as it is.
    if (!set) return asset->anchor;
    return set->anchor(asset->shotID, asset->id);
}

}  // namespace selvarin
