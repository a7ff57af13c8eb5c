#include "store/inspection/InspectionSidebarCatalog.h"

#include "platform/UnicodeText.h"
#include "store/core/ProjectReviewCatalog.h"

#include <algorithm>

namespace selvarin {

InspectionSidebarCatalog::InspectionSidebarCatalog(const ProjectRecord* project,
                                                   const std::optional<InspectionSession>& session,
                                                   const ProjectReviewCatalog* review, Names names) {
    if (!session) return;
    static const std::unordered_map<platform::Uuid, ReviewState> noStates;
    const std::unordered_map<platform::Uuid, ReviewState>& states = review ? review->effectiveStates : noStates;
    currentID = session->currentBatchID;
    sessionCompleted = session->completed;
    // The review catalog has an effective state for every shot with a file
    // (one hash lookup a shot); the project's files are walked only for their
    // names, or without it.
    namesListed = names == Names::listed;
    const bool walkFiles = namesListed || !review;
    std::unordered_map<platform::Uuid, std::vector<const AssetRecord*>> byShot;
    if (project && walkFiles)
        for (const auto& asset : project->assets) byShot[asset.shotID].push_back(&asset);

    rows.reserve(session->batches.size());
    for (std::size_t i = 0; i < session->batches.size(); ++i) {
        const InspectionBatch& batch = session->batches[i];
        Row row;
        row.id = batch.id;
        row.number = static_cast<std::int64_t>(i) + 1;
        row.shotIDs.reserve(batch.shotIDs.size());
        for (const auto& shot : batch.shotIDs)  // a page holds a handful of shots: a look back beats a set
            if (std::find(row.shotIDs.begin(), row.shotIDs.end(), shot) == row.shotIDs.end())
                row.shotIDs.push_back(shot);
        for (const auto& shot : row.shotIDs) {
            const auto state = states.find(shot);
            const auto files = walkFiles ? byShot.find(shot) : byShot.end();
            if (walkFiles ? files == byShot.end() : state == states.end()) {
                ++row.unavailable;
                continue;
            }
            if (namesListed)
                for (const AssetRecord* file : files->second) row.names.push_back(file->originalName);
            switch (state == states.end() ? ReviewState::unreviewed : state->second) {
                case ReviewState::keep: ++row.kept; break;
                case ReviewState::reject: ++row.rejected; break;
                case ReviewState::hold: ++row.held; break;
                case ReviewState::unreviewed: ++row.unreviewed; break;
            }
        }
        if (!row.shotIDs.empty() && review)
            if (const auto file = review->representatives.find(row.shotIDs.front());
                file != review->representatives.end())
                row.representative = Representative{file->second.originalName, file->second.currentRelativePath};
        row.confirmed = batch.completed && !row.shotIDs.empty() && row.unavailable == 0 && row.held == 0 &&
                        row.unreviewed == 0;
        rows.push_back(std::move(row));
    }
}

std::string InspectionSidebarCatalog::Row::decisions() const {
    std::string text = "採用 " + std::to_string(kept) + " · 不採用 " + std::to_string(rejected) + " · 未確認 " +
                       std::to_string(unreviewed);
    if (held > 0) text += " · 保留 " + std::to_string(held);
    if (unavailable > 0) text += " · 所在不明 " + std::to_string(unavailable);
    return text;
}

std::string InspectionSidebarCatalog::Row::state() const {
    if (confirmed) return "確認済み";
    if (unreviewed + held + unavailable == 0) return "判定済み・Enterで確認";
    std::string text = "未確認 " + std::to_string(unreviewed) + "枚";
    if (held >= 1) text += "・保留 " + std::to_string(held) + "枚";
    if (unavailable >= 1) text += "・所在不明 " + std::to_string(unavailable) + "枚";
    return text;
}

const InspectionSidebarCatalog::Row* InspectionSidebarCatalog::current() const {
    if (!currentID) return nullptr;
    for (const auto& row : rows)
        if (row.id == *currentID) return &row;
    return nullptr;
}

std::int64_t InspectionSidebarCatalog::completed() const {
    return std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.confirmed; });
}

std::int64_t InspectionSidebarCatalog::remainingShots() const {
    std::int64_t total = 0;
    for (const auto& row : rows)
        if (!row.confirmed) total += static_cast<std::int64_t>(row.shotIDs.size());
    return total;
}

std::vector<const InspectionSidebarCatalog::Row*> InspectionSidebarCatalog::visible(const std::string& search,
                                                                                   bool onlyPending) const {
    std::vector<const Row*> out;
    for (const auto& row : rows) {
        if (currentID && row.id == *currentID) {
            out.push_back(&row);
            continue;
        }
        if (onlyPending && row.confirmed) continue;
        if (search.empty()) {
            out.push_back(&row);
            continue;
        }
        const bool matches = platform::containsInsensitive("バッチ " + std::to_string(row.number), search) ||
                             std::any_of(row.names.begin(), row.names.end(), [&](const std::string& name) {
                                 return platform::containsInsensitive(name, search);
                             });
        if (matches) out.push_back(&row);
    }
    return out;
}

}  // namespace selvarin
