// "grouping_overview" and "grouping_overview_ack": the next overview page as
// a contact sheet, and the agent's acknowledgement of a page it was sent.
#include "agent/grouping/GroupingMethodSteps.h"

#include "agent/grouping/GroupingValidationCache.h"
#include "agent/visual/VisualSelection.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SelvarinAgentFiles.h"

namespace selvarin::grouping {
namespace {

using platform::Json;
using platform::Uuid;

// These three readers give nothing for a missing key or a wrong type instead of throwing. An empty
// optional equals no value, so in the receipt check below an incomplete receipt simply counts as
// stale.
std::optional<std::string> textAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::int64_t> integerAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

// One element that is no integer voids the whole list, while an empty array gives an empty list.
// Callers can therefore tell "no list" from "nothing in it".
std::optional<std::vector<std::int64_t>> integersAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    for (const Json& value : *found) {
        if (!value.is_number_integer()) return std::nullopt;
        out.push_back(value.get<std::int64_t>());
    }
    return out;
}

}  // namespace

// Pages go strictly in order: the offset must equal the number of shots already checked, so the
// agent can neither skip shots nor ask again for a page it has acknowledged. Nothing is recorded
// here; the count moves on through acknowledgeOverview().
Json overview(const Call& call, const GroupingRepairPlan& plan) {
    const SelvarinAgentArguments& sent = call.request.arguments;
    // 2, 3.
    if (sent.offset != plan.overviewCheckedCount()) throw SelvarinAgentFailure::conflict();
    Sheet sheet;
    sheet.shotNumbers = plan.overviewIndices(sent.offset, sent.limit);
    // Shot numbers start at 1, so number 1 is shots[0].
    for (const std::int64_t number : sheet.shotNumbers) sheet.shots.push_back(plan.shots[static_cast<std::size_t>(number - 1)]);
    if (sheet.shots.empty() || sheet.shots.size() > static_cast<std::size_t>(VisualSelection::kMaximumPageShots)) {
        throw SelvarinAgentFailure::invalid();
    }
    // 4, 5.
    sheet.anchor = call.storage.sceneAnchor(plan, nullptr, false);
    return startSheetJob(call, plan, std::move(sheet));
}

// Works on its own copy of the plan. The store gets it only after the record has been appended, so
// a refusal or a failed write leaves the store's plan as it was.
Json acknowledgeOverview(const Call& call, GroupingRepairPlan plan) {
    // 1.
    if (!call.arguments.overview) throw SelvarinAgentFailure::invalid();
    const GroupingOverviewInput& input = *call.arguments.overview;
    // 2-4. The page as it was issued.
    const Json receipt = SelvarinAgentFiles::object(*call.services.storage.files,
                                                    call.receiver.receiptPath(input.evidenceID, std::nullopt), true);
    const auto offset = integerAt(receipt, "overviewOffset");
    const auto count = integerAt(receipt, "overviewCount");
    const auto indices = integersAt(receipt, "overviewIndices");
    // Ties the receipt to this project, revision and plan, and the quoted digest to the sheet that
    // was drawn. An acknowledgement of an older sheet or of a page drawn before the project
    // changed fails here.
    if (textAt(receipt, "method") != "grouping_overview" || textAt(receipt, "phase") != "completed" ||
        textAt(receipt, "projectID") != call.project.projectID.text() ||
        integerAt(receipt, "baseRevision") != call.project.revision || textAt(receipt, "planID") != plan.id.text() ||
        textAt(receipt, "imageSHA256") != input.imageSHA256 || !offset || !count || !indices) {
        throw SelvarinAgentFailure::stale();
    }
    // Recomputed from the plan and compared with the receipt's list, so the numbers that index the
    // shots below are the plan's own.
    const std::vector<std::int64_t> page = plan.overviewIndices(*offset, *count);
    if (page != *indices) throw SelvarinAgentFailure::stale();
    // 5. The page's photos unchanged.
    std::set<Uuid> photos;
    for (const std::int64_t number : page) {
        const VisualSelection::Shot& shot = plan.shots[static_cast<std::size_t>(number - 1)];
        // All photos of a shot are taken, not just one of them, so a change to any of them counts.
        photos.insert(shot.assetIDs.begin(), shot.assetIDs.end());
    }
    // Names this page's photos only; checkedPlan() has already run the same validation with an
    // empty set.
    call.cache().validate(plan, call.project, call.root(), photos);
    // 6-8.
    GroupingOverviewRecord record;
    record.offset = *offset;
    record.count = *count;
    record.input = input;
    // Stays empty when the receipt has no such list, which differs from a list without entries.
    record.localInspectBoundaries = integersAt(receipt, "requiredInspectBoundaries");
    // A missing flag or one that is not a boolean counts as false. The anchor step runs before
    // recordOverview(), while the plan does not yet contain this page.
    if (const auto continuity = receipt.find("sceneAnchorContinuity");
        continuity != receipt.end() && continuity->is_boolean() && continuity->get<bool>()) {
        call.storage.sceneAnchor(plan, &record, true);
    }
    plan.recordOverview(record);
    // 9-11.
    call.context->validateIdentity(call.project);
    // The write comes before the cache and the store take the new plan, so neither gets ahead of
    // the files if it throws.
    call.storage.append(record, input.evidenceID, plan);
    call.cache().accept(plan, call.project);
    // 12, 13.
    call.store.setGroupingRepairPlan(plan);
    call.store.setAgentStatus(progressLine(plan));
    Json fields = progressFields(plan);
    fields["reviewsUnchanged"] = true;
    return complete(call, std::move(fields));
}

}  // namespace selvarin::grouping
