#include "workspace/comparison/StatusBarModel.h"

#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/links/StoreLinks.h"

#include <unordered_set>

namespace selvarin {

ShotCounts shotCounts(const ProjectRecord& project) {
    std::unordered_set<platform::Uuid> all;
    std::unordered_set<platform::Uuid> kept;
    for (const AssetRecord& asset : project.assets) {
        all.insert(asset.shotID);
        if (asset.review == ReviewState::keep) kept.insert(asset.shotID);
    }
    return ShotCounts{static_cast<std::int64_t>(kept.size()), static_cast<std::int64_t>(all.size())};
}

StatusBarContent StatusBarModel::content() const {
    StatusBarContent content;
    const auto& project = core_.project();
    content.showsPreparation = project.has_value() && !core_.isBundledSample();
    content.saveLine = core_.saveStatus();
    if (project) {
        // The store's review catalog, brought forward by each decision, counts
        // the shots (a shot with a kept file among its kept); without it, a pass
        // over the files, once per change of the project.
        const platform::Uuid generation = core_.open().overviewProjectGeneration;
        if (!counted_ || counted_->first != generation) {
            const ProjectReviewCatalog* catalog = core_.reviewCatalog();
            counted_.emplace(generation, catalog ? ShotCounts{catalog->allShots.kept, catalog->allShots.total}
                                                 : shotCounts(*project));
        }
        const ShotCounts& counts = counted_->second;
        content.counts = "採用 " + std::to_string(counts.kept) + " / 全 " + std::to_string(counts.all) + " ショット";
    }
    if (const StoreFaceHooks& faces = core_.links().faceReview(); faces.isFaceReviewBusy())
        content.faceAnalysis = faces.faceReviewStatus();
    content.activity = core_.save().activity;
    content.undoHint = decisions_.undoHint();
    return content;
}

bool StatusBarModel::loupeLocked() const { return core_.displaySettings().loupeLocked; }

}  // namespace selvarin
