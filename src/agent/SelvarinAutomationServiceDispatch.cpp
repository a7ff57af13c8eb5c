// The routing of admitted requests with the checks each method needs, and the
// methods "job", "cancel" and "analysis".
#include "agent/SelvarinAutomationService.h"

#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/JsonTree.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SelvarinAgentFiles.h"

namespace selvarin {
namespace {

using platform::Json;

constexpr std::int64_t kMaxAnalysisPage = 50;

bool isOneOf(std::string_view method, std::initializer_list<std::string_view> names) {
    for (const auto name : names) {
        if (method == name) return true;
    }
    return false;
}

// The family of a method, refused as invalid when this build does not provide it.
AgentMethodFamily& provided(const std::shared_ptr<AgentMethodFamily>& family) {
    if (!family) throw SelvarinAgentFailure::invalid();
    return *family;
}

}  // namespace

Json SelvarinAutomationService::dispatch(const SelvarinAgentRequest& request, AgentApplication& store) {
    const std::string& method = request.method;
    const AgentMethodFamilies& families = services_.methods;
    // Readiness with the request, idleness without inspection, replay.
    const auto ready = [&] { readyStore(&request); };
    const auto idleNow = [&] { idle(store, false); };

    if (method.starts_with("grouping_")) return provided(families.grouping).execute(*this, request, store);

    if (isOneOf(method, {"visual_session_begin", "visual_session_status", "visual_session_stage",
                         "visual_session_finish"})) {
        AgentMethodFamily& family = provided(families.visualSessions);
        ready();
        idleNow();
        if (method != "visual_session_status") {
            if (auto replayed = replay(request, store)) return std::move(*replayed);
        }
        return family.execute(*this, request, store);
    }
    if (method == "lightroom_sync" || method == "appearance") {
        AgentMethodFamily& family = provided(method == "appearance" ? families.appearance : families.lightroomSync);
        ready();
        idleNow();
        if (auto replayed = replay(request, store)) return std::move(*replayed);
        return family.execute(*this, request, store);
    }
    if (method == "job") return jobMethod(request, store);
    if (method == "cancel") return cancelMethod(request, store);
    if (method == "visual_result") {
        AgentMethodFamily& family = provided(families.visual);
        ready();
        return family.execute(*this, request, store);
    }
    if (method == "visual_queue") {
        AgentMethodFamily& family = provided(families.visual);
        ready();
        idleNow();
        return family.execute(*this, request, store);
    }
    if (method == "visual_compare" || method == "visual_detail") {
        AgentMethodFamily& family = provided(families.visual);
        ready();
        if (!request.arguments.allowImageTransfer) throw SelvarinAgentFailure::invalid();
        if (method == "visual_detail" && !request.arguments.allowDetailTransfer) throw SelvarinAgentFailure::invalid();
        if (auto replayed = replay(request, store)) {
            replayed->erase("comparisonJPEG");
            return std::move(*replayed);
        }
        idleNow();
        return family.execute(*this, request, store);
    }
    if (method == "visual_observe" || method == "visual_apply") {
        AgentMethodFamily& family = provided(families.visual);
        ready();
        idleNow();
        if (auto replayed = replay(request, store)) return std::move(*replayed);
        return family.execute(*this, request, store);
    }
    if (method == "analysis") return analysisMethod(request, store);
    if (isOneOf(method, {"undo", "propose", "apply", "analyze", "run"})) {
        AgentMethodFamily& family = provided(method == "undo" ? families.undo : families.faceCulling);
        if (auto replayed = replay(request, store)) return std::move(*replayed);
        if (auto recovered = recoverFromUndoHistory(request, store)) return std::move(*recovered);
        ready();
        idleNow();
        return family.execute(*this, request, store);
    }
    throw SelvarinAgentFailure::invalid();
}

std::optional<Json> SelvarinAutomationService::recoverFromUndoHistory(const SelvarinAgentRequest& request,
                                                                      const AgentApplication& store) {
    const ProjectV12Record* histories = store.v12Record();
    if (histories == nullptr) return std::nullopt;
    for (const FastUndoEntry& entry : histories->undoHistory) {
        if (!entry.isAgentStep(request.id)) continue;
        const ProjectRecord* project = store.project();
        Json record = job(request, "completed",
                          Json{{"revision", project ? project->revision : -1},
                               {"undoToken", request.id.text()},
                               {"changedAssets", entry.after.size()}});
        publishJob(request, record);
        return record;
    }
    return std::nullopt;
}

Json SelvarinAutomationService::jobMethod(const SelvarinAgentRequest& request, AgentApplication& store) {
    const auto& target = request.arguments.targetOperationID;
    if (!target) throw SelvarinAgentFailure::invalid();
    const Json receipt = SelvarinAgentFiles::object(*services_.files, receiptPath(*target, std::nullopt), true);
    const auto stored = receipt.find("request");
    if (stored == receipt.end() || !stored->is_string()) throw SelvarinAgentFailure::invalid();
    const SelvarinAgentRequest operation = SelvarinAgentRequest::decode(stored->get_ref<const std::string&>());
    std::optional<Json> answer = replay(operation, store);
    if (!answer) throw SelvarinAgentFailure::invalid();
    answer->erase("comparisonJPEG");
    return std::move(*answer);
}

Json SelvarinAutomationService::cancelMethod(const SelvarinAgentRequest& request, AgentApplication& store) {
    readyStore(&request);
    const auto& target = request.arguments.targetOperationID;
    if (!target || !activeID_ || *activeID_ != *target) throw SelvarinAgentFailure::conflict();
    if (task_) task_->cancel();
    if (ownedFaceGeneration_ && store.faceReviewGeneration() == *ownedFaceGeneration_) store.cancelFaceReview();
    return Json{{"phase", "cancelling"}, {"operationID", target->text()}};
}

Json SelvarinAutomationService::analysisMethod(const SelvarinAgentRequest& request, AgentApplication& store) {
    readyStore(&request);
    const SelvarinAgentArguments& arguments = request.arguments;
    if (arguments.offset < 0 || arguments.limit < 1 || arguments.limit > kMaxAnalysisPage) {
        throw SelvarinAgentFailure::invalid();
    }
    const AgentFaceReport* report = store.faceReviewReport();
    if (report == nullptr) throw SelvarinAgentFailure::invalid();
    report->validateSources(*store.project(), *store.activeContext());
    return Json{{"projectID", request.projectID.text()},
                {"revision", request.revision},
                {"reportKey", report->reportKey()},
                {"total", report->assetCount()},
                {"offset", arguments.offset},
                {"assets", report->assets(static_cast<std::size_t>(arguments.offset),
                                          static_cast<std::size_t>(arguments.limit))},
                {"policy", report->policy()}};
}

}  // namespace selvarin
