/*
 * Tests a saved session in several passes, and the first broken rule ends the check with no
 * session. The passes go from page IDs and completion to the shots on the pages, then to the
 * project's groups, and last to the current page and selected shot. Lookup tables built once from
 * the project's assets serve the passes on shots and groups.
 */
#include "store/inspection/InspectionResume.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {

std::optional<InspectionSession> InspectionResume::validated(const std::optional<InspectionSession>& session,
                                                             const ProjectRecord& project) {
    if (!session) return std::nullopt;
    const auto& batches = session->batches;
    if (batches.size() > kMaxBatches) return std::nullopt;

    // Distinct IDs matter to the last pass, which takes the first page matching currentBatchID as
    // the current one.
    std::unordered_set<platform::Uuid> batchIDs;
    for (const auto& batch : batches)
        if (!batchIDs.insert(batch.id).second) return std::nullopt;

    // all_of holds for an empty list, so a completed session without pages passes here and is
    // settled by the last branch.
    if (session->completed &&
        !std::all_of(batches.begin(), batches.end(), [](const InspectionBatch& b) { return b.completed; }))
        return std::nullopt;

    std::unordered_map<platform::Uuid, platform::Uuid> shotOfAsset;
    std::unordered_set<platform::Uuid> projectShots;
    shotOfAsset.reserve(project.assets.size());
    for (const auto& asset : project.assets) {
        // If an asset ID occurs twice, try_emplace keeps the first shot for it.
        shotOfAsset.try_emplace(asset.id, asset.shotID);
        projectShots.insert(asset.shotID);
    }
    std::size_t entries = 0;
    std::unordered_set<platform::Uuid> seen;
    for (const auto& batch : batches) {
        // Added up before the page's shots are inserted, so `seen` stays within the limit: after
        // 60000 entries, a page of 50000 makes 110000 and is refused at once.
        entries += batch.shotIDs.size();
        if (entries > kMaxShotEntries) return std::nullopt;
        // `seen` spans the whole session, so a shot repeated on another page fails just as one
        // repeated within its page.
        for (const auto& shot : batch.shotIDs)
            if (!seen.insert(shot).second || !projectShots.count(shot)) return std::nullopt;
    }

    for (const auto& batch : batches) {
        // With the size tested first, the searches for draft rejects run over at most eight shots.
        if (batch.shotIDs.empty() || batch.shotIDs.size() > kMaxBatchShots) return std::nullopt;
        for (const auto& reject : batch.draftReject)
            if (std::find(batch.shotIDs.begin(), batch.shotIDs.end(), reject) == batch.shotIDs.end())
                return std::nullopt;
    }

    std::unordered_set<platform::Uuid> singleShots;
    for (const auto& group : project.groups) {
        // A group is single by its distinct shots, not its files: two files of one shot leave one
        // entry. Members that are not among the project's assets are passed over.
        std::unordered_set<platform::Uuid> shots;
        for (const auto& id : group.assetIDs)
            if (const auto found = shotOfAsset.find(id); found != shotOfAsset.end()) shots.insert(found->second);
        if (shots.size() == 1) singleShots.insert(*shots.begin());
    }
    for (const auto& batch : batches) {
        // A confirmed page stays valid even when one of its shots has since joined a comparison
        // group.
        if (batch.completed) continue;
        for (const auto& shot : batch.shotIDs)
            if (!singleShots.count(shot)) return std::nullopt;
    }

    if (!batches.empty()) {
        const auto current = std::find_if(batches.begin(), batches.end(), [&](const InspectionBatch& b) {
            // Without a currentBatchID no page matches, so a session with pages but no current one
            // is refused below.
            return session->currentBatchID && b.id == *session->currentBatchID;
        });
        if (current == batches.end()) return std::nullopt;
        if (session->selectedShotID) {
            if (std::find(current->shotIDs.begin(), current->shotIDs.end(), *session->selectedShotID) ==
                current->shotIDs.end())
                return std::nullopt;
        } else if (!session->completed) {
            return std::nullopt;
        }
    } else if (!session->completed || session->currentBatchID || session->selectedShotID) {
        return std::nullopt;
    }
    return session;
}

}  // namespace selvarin
