// The grouping family: its entry checks, the current plan and the plan
// check, "grouping_status" and "grouping_plan", and what the methods share.
#include "agent/grouping/GroupingMethods.h"

#include "agent/grouping/GroupingImpactPreview.h"
#include "agent/grouping/GroupingMethodSteps.h"
#include "agent/grouping/GroupingValidationCache.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <stdexcept>
#include <string_view>

namespace selvarin {
namespace grouping {

using platform::Json;
using platform::Uuid;

namespace {

// Only JsonDecodeError becomes the invalid refusal; any other exception passes through unchanged,
// so a failure that is not the agent's malformed input keeps its own kind.
template <class T>
T decoded(const std::string& text) {
    try {
        const Json value = platform::parseJson(text);
        return T::fromJson(platform::JsonReader(value));
    } catch (const platform::JsonDecodeError&) {
        throw SelvarinAgentFailure::invalid();  // a malformed object the agent sent
    }
}

}  // namespace

// Keeps the decisions in the order they were sent. One malformed object refuses the whole request,
// since the exception leaves before anything is returned. execute() calls this ahead of its entry
// checks, so a bad object is refused even with a method that has no use for it.
Arguments decodeArguments(const SelvarinAgentArguments& arguments) {
    Arguments out;
    if (arguments.groupingOverview) out.overview = decoded<GroupingOverviewInput>(*arguments.groupingOverview);
    out.decisions.reserve(arguments.groupingDecisions.size());
    for (const std::string& text : arguments.groupingDecisions) out.decisions.push_back(decoded<GroupingRepairDecision>(text));
    return out;
}

GroupingValidationCache& Call::cache() const { return receiver.groupingValidation(); }

Json runningFields() { return Json{{"saved", false}}; }

Json progressFields(const GroupingRepairPlan& plan) {
    Json fields = plan.summary();
    // Set after summary() so that these two values win over keys of the same name. "saved" speaks
    // of the project, "planSaved" of the plan, which is why they differ.
    fields["saved"] = false;
    fields["planSaved"] = true;
    return fields;
}

// With 24 of 60 shots checked and 3 decisions on 8 detail pairs the middle part reads
// 24/60枚・詳細3/8組.
std::string progressLine(const GroupingRepairPlan& plan) {
    return "類似グループ：全体" + std::to_string(plan.overviewCheckedCount()) + "/" + std::to_string(plan.shots.size()) +
           "枚・詳細" + std::to_string(plan.decisions.size()) + "/" + std::to_string(plan.detailPairs().size()) +
           "組。途中記録を保存済み";
}

Json complete(const Call& call, Json fields) {
    // Built once, so the published record and the answer to the agent are the same.
    Json record = call.receiver.job(call.request, "completed", std::move(fields));
    call.receiver.publishJob(call.request, record);
    return record;
}

// Shot IDs the plan does not hold add nothing, so the result can be empty.
std::set<Uuid> photosOfShots(const GroupingRepairPlan& plan, const std::set<Uuid>& shotIDs) {
    std::set<Uuid> out;
    for (const VisualSelection::Shot& shot : plan.shots) {
        if (shotIDs.contains(shot.shotID)) out.insert(shot.assetIDs.begin(), shot.assetIDs.end());
    }
    return out;
}

}  // namespace grouping

namespace {

using grouping::Call;
using platform::Json;

// Inclusive: a limit of 50 passes, 51 is refused.
constexpr std::int64_t kMaximumListPage = 50;

bool isGroupingMethod(std::string_view method) {
    for (const std::string_view name : {"grouping_status", "grouping_plan", "grouping_overview", "grouping_overview_ack",
                                        "grouping_compare", "grouping_stage", "grouping_apply"}) {
        if (method == name) return true;
    }
    return false;
}

// Each Call refers to the two members below and to the request instead of copying them, so a Call
// must not be kept after execute() returns; a background job needs copies of what it uses.
class GroupingRepairMethods final : public AgentMethodFamily {
public:
    explicit GroupingRepairMethods(VisualMethodServices services)
        : services_(std::move(services)), storage_(services_.storage) {}

    Json execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                 AgentApplication& store) override {
        const std::string& method = request.method;
        if (!isGroupingMethod(method)) throw SelvarinAgentFailure::invalid();
        grouping::Arguments arguments = grouping::decodeArguments(request.arguments);
        // 1-6. The entry checks.
        const SelvarinAgentArguments& sent = request.arguments;
        // Stands before the replay, so a repeated request without the permission is refused as
        // well instead of getting the recorded answer.
        if ((method == "grouping_overview" || method == "grouping_compare") && !sent.allowImageTransfer) {
            throw SelvarinAgentFailure::invalid();
        }
        // Status is left out of the replay because its answer has to show the plan as it is now.
        // For the other methods a repeated request gets the earlier record, without its
        // "comparisonJPEG" field, and does no work again.
        if (method != "grouping_status") {
            if (std::optional<Json> replayed = receiver.replay(request, store)) {
                replayed->erase("comparisonJPEG");
                return std::move(*replayed);
            }
        }
        std::shared_ptr<AgentApplication> held = receiver.readyStore(&request);
        receiver.idle(store, false);
        // The project is a reference to the store's own record, not a copy, and the pointer is
        // dereferenced here, so this has to follow the readiness check.
        const Call call{receiver,          request, store, std::move(held), *store.project(), store.activeContext(),
                        std::move(arguments), services_, storage_};
        // Applies to every method, also those that do not page. Refusing negative values here is
        // what lets status() cast offset and limit to an unsigned type without wrapping to a huge
        // number.
        if (sent.offset < 0 || sent.limit < 1 || sent.limit > kMaximumListPage) throw SelvarinAgentFailure::invalid();

        // Branches off before the plan check because the request may be the one that makes the
        // first plan, when there is no plan ID to quote yet.
        if (method == "grouping_plan") return plan(call);
        // A finished plan can still be read through status; every later step on it is refused as a
        // conflict.
        GroupingRepairPlan current = checkedPlan(call, method != "grouping_status");
        if (method == "grouping_status") return status(call, current);
        if (method == "grouping_overview") return grouping::overview(call, current);
        if (method == "grouping_overview_ack") return grouping::acknowledgeOverview(call, std::move(current));
        if (method == "grouping_compare") return grouping::compare(call, current);
        if (method == "grouping_stage") return grouping::stage(call, std::move(current));
        return grouping::apply(call, std::move(current));
    }

private:
    // The store's plan when it is the open project's, else the saved one.
    std::optional<GroupingRepairPlan> currentPlan(const Call& call) const {
        // The project ID is compared because the store may still show a plan of another project;
        // that one is passed over and the saved plan is loaded.
        if (const GroupingRepairPlan* shown = call.store.groupingRepairPlan();
            shown != nullptr && shown->projectID == call.project.projectID) {
            return *shown;
        }
        return storage_.load(call.project.projectID);
    }

