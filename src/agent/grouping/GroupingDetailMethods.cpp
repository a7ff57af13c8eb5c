// "grouping_compare", "grouping_stage" and "grouping_apply": comparison
// sheets of the flagged boundaries, verdicts backed by them, and the revised
// groups committed as one undoable step.
#include "agent/grouping/GroupingMethodSteps.h"

#include "agent/grouping/GroupingMethods.h"
#include "agent/grouping/GroupingRepairCommit.h"
#include "agent/grouping/GroupingValidationCache.h"
#include "agent/visual/VisualSelection.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin::grouping {
namespace {

using platform::Json;
using platform::Uuid;

// compare refuses a larger limit outright and does not cut it down to this number.
constexpr std::int64_t kMaximumComparedPairs = 4;
// stage refuses the whole batch when it holds more than this: with nine verdicts none is staged,
// not the first eight.
constexpr std::size_t kMaximumStagedVerdicts = 8;

// The texts under `key` of `object` when it is a list of texts.
std::optional<std::vector<std::string>> textsAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& value : *found) {
        // One value of another type voids the whole list, so a caller never works on a shortened
        // one. An empty list is still a list and gives an empty vector, not none.
        if (!value.is_string()) return std::nullopt;
        out.push_back(value.get<std::string>());
    }
    return out;
}

// The "shotID" texts of the list of objects under "shots".
std::optional<std::vector<std::string>> shotIDsAt(const Json& object) {
    const auto found = object.find("shots");
    if (found == object.end() || !found->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& shot : *found) {
        if (!shot.is_object()) return std::nullopt;
        const auto id = shot.find("shotID");
        // As with textsAt, one shot without a text id voids the list. Leaving it out would make
        // the sheet look as if it had shown fewer shots.
        if (id == shot.end() || !id->is_string()) return std::nullopt;
        out.push_back(id->get<std::string>());
    }
    return out;
}

