// The one cache of checked grouping repair plans of an agent link receiver:
// the last plan, project and folder that passed the plan's structural rules,
// so that later requests re-read only the photo files they touch, and a plan
// that grew by pages or verdicts is accepted by replaying only what was
// added. Created empty with the receiver and kept for its life; it changes
// only after a check that passed. Main thread only, no lock of its own.
#pragma once

#include "agent/grouping/GroupingRepairPlan.h"
#include "model/ProjectRecord.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>

namespace selvarin {

class GroupingValidationCache {
public:
    // Nothing when `plan` fits `project` under the folder `root` and the
    // photo files of `sourceAssetIDs` (none given: every photo; empty: none)
    // are unchanged. The structural rules run only for a plan, project or
    // folder other than the cached ones; the files are read every time.
    // Throws SelvarinAgentFailure::stale (a folder that is not the project's),
    // ::invalid (repeated asset ids, an id that is no photo of the project),
    // the plan's own refusals and FaceReviewFailure::sourceChanged; the cache
    // then stays as it was.
    void validate(const GroupingRepairPlan& plan, const ProjectRecord& project, const std::filesystem::path& root,
                  const std::optional<std::set<platform::Uuid>>& sourceAssetIDs);
    // Takes `plan`, the cached plan with pages or verdicts appended, after
    // replaying what was added. Throws SelvarinAgentFailure::conflict (nothing
    // cached for `project`, another plan, anything else changed) and the
    // replay's refusals.
    void accept(const GroupingRepairPlan& plan, const ProjectRecord& project);

    const std::optional<ProjectRecord>& project() const noexcept { return project_; }
    const std::optional<GroupingRepairPlan>& plan() const noexcept { return plan_; }
    const std::optional<std::filesystem::path>& root() const noexcept { return root_; }
    // How often the structural rules ran, and how many photo stamps were read.
    std::size_t structuralValidations() const noexcept { return structuralValidations_; }
    std::size_t sourceReads() const noexcept { return sourceReads_; }

private:
    std::optional<ProjectRecord> project_;
    std::optional<GroupingRepairPlan> plan_;
    std::optional<std::filesystem::path> root_;
    std::unordered_map<platform::Uuid, std::size_t> assets_;  // position in project_->assets
    std::size_t structuralValidations_ = 0;
    std::size_t sourceReads_ = 0;
};

}  // namespace selvarin
