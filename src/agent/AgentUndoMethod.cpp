/*
 * Undoes an agent step and then checks the outcome instead of trusting the call. The target is
 * matched with the newest undo entry, "running" is published, the application undoes, and the
 * final record depends on the state read back afterwards.
 */
#include "agent/AgentUndoMethod.h"

#include "agent/AgentApplication.h"
#include "agent/SelvarinAutomationService.h"
#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

namespace selvarin {

using platform::Json;

platform::Json AgentUndoMethod::execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                        AgentApplication& application) {
    const std::optional<platform::Uuid>& target = request.arguments.targetOperationID;
    if (!target) throw SelvarinAgentFailure::conflict();
    // Only the agent's own step, and only while it is still the newest one.
    const ProjectV12Record* histories = application.v12Record();
    if (histories == nullptr || histories->undoHistory.empty() || !histories->undoHistory.back().isAgentStep(*target))
        throw SelvarinAgentFailure::conflict();
    const ProjectRecord* project = application.project();
    if (project == nullptr) throw SelvarinAgentFailure::conflict();

    // Published first, so a publish failure thrown here leaves the project untouched.
    receiver.publishJob(request, receiver.job(request, "running", Json::object()));
    const std::int64_t before = project->revision;
    application.undoReview();

    // Both are fetched again, as the undo may have replaced the records behind the old pointers.
    project = application.project();
    histories = application.v12Record();
    // An undo is saved as a new revision, not as a return to the old number: from 7 it must reach
    // 8. The step must also be the newest redo entry, which ties the change to this target.
    const bool saved = project != nullptr && project->revision == before + 1 && histories != nullptr &&
                       !histories->redoHistory.empty() && histories->redoHistory.back().isAgentStep(*target);
    const Json record = saved ? receiver.job(request, "completed",
                                             Json{{"revision", project->revision},
                                                  {"undoneOperationID", target->text()},
                                                  {"saved", true}})
                              : receiver.job(request, "failed", Json{{"message", SelvarinAgentFailure::messageFor(SelvarinAgentFailure::Case::save)}});
    receiver.publishJob(request, record);
    return record;
}

}  // namespace selvarin
