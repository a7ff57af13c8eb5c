/*
 * Answers which photos stand for a group, which shown photo is active and how the files of a shot
 * belong together. The answers are worked out on each call from the core's view, project and
 * catalog, and nothing is cached in the slice. Only setActiveAsset changes anything; the position
 * set and anchor queries pass on to the comparison anchor functions.
 */
#include "store/navigation/ReviewNavigation.h"

#include "model/TextCase.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/display/ComparisonAnchors.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace selvarin {

namespace {


bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Ignores a photo that is not on the current page, and one that is already active, so the view
// position is saved only after a real change.
void ReviewNavigation::setActiveAsset(const platform::Uuid& assetID) {
    if (!contains(core_.view().selectedAssetIDs, assetID) || core_.view().viewActiveAssetID == assetID) return;
    core_.setViewActiveAssetID(assetID);
    core_.persistLocalViewResume();
}

// The single-shot check overrides the stored presentation: while it is in force the answer is
// false, even with wholeFrames set.
bool ReviewNavigation::showsWholePhotos() const {
    const FocusWorkflowRecord& current = core_.workflowInForce();
    return !current.singletonReview && current.comparisonPresentation == ComparisonPresentation::wholeFrames;
}

// Gathers the group's files by shot, picks one file for each and sorts the picks. A group of one
// RAW+JPEG pair and one lone JPEG gives two IDs: the RAW and the lone JPEG.
std::vector<platform::Uuid> ReviewNavigation::representativeAssetIDs(const GroupRecord& group) const {
    if (!core_.project()) return {};
    // The catalog's index of the files, kept with the project and brought
    // forward by each decision, finds the members: nothing here walks the project.
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    const auto& assets = core_.project()->assets;
    // The map has no dependable order, so shotOrder notes each shot when its first file turns up.
    std::vector<platform::Uuid> shotOrder;
    std::unordered_map<platform::Uuid, std::vector<const AssetRecord*>> shots;
    for (const auto& id : group.assetIDs) {
        const AssetRecord* found = catalog->asset(id, assets);
        // IDs the catalog cannot find are skipped before their shot gets an entry. Each shot
        // listed therefore has at least one member, which members.front() below relies on.
        if (!found) continue;
        auto& members = shots[found->shotID];
        if (members.empty()) shotOrder.push_back(found->shotID);
        members.push_back(found);
    }
    std::vector<const AssetRecord*> chosen;
    chosen.reserve(shotOrder.size());
    for (const auto& shot : shotOrder) {
        const auto& members = shots.at(shot);
        // The first RAW in group order wins, then the first JPEG, then whatever file came first.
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
        // Two undated photos are both at infinity and so compare equal here, which leaves their
        // order to the name and then the ID.
        if (date(a) != date(b)) return date(a) < date(b);
        if (a->originalName != b->originalName) return a->originalName < b->originalName;
        return a->id < b->id;
    });
    std::vector<platform::Uuid> out;
    out.reserve(chosen.size());
    for (const AssetRecord* asset : chosen) out.push_back(asset->id);
    return out;
}

// Works in both directions despite its name: a RAW gives its JPEG's name, and a JPEG gives the
// RAW's.
std::optional<std::string> ReviewNavigation::pairedJPEGName(const platform::Uuid& assetID) const {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return std::nullopt;
    const auto& assets = core_.project()->assets;
    const AssetRecord* asset = catalog->asset(assetID, assets);
    if (!asset) return std::nullopt;
    // The catalog's twin is the shot's first JPEG beside a RAW; the shot's
    // standing file is its first RAW whenever it holds one.
    if (isRawFile(*asset)) {
        const AssetRecord* jpeg = catalog->jpegTwin(*asset, assets);
        return jpeg ? std::optional<std::string>(jpeg->originalName) : std::nullopt;
    }
    // A shot without a twin entry has no RAW beside its JPEG, so a lone JPEG ends here with no
    // name.
    if (!isJpegFile(*asset) || !catalog->jpegTwins.contains(asset->shotID)) return std::nullopt;
    const auto standing = catalog->representatives.find(asset->shotID);
    if (standing == catalog->representatives.end()) return std::nullopt;
    const AssetRecord* raw = catalog->asset(standing->second.id, assets);
    return raw ? std::optional<std::string>(raw->originalName) : std::nullopt;
}

// The qualified name is needed: inside the class, a plain activePositionSet would find this member
// and not the free function that takes the core.
const ComparisonPositionSet* ReviewNavigation::activePositionSet() const { return selvarin::activePositionSet(core_); }

std::optional<NormalizedPoint> ReviewNavigation::anchor(const platform::Uuid& assetID) const {
    return comparisonAnchor(core_, assetID);
}

}  // namespace selvarin
