// Job records, their durable receipts, and the replay of a request that was
// seen before.
#include "agent/SelvarinAutomationService.h"

#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace selvarin {
namespace {

using platform::Json;

const FastUndoEntry* firstEntryOf(const std::vector<FastUndoEntry>& history, const platform::Uuid& operation) {
    const auto found = std::find_if(history.begin(), history.end(),
                                    [&](const FastUndoEntry& entry) { return entry.isAgentStep(operation); });
    return found == history.end() ? nullptr : &*found;
}

std::int64_t currentRevision(const AgentApplication& store) {
    const ProjectRecord* project = store.project();
    return project ? project->revision : -1;
}

std::string encodedArguments(const SelvarinAgentArguments& arguments) {
    return platform::writeJson(arguments.toJson(), platform::JsonWriteOptions::compactRecord());
}

}  // namespace

std::filesystem::path SelvarinAutomationService::receiptPath(const platform::Uuid& id,
                                                             const std::optional<platform::Uuid>& projectID) const {
    return ledger_ / projectID.value_or(pinnedProjectID()).text() / (id.text() + ".json");
}

Json SelvarinAutomationService::job(const SelvarinAgentRequest& request, std::string_view phase, Json fields) const {
    if (!fields.is_object()) fields = Json::object();
    fields["operationID"] = request.id.text();
    fields["method"] = request.method;
    fields["phase"] = std::string(phase);
    fields["projectID"] = request.projectID.text();
    fields["baseRevision"] = request.revision;
    fields["updatedAt"] = nowSince1970();
    return fields;
}

void SelvarinAutomationService::publishJob(const SelvarinAgentRequest& request, const Json& record) {
    const std::filesystem::path path = receiptPath(request.id, request.projectID);
    pathwalk::openDirectory(*services_.files, path.parent_path().string(), true);
    writeRecord(request, record, path);
}

std::filesystem::path SelvarinAutomationService::controlReceiptPath(const platform::Uuid& id) const {
    return controlLedger_ / (id.text() + ".json");
}

void SelvarinAutomationService::saveControl(const SelvarinAgentRequest& request, const Json& record) {
    writeRecord(request, record, controlReceiptPath(request.id));
}

void SelvarinAutomationService::writeRecord(const SelvarinAgentRequest& request, const Json& record,
                                            const std::filesystem::path& receipt) {
    platform::FileSystem& files = *services_.files;
    Json stored = record;
    stored["request"] = request.encoded();
    SelvarinAgentFiles::write(files, stored, receipt, true);
    Json shown = record;
    shown.erase("request");
    SelvarinAgentFiles::write(files, shown, root_ / "jobs" / (request.id.text() + ".json"), false);
}

std::optional<Json> SelvarinAutomationService::replay(const SelvarinAgentRequest& request,
                                                      const AgentApplication& store) {
    const std::filesystem::path path = receiptPath(request.id, request.projectID);
    struct stat status {};
    if (services_.files->fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;

    Json receipt = SelvarinAgentFiles::object(*services_.files, path, true);
    const auto stored = receipt.find("request");
    if (stored == receipt.end() || !stored->is_string()) throw SelvarinAgentFailure::conflict();
    const SelvarinAgentRequest previous = SelvarinAgentRequest::decode(stored->get_ref<const std::string&>());
    receipt.erase("request");
    if (previous.method != request.method || previous.projectID != request.projectID ||
        previous.revision != request.revision ||
        encodedArguments(previous.arguments) != encodedArguments(request.arguments)) {
        throw SelvarinAgentFailure::conflict();
    }

    const auto phaseValue = receipt.find("phase");
    const std::string phase =
        phaseValue != receipt.end() && phaseValue->is_string() ? phaseValue->get<std::string>() : std::string();
    if (phase != "running" && phase != "failed") return receipt;
    if (activeID_ == request.id) return receipt;

    const ProjectV12Record* histories = store.v12Record();
    const FastUndoEntry* committed = histories ? firstEntryOf(histories->undoHistory, request.id) : nullptr;
    Json record;
    if (committed != nullptr) {
        Json fields{{"revision", currentRevision(store)},
                    {"undoToken", request.id.text()},
                    {"changedAssets", committed->after.size()},
                    {"recoveredFromDurableHistory", true}};
        if (request.method == "grouping_apply") {
            fields["saved"] = true;
            fields["reviewsUnchanged"] = true;
            if (committed->beforeGroups) fields["groupsBefore"] = committed->beforeGroups->size();
            if (committed->afterGroups) fields["groupsAfter"] = committed->afterGroups->size();
        }
        record = job(request, "completed", std::move(fields));
    } else if (histories && firstEntryOf(histories->redoHistory, request.id) != nullptr) {
        record = job(request, "undone", Json{{"revision", currentRevision(store)}});
    } else if (const auto& target = request.arguments.targetOperationID;
               request.method == "undo" && target && histories && firstEntryOf(histories->redoHistory, *target)) {
        record = job(request, "completed",
                     Json{{"revision", currentRevision(store)},
                          {"undoneOperationID", target->text()},
                          {"saved", true},
                          {"recoveredFromDurableHistory", true}});
    } else if (phase == "running") {
        record = job(request, "interrupted", Json{{"message", SelvarinAgentFailure::interrupted().message()}});
    } else {
        record = std::move(receipt);
    }
    publishJob(request, record);
    return record;
}

}  // namespace selvarin
