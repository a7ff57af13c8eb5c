// What the grouping repair commands share inside the family: one request
// with the state its entry checks established, the field sets of their job
// records, the background jobs that make a plan or draw a sheet, and the
// method steps of the overview pages and of the comparison, staging and
// apply. Main thread only, but for the jobs' heavy steps, which run on the
// render queue on copies.
#pragma once

#include "agent/SelvarinAutomationService.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/grouping/GroupingRepairStorage.h"
#include "agent/visual/VisualMethods.h"
#include "model/ProjectRecord.h"
#include "platform/Json.h"
#include "storage/access/ActiveProjectContext.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin::grouping {

// The grouping objects the agent sent in the request's arguments.
struct Arguments {
    std::optional<GroupingOverviewInput> overview;
    std::vector<GroupingRepairDecision> decisions;
};

// Throws SelvarinAgentFailure::invalid when an object is malformed.
Arguments decodeArguments(const SelvarinAgentArguments& arguments);

// One admitted grouping request past its entry checks.
struct Call {
    SelvarinAutomationService& receiver;
    const SelvarinAgentRequest& request;
    AgentApplication& store;
    std::shared_ptr<AgentApplication> held;  // the store, kept for jobs (weakly)
    const ProjectRecord& project;            // the open project
    std::shared_ptr<const ActiveProjectContext> context;
    Arguments arguments;
    const VisualMethodServices& services;
    const GroupingRepairStorage& storage;

    std::filesystem::path root() const { return context->root(); }
    GroupingValidationCache& cache() const;
};

// "saved": false.
platform::Json runningFields();
// The plan's summary with "saved" false and "planSaved" true.
platform::Json progressFields(const GroupingRepairPlan& plan);
// "類似グループ：全体" … "組。途中記録を保存済み".
std::string progressLine(const GroupingRepairPlan& plan);
// Publishes and gives the completed record of `fields`.
platform::Json complete(const Call& call, platform::Json fields);

// The photos of the plan's shots whose shot ID is in `shotIDs`.
std::set<platform::Uuid> photosOfShots(const GroupingRepairPlan& plan, const std::set<platform::Uuid>& shotIDs);

// A sheet to draw for the agent: an overview page or a comparison.
struct Sheet {
    bool overview = true;
    std::vector<VisualSelection::Shot> shots;
    std::optional<GroupingSceneAnchor> anchor;      // overview: carried from the page before
    std::vector<std::int64_t> shotNumbers;          // overview: the page's
    std::vector<GroupingRepairPair> comparedPairs;  // comparison: the pairs shown
};

// Publishes the running record, takes the receiver's operation slot and
// draws `sheet` from `plan` (as checked now) on the render queue; the
// completed record follows in the job file. Gives the running record.
platform::Json startSheetJob(const Call& call, const GroupingRepairPlan& plan, Sheet sheet);
// The same for making a plan of the open project.
platform::Json startPlanJob(const Call& call);

// The method steps after the plan check.
platform::Json overview(const Call& call, const GroupingRepairPlan& plan);
platform::Json acknowledgeOverview(const Call& call, GroupingRepairPlan plan);
platform::Json compare(const Call& call, const GroupingRepairPlan& plan);
platform::Json stage(const Call& call, GroupingRepairPlan plan);
platform::Json apply(const Call& call, GroupingRepairPlan plan);

// Nothing when every verdict names a pair of `plan` and rests on a
// completed comparison of this plan and revision that showed the pair and
// its context under the quoted digest. Throws SelvarinAgentFailure::invalid
// (no such pair, a receipt that is no JSON object), ::stale, and the read's
// failures.
void checkEvidence(const Call& call, const std::vector<GroupingRepairDecision>& decisions,
                   const GroupingRepairPlan& plan);

}  // namespace selvarin::grouping
