// The overview board's snapshot and the lightbox's stepping.
#include "store/board/OverviewBoardSnapshot.h"

#include "store/board/OverviewBoardCatalog.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {

// Depends on `input` alone, which lets it run on a work queue while the board goes on changing.
OverviewBoardSnapshot OverviewBoardSnapshot::make(const OverviewBoardSnapshotInput& input) {
    OverviewBoardSnapshot snapshot;
    if (!input.project) return snapshot;
    const ProjectRecord& project = *input.project;
    snapshot.projectID = project.projectID;

    // The intake board returns before the browse value and the AI filter are read, so neither can
    // hide a photo there.
    if (input.intake) {
        auto entries = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, input.order);
        snapshot.rows.reserve(entries.size());
        for (auto& entry : entries) snapshot.rows.push_back(OverviewBoardRow{std::move(entry), std::nullopt, {}});
        return snapshot;
    }

    const OverviewBoardFilter scope =
        fromRawValue<OverviewBoardFilter>(input.browse.category).value_or(OverviewBoardFilter::all);
    auto entries = OverviewBoardCatalog::entries(project, scope, input.order);

    // The photo filter needs the full asset records, which the entries do not carry, so it is run
    // over the records first and looked up by ID below.
    std::unordered_set<platform::Uuid> allowed;
    allowed.reserve(project.assets.size());
    const PhotoBrowseFilter& filter = input.browse.metadata;
    for (const AssetRecord& asset : project.assets)
        if (filter.matches(asset)) allowed.insert(asset.id);

    // Takes a raw pointer that may be null; `input` holds the session for the length of the call.
    const VisualCullIndex index(input.session.get());

    std::unordered_map<platform::Uuid, std::vector<OverviewInspectionEntry>> inspections;
    for (const OverviewInspectionEntry& entry : input.inspections) inspections[entry.shotID].push_back(entry);
    // Inspections with equal times keep the order they had in the input.
    for (auto& [shot, list] : inspections)
        std::stable_sort(list.begin(), list.end(), [](const OverviewInspectionEntry& a, const OverviewInspectionEntry& b) {
            return a.acknowledgedAt > b.acknowledgedAt;
        });

    snapshot.rows.reserve(entries.size());
    for (auto& entry : entries) {
        if (!allowed.contains(entry.assetID)) continue;
        if (!index.matches(entry.shotID, input.aiFilter)) continue;
        OverviewBoardRow row;
        // Verdict and inspections are looked up by shot, so the files of one shot get the same
        // ones. Both lookups read `entry` and therefore come before it is moved into the row.
        if (const OverviewCullChoice* choice = index.choice(entry.shotID)) row.choice = *choice;
        if (const auto found = inspections.find(entry.shotID); found != inspections.end()) row.inspections = found->second;
        row.entry = std::move(entry);
        snapshot.rows.push_back(std::move(row));
    }
    return snapshot;
}

std::optional<platform::Uuid> OverviewLightboxSelection::neighbor(std::int64_t step,
                                                                  const std::vector<OverviewBoardRow>& rows) const {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const OverviewBoardRow& row) { return row.entry.assetID == assetID; });
    if (found == rows.end()) return std::nullopt;
    // Signed arithmetic lets a step before the first row show up as -1 instead of wrapping to a
    // huge index. With five rows, +1 from position 4 gives 5, which is also refused.
    const std::int64_t position = static_cast<std::int64_t>(found - rows.begin()) + step;
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size())) return std::nullopt;
    return rows[static_cast<std::size_t>(position)].entry.assetID;
}

}  // namespace selvarin
