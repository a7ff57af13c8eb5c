/*
 * Spares repeated checks of an unchanged plan by keeping the last plan, project and folder that
 * passed. validate() fills this memory, and accept() carries it forward to a plan that has only
 * gained pages or verdicts. Photo files are outside it: their stamps are read again on each
 * validation. accept() therefore needs a validate() that passed the structural rules before it.
 */
#include "agent/grouping/GroupingValidationCache.h"

#include "faces/FaceReviewFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathText.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

using platform::Uuid;

void GroupingValidationCache::validate(const GroupingRepairPlan& plan, const ProjectRecord& project,
                                       const std::filesystem::path& root,
                                       const std::optional<std::set<Uuid>>& sourceAssetIDs) {
    // 1. The folder is the project's.
    const std::filesystem::path projectRoot(project.projectRootPath);
    // Relative paths are refused first, since their meaning depends on the working directory.
    if (!root.is_absolute() || !projectRoot.is_absolute() ||
        pathtext::standardized(root) != pathtext::standardized(projectRoot)) {
        throw SelvarinAgentFailure::stale();
    }
    // 2-4. The structural rules, unless this very check passed before.
    const bool cached = plan_ && project_ && root_ && *root_ == root && *project_ == project && *plan_ == plan;
    if (!cached) {
        std::unordered_set<Uuid> ids;
        for (const AssetRecord& asset : project.assets) {
            // `assets_` maps an id to a single position, so a repeated id would hide one of the
            // photos.
            if (!ids.insert(asset.id).second) throw SelvarinAgentFailure::invalid();
        }
        ++structuralValidations_;
        // The empty set keeps the plan from reading photo files here; that happens below. If this
        // throws, the lines after it are not reached and the earlier memory stays.
        plan.validate(project, root, std::set<Uuid>());
        project_ = project;
        plan_ = plan;
        root_ = root;
        assets_.clear();
        // The positions index the cached project's assets and must be rebuilt whenever `project_`
        // is replaced.
        for (std::size_t i = 0; i < project_->assets.size(); ++i) assets_.emplace(project_->assets[i].id, i);
    }
    // 5. The photo files, every time.
    const auto check = [&](const AssetRecord& asset) {
        ++sourceReads_;
        const FaceSourceStamp now = FaceSourceStamp::read(asset, root);
        const auto recorded = plan.sources.find(asset.id);
        if (recorded == plan.sources.end() || recorded->second != now) throw FaceReviewFailure::sourceChanged();
    };
    // None given means all photos, an empty set means none, and an id the project does not have is
    // refused.
    if (!sourceAssetIDs) {
        for (const AssetRecord& asset : project_->assets) check(asset);
        return;
    }
    for (const Uuid& id : *sourceAssetIDs) {
        const auto found = assets_.find(id);
        if (found == assets_.end()) throw SelvarinAgentFailure::invalid();
        check(project_->assets[found->second]);
    }
}

void GroupingValidationCache::accept(const GroupingRepairPlan& plan, const ProjectRecord& project) {
    const auto conflict = [] { return SelvarinAgentFailure::conflict(); };
    // 1-3.
    if (!plan_ || !project_ || *project_ != project) throw conflict();
    if (plan.id != plan_->id) throw conflict();
    // Must come before the comparison below, which reads as many entries of `plan` as the cached
    // plan has.
    if (plan.overview.size() < plan_->overview.size() || plan.decisions.size() < plan_->decisions.size()) {
        throw conflict();
    }
    if (!std::equal(plan_->overview.begin(), plan_->overview.end(), plan.overview.begin()) ||
        !std::equal(plan_->decisions.begin(), plan_->decisions.end(), plan.decisions.begin())) {
        throw conflict();
    }
    // 4, 5. What was added, replayed on the cached plan, gives exactly `plan`.
    GroupingRepairPlan replay = *plan_;
    // With 2 pages and no verdicts cached and 3 pages and 4 verdicts in `plan`, this replays the
    // third page and then stages all four. The page must come first, as stage() needs a complete
    // overview.
    for (std::size_t i = plan_->overview.size(); i < plan.overview.size(); ++i) replay.recordOverview(plan.overview[i]);
    replay.stage({plan.decisions.begin() + static_cast<std::ptrdiff_t>(plan_->decisions.size()), plan.decisions.end()});
    // Comparing whole plans also catches a change outside the two lists.
    if (replay != plan) throw conflict();
    // 6.
    plan_ = plan;
}

}  // namespace selvarin