    // Gives the caller its own copy of the plan, so a step can change it without touching the
    // store's. No plan, no quoted ID and a different ID all end as stale, which tells the agent to
    // fetch the current plan.
    GroupingRepairPlan checkedPlan(const Call& call, bool open) const {
        std::optional<GroupingRepairPlan> plan = currentPlan(call);
        if (!plan || !call.request.arguments.groupingPlanID || *call.request.arguments.groupingPlanID != plan->id) {
            throw SelvarinAgentFailure::stale();
        }
        call.cache().validate(*plan, call.project, call.root(), std::set<platform::Uuid>());
        call.context->validateIdentity(call.project);
        if (open && plan->finishedOperationID) throw SelvarinAgentFailure::conflict();
        return std::move(*plan);
    }

    Json status(const Call& call, const GroupingRepairPlan& plan) const {
        // Puts a plan that came from the files into the store, where currentPlan() looks first.
        call.store.setGroupingRepairPlan(plan);
        Json out = plan.summary();
        const std::vector<GroupingRepairPair> detail = plan.detailPairs();
        const auto offset = static_cast<std::size_t>(call.request.arguments.offset);
        const auto limit = static_cast<std::size_t>(call.request.arguments.limit);
        Json pairs = Json::array();
        // Pairs and decisions are paged separately with the same offset and limit. With 130 pairs,
        // 12 decisions, offset 100 and limit 50, the answer holds pairs 100 to 129 and no
        // decisions; an offset past the end gives an empty list, not an error.
        for (std::size_t i = offset; i < detail.size() && pairs.size() < limit; ++i) pairs.push_back(detail[i].toJson());
        Json decisions = Json::array();
        for (std::size_t i = offset; i < plan.decisions.size() && decisions.size() < limit; ++i) {
            decisions.push_back(plan.decisions[i].toJson());
        }
        std::set<platform::Uuid> judged;
        for (const GroupingRepairDecision& decision : plan.decisions) judged.insert(decision.pairID);
        Json nextOffset = nullptr;
        Json nextPairs = Json::array();
        // Looks through all detail pairs, whatever page was asked for. nextOffset is the position
        // of the first pair without a decision and stays null when each has one; nextPairs holds
        // up to four such pairs. With 10 pairs and decisions on 0, 1 and 3, nextOffset is 2 and
        // nextPairs holds 2, 4, 5 and 6.
        for (std::size_t i = 0; i < detail.size(); ++i) {
            if (judged.contains(detail[i].id)) continue;
            if (nextOffset.is_null()) nextOffset = i;
            if (nextPairs.size() < 4) nextPairs.push_back(detail[i].toJson());
        }
        out["pairs"] = std::move(pairs);
        out["decisions"] = std::move(decisions);
        out["nextOffset"] = std::move(nextOffset);
        out["nextPairs"] = std::move(nextPairs);
        if (const auto preview = GroupingImpactPreview::make(plan, call.project)) out["changePreview"] = preview->fields();
        return out;
    }

    Json plan(const Call& call) const {
        std::optional<GroupingRepairPlan> current = currentPlan(call);
        // A plan is tied to the project revision it was made from, so any other revision starts a
        // new job and the agent gets the running record. Otherwise the existing plan is checked
        // and the request completes at once.
        if (!current || current->revision != call.project.revision) return grouping::startPlanJob(call);
        call.cache().validate(*current, call.project, call.root(), std::nullopt);
        call.store.setGroupingRepairPlan(*current);
        Json fields = grouping::progressFields(*current);
        fields["reusedPlan"] = true;
        return grouping::complete(call, std::move(fields));
    }

    // Must stay declared before storage_: members are initialised in this order, and storage_ is
    // built from services_ after the parameter has been moved away.
    VisualMethodServices services_;
    GroupingRepairStorage storage_;
};

}  // namespace

std::shared_ptr<AgentMethodFamily> makeGroupingRepairMethods(VisualMethodServices services) {
    // Checked before the move, so a missing service shows at set-up and not at the first request.
    requireVisualServices(services);
    return std::make_shared<GroupingRepairMethods>(std::move(services));
}

void provideGroupingRepair(AgentMethodFamilies& families, VisualMethodServices services) {
    // If a service is missing, the exception comes before the assignment and `families` keeps what
    // it had.
    families.grouping = makeGroupingRepairMethods(std::move(services));
}

}  // namespace selvarin
