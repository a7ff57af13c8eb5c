/*
 * Builds the status bar's content afresh on each call from the project store and the undo hint,
 * keeping nothing between calls.
 */
#include "workspace/comparison/StatusBarModel.h"

#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/links/StoreLinks.h"

namespace selvarin {

ShotCounts shotCounts(const ProjectReviewCatalog& catalog) { return ShotCounts{catalog.allShots.kept, catalog.allShots.total}; }

StatusBarContent StatusBarModel::content() const {
    StatusBarContent content;
    const auto& project = core_.project();
    content.showsPreparation = project.has_value() && !core_.isBundledSample();
    content.saveLine = core_.saveStatus();
    // Without a project the catalog is not asked for, and a null catalog leaves the counts unset
    // rather than showing 0 / 0.
    if (const ProjectReviewCatalog* catalog = project ? core_.reviewCatalog() : nullptr) {
        const ShotCounts counts = shotCounts(*catalog);
        content.counts = "採用 " + std::to_string(counts.kept) + " / 全 " + std::to_string(counts.all) + " ショット";
    }
    // The line is taken only while the analysis is busy, so content built after the run has none.
    if (const StoreFaceHooks& faces = core_.links().faceReview(); faces.isFaceReviewBusy())
        content.faceAnalysis = faces.faceReviewStatus();
    content.activity = core_.save().activity;
    content.undoHint = decisions_.undoHint();
    return content;
}

bool StatusBarModel::loupeLocked() const { return core_.displaySettings().loupeLocked; }

}  // namespace selvarin