// Gives false for a missing key and for a value of another type, so a check written as !textIs
// treats an absent field like a wrong one. The type is tested before the text is read by
// reference.
bool textIs(const Json& object, const char* key, const std::string& expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// Run by stage on new verdicts and by apply on all those of the plan. It gives nothing back: the
// first verdict that fails ends it with a throw, and an empty list passes. The receipt is read
// from disk for each verdict, also when several verdicts name the same sheet.
void checkEvidence(const Call& call, const std::vector<GroupingRepairDecision>& decisions,
                   const GroupingRepairPlan& plan) {
    for (const GroupingRepairDecision& decision : decisions) {
        // 1.
        const auto pair = std::find_if(plan.pairs.begin(), plan.pairs.end(),
                                       [&](const GroupingRepairPair& p) { return p.id == decision.pairID; });
        if (pair == plan.pairs.end()) throw SelvarinAgentFailure::invalid();
        // 2.
        const Json receipt = SelvarinAgentFiles::object(*call.services.storage.files,
                                                        call.receiver.receiptPath(decision.evidenceID, std::nullopt), true);
        // 3. A completed comparison of this plan that showed the pair and its context.
        const auto stale = [] { return SelvarinAgentFailure::stale(); };
        const auto revision = receipt.find("baseRevision");
        // The receipt must match the plan in project, revision and id, and the verdict in the
        // digest of the image. A sheet drawn for an earlier revision is therefore stale even if
        // its pairs are the same. The order matters for the revision: it is looked at only once it
        // is known to exist, and read as a number only once it is known to be one.
        if (!textIs(receipt, "method", "grouping_compare") || !textIs(receipt, "phase", "completed") ||
            !textIs(receipt, "projectID", plan.projectID.text()) || revision == receipt.end() ||
            !revision->is_number_integer() || revision->get<std::int64_t>() != plan.revision ||
            !textIs(receipt, "planID", plan.id.text()) || !textIs(receipt, "imageSHA256", decision.imageSHA256)) {
            throw stale();
        }
        // "pairIDs" and "shots" are written by SheetJob::finish for a comparison sheet, so
        // renaming either field there makes the verdicts stale here.
        const auto pairIDs = textsAt(receipt, "pairIDs");
        if (!pairIDs || !contains(*pairIDs, pair->id.text())) throw stale();
        const auto shown = shotIDsAt(receipt);
        if (!shown) throw stale();
        // Showing the pair is not enough: each of its context shots must be listed too. One that
        // compare did not find among the plan's shots is not on the sheet, so that sheet cannot
        // back a verdict on this pair.
        for (const Uuid& context : pair->contextShotIDs) {
            if (!contains(*shown, context.text())) throw stale();
        }
    }
}

// Only chooses pairs and shots; the drawing happens in the job, so the record given back is the
// running one. The completed record of the same request is what checkEvidence later reads as
// evidence.
Json compare(const Call& call, const GroupingRepairPlan& plan) {
    const SelvarinAgentArguments& sent = call.request.arguments;
    // 2. A limit above four is refused as what it is; the text about the
    // overview is for an overview not yet complete.
    if (sent.limit > kMaximumComparedPairs) throw SelvarinAgentFailure::invalid();
    if (!plan.overviewComplete()) throw SelvarinAgentFailure::analysisIncomplete(GroupingMethodTexts::kOverviewFirst);
    // 3. The next pairs without a verdict.
    std::unordered_set<Uuid> judged;
    for (const GroupingRepairDecision& decision : plan.decisions) judged.insert(decision.pairID);
    const std::vector<GroupingRepairPair> detail = plan.detailPairs();
    Sheet sheet;
    sheet.overview = false;
    // The offset counts places among all detail pairs, judged ones included, while the limit
    // counts only the pairs taken. With six detail pairs, the one at index 3 judged, offset 2 and
    // limit 2, the sheet gets those at 2 and 4.
    for (auto i = static_cast<std::size_t>(sent.offset);
         i < detail.size() && sheet.comparedPairs.size() < static_cast<std::size_t>(sent.limit); ++i) {
        if (!judged.contains(detail[i].id)) sheet.comparedPairs.push_back(detail[i]);
    }
    // Reached when the offset lies past the end, the limit is 0 or the remaining pairs are all
    // judged.
    if (sheet.comparedPairs.empty()) throw SelvarinAgentFailure::invalid();
    // 4. Their context, each shot once, in shot order.
    std::unordered_set<Uuid> context;
    for (const GroupingRepairPair& pair : sheet.comparedPairs) context.insert(pair.contextShotIDs.begin(), pair.contextShotIDs.end());
    // The set has no order of its own, so the plan's list is walked and the set only asked.
    for (const VisualSelection::Shot& shot : plan.shots) {
        if (context.contains(shot.shotID)) sheet.shots.push_back(shot);
    }
    // A comparison is a single page: too many context shots are refused and not spread over
    // several sheets. Asking for fewer pairs can bring the number down.
    if (sheet.shots.empty() || sheet.shots.size() > static_cast<std::size_t>(VisualSelection::kMaximumPageShots)) {
        throw SelvarinAgentFailure::invalid();
    }
    // 5.
    return startSheetJob(call, plan, std::move(sheet));
}

// Works on its own copy of the plan, so a throw on the way leaves the store with the plan it had.
Json stage(const Call& call, GroupingRepairPlan plan) {
    const std::vector<GroupingRepairDecision>& verdicts = call.arguments.decisions;
    // 1.
    if (verdicts.empty() || verdicts.size() > kMaximumStagedVerdicts) throw SelvarinAgentFailure::invalid();
    // 2. The compared context of the verdicts' pairs unchanged.
    std::unordered_set<Uuid> named;
    // An id that is no detail pair adds no shots here; one the plan does not know at all is
    // refused by checkEvidence below.
    for (const GroupingRepairDecision& decision : verdicts) named.insert(decision.pairID);
    std::set<Uuid> shots;
    for (const GroupingRepairPair& pair : plan.detailPairs()) {
        if (named.contains(pair.id)) shots.insert(pair.contextShotIDs.begin(), pair.contextShotIDs.end());
    }
    call.cache().validate(plan, call.project, call.root(), photosOfShots(plan, shots));
    // 3-5.
    checkEvidence(call, verdicts, plan);
    plan.stage(verdicts);
    call.context->validateIdentity(call.project);
    // 6, 7.
    call.storage.append(GroupingDecisionBatch{call.request.id, verdicts}, call.request.id, plan);
    call.cache().accept(plan, call.project);
    // 8, 9.
    call.store.setGroupingRepairPlan(plan);
    call.store.setAgentStatus(progressLine(plan));
    Json fields = progressFields(plan);
    fields["reviewsUnchanged"] = true;
    return complete(call, std::move(fields));
}

Json apply(const Call& call, GroupingRepairPlan plan) {
    // 1-4. Every verdict checked and staged again, then the groups it gives.
    GroupingRepairPlan working = plan;
    // The stored verdicts are not taken over as they are: cleared and staged anew, they pass
    // through the same rules as when they came in. The groups come from this copy, while `plan` is
    // the one saved.
    working.decisions.clear();
    checkEvidence(call, plan.decisions, working);
    working.stage(plan.decisions);
    const ProjectRecord revised = working.revised(call.project);
    // 5, 6.
    call.cache().validate(plan, call.project, call.root(), std::nullopt);
    call.context->validateIdentity(call.project);

    // Set before the size is measured and the plan saved, so both include it. This is still the
    // local copy: after a failed commit the store's plan remains unfinished and can be applied
    // again.
    plan.finishedOperationID = call.request.id;
    // 7. Nothing to change.
    if (revised.groups == call.project.groups) {
        call.storage.save(plan);
        call.store.setGroupingRepairPlan(plan);
        return complete(call, Json{{"saved", false},
                                   {"revision", call.project.revision},
                                   {"changedGroups", 0},
                                   {"reviewsUnchanged", true},
                                   {"message", GroupingMethodTexts::kNothingToChange}});
    }
    // 8. The finished plan must be storable before anything is committed.
    if (static_cast<std::int64_t>(encodeRecord(plan, platform::JsonWriteOptions::platformDefault()).size()) >
        GroupingRepairStorage::kMaximumPlanBytes) {
        throw SelvarinAgentFailure::analysisIncomplete(GroupingMethodTexts::kPlanTooLargeToFinish);
    }
    call.receiver.publishJob(call.request, call.receiver.job(call.request, "running", runningFields()));
    const std::vector<GroupRecord> before = call.project.groups;
    // A commit that fails is not thrown: the failed record, with the store's own message, is
    // published and is also the answer. The plan is then neither saved nor set.
    if (!GroupingRepairCommit::commit(call.store, revised, call.request.id, call.services.now())) {
        const Json record = call.receiver.job(call.request, "failed",
                                              Json{{"saved", false}, {"message", call.store.saveStatus()}});
        call.receiver.publishJob(call.request, record);
        return record;
    }
    std::set<Uuid> beforeIDs;
    for (const GroupRecord& group : before) beforeIDs.insert(group.id);
    std::set<Uuid> afterIDs;
    for (const GroupRecord& group : revised.groups) afterIDs.insert(group.id);
    std::int64_t changed = 0;
    // Counts the ids found on one side only. With A, B, C before and A, D after, that is B, C and
    // D, so 3. Groups are compared by id alone.
    for (const Uuid& id : beforeIDs) changed += afterIDs.contains(id) ? 0 : 1;
    for (const Uuid& id : afterIDs) changed += beforeIDs.contains(id) ? 0 : 1;
    // The revision is read back from the store after the commit, and -1 stands for no open
    // project.
    const ProjectRecord* committed = call.store.project();
    const Json record = complete(call, Json{{"saved", true},
                                            {"revision", committed ? committed->revision : -1},
                                            {"undoToken", call.request.id.text()},
                                            {"groupsBefore", static_cast<std::int64_t>(before.size())},
                                            {"groupsAfter", static_cast<std::int64_t>(revised.groups.size())},
                                            {"changedGroups", changed},
                                            {"reviewsUnchanged", true},
                                            {"editsUnchanged", true},
                                            {"checkedPairs", static_cast<std::int64_t>(plan.decisions.size())},
                                            {"outsideBudgetPairs", 0},
                                            {"wholeProjectOverviewInspected", plan.overviewComplete()},
                                            {"allNativeDetailsInspected", false}});
    call.storage.save(plan);
    call.store.setGroupingRepairPlan(plan);
    call.store.setAgentStatus(GroupingMethodTexts::kSaved);
    return record;
}

}  // namespace selvarin::grouping
