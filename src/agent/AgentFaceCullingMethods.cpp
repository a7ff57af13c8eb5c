/*
 * Plans, applies or computes culling decisions from the face report. "propose" and "apply" finish
 * within the call, while "analyze" and "run" start the face review and leave the rest to an
 * operation object that acts when the review ends. That object keeps a copy of the project, the
 * context and the review's generation from the start, and compares them with the live ones before
 * it publishes or saves. Its outcome reaches the agent through the job record and the user through
 * the status line, and the receiver's slot is freed last.
 */
#include "agent/AgentFaceCullingMethods.h"

#include "agent/AgentApplication.h"
#include "agent/AgentCompletionMessage.h"
#include "agent/AgentProposalApply.h"
#include "agent/SelvarinAutomationService.h"
#include "faces/FaceCullProposal.h"
#include "model/ProjectRecord.h"
#include "platform/Error.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <memory>
#include <optional>

namespace selvarin {
namespace {

using platform::Json;

// The request's proposal; invalid when it is missing or not a proposal.
FaceCullProposal requestedProposal(const SelvarinAgentRequest& request) {
    if (!request.arguments.proposal) throw SelvarinAgentFailure::invalid();
    try {
        // Both the JSON parsing and the decoding sit in the try, so bad syntax and wrong fields
        // give the agent the same refusal.
        return FaceCullProposal::fromJson(platform::JsonReader(platform::parseJson(*request.arguments.proposal),
                                                               platform::JsonCoding::platformDefault()));
    } catch (...) {
        throw SelvarinAgentFailure::invalid();
    }
}

constexpr const char* kRunningRun = "ChatGPT：解析→選別→保存を実行中";
constexpr const char* kRunningAnalysis = "ChatGPT：顔・目元を解析中";
constexpr const char* kStopped = "ChatGPTの処理を停止しました";
constexpr const char* kUnfinished = "ChatGPT処理未完了：";

// The agent's cancellation of its operation.
struct OperationCancelled {};

// An "analyze" or "run" after the face review's analysis it started: checks
// that nothing changed meanwhile, then publishes its final record.
class FaceAnalysisOperation final : public AgentOperationTask,
                                    public std::enable_shared_from_this<FaceAnalysisOperation> {
public:
    FaceAnalysisOperation(std::weak_ptr<SelvarinAutomationService> receiver, std::weak_ptr<AgentApplication> store,
                          SelvarinAgentRequest request, ProjectRecord project,
                          std::shared_ptr<const ActiveProjectContext> context, platform::Uuid generation,
                          bool started)
        : receiver_(std::move(receiver)),
          store_(std::move(store)),
          request_(std::move(request)),
          project_(std::move(project)),
          context_(std::move(context)),
          generation_(generation),
          started_(started) {}

    // Only sets a flag; the analysis is not stopped here. finish reads the flag once, when the
    // analysis ends, so the "cancelled" record appears then and a later call changes nothing.
    void cancel() override { cancelled_ = true; }

    // Waits for the analysis to end, then finishes.
    void wait(AgentApplication& store) {
        // The callback holds a weak reference, so it does not keep the operation alive. If its
        // owner has dropped it by the time the analysis ends, nothing runs.
        std::weak_ptr<FaceAnalysisOperation> self = weak_from_this();
        store.whenFaceAnalysisEnds([self] {
            if (auto operation = self.lock()) operation->finish();
        });
    }

private:
    void finish() {
        const std::shared_ptr<SelvarinAutomationService> receiver = receiver_.lock();
        if (!receiver) return;
        const std::shared_ptr<AgentApplication> store = store_.lock();
        // With the application gone there is no project to check and no status to set, but the
        // slot must still be given back.
        if (!store) return receiver->endOperation();
        try {
            // Thrown rather than handled here, so that cancellation and failure share the path
            // through ending.
            if (cancelled_) throw OperationCancelled{};
            const Json record = finalRecord(*receiver, *store);
            store->setAgentStatus(AgentCompletionMessage::make(record));
        } catch (...) {
            ending(*receiver, *store, std::current_exception());
        }
        // Reached on success, failure and cancellation alike. It comes after the record and
        // status, so a new operation cannot begin before this one has reported.
        receiver->endOperation();
    }

    Json finalRecord(SelvarinAutomationService& receiver, AgentApplication& store) {
        const ProjectRecord* project = store.project();
        // The context is compared by pointer, so a project closed and opened again counts as
        // changed even with equal contents. The project record is compared by value with the copy
        // from the start, so an edit made during the analysis also ends here instead of being
        // overwritten or judged by an older report.
        if (receiver.stopped() || store.activeContext() != context_ || project == nullptr || *project != project_ ||
            store.faceReviewGeneration() != generation_ || !context_->acceptsWork())
            throw SelvarinAgentFailure::stale();
        const AgentFaceReport* report = store.faceReviewReport();
        // The analysis must have been started by this operation, have run to its end, and cover
        // the whole project: a report on 118 of 120 photos is incomplete. The error carries the
        // face review's own status text to explain why.
        if (!started_ || store.faceReviewLastCompletedGeneration() != generation_ || report == nullptr ||
            report->assetCount() != project_.assets.size())
            throw SelvarinAgentFailure::analysisIncomplete(store.statusInputs().faceReviewStatus);
        // Done before either method uses the report; a failure thrown here ends as a "failed"
        // record.
        report->validateSources(project_, *context_);
        // The plan is made only now, from the report just checked, and goes through the same
        // routine as a proposal sent with "apply".
        if (request_.method == "run")
            return AgentProposalApply::apply(receiver, request_, store.planFaceCullProposal(), store);
        // Analysis alone changes no decisions, hence "saved" false beside "analysisSaved" true;
        // the status line is chosen from these two.
        const Json record = receiver.job(request_, "completed",
                                         Json{{"revision", project_.revision},
                                              {"analyzedAssets", report->assetCount()},
                                              {"saved", false},
                                              {"analysisSaved", true}});
        receiver.publishJob(request_, record);
        return record;
    }

    // Turns whatever finish caught into a status line and a last record. The status gets a prefix
    // on failure, while the record carries the bare message.
    void ending(SelvarinAutomationService& receiver, AgentApplication& store, const std::exception_ptr& error) {
        bool cancelledNow = false;
        std::string message;
        try {
            std::rethrow_exception(error);
        } catch (const OperationCancelled&) {
            cancelledNow = true;
            message = kStopped;
        } catch (...) {
            message = describeError(error);
        }
        store.setAgentStatus(cancelledNow ? std::string(kStopped) : kUnfinished + message);
        const ProjectRecord* project = store.project();
        try {
            // The revision is that of the project open now, which may differ from the one the
            // operation started with, or -1 when none is open.
            receiver.publishJob(request_, receiver.job(request_, cancelledNow ? "cancelled" : "failed",
                                                       Json{{"message", message},
                                                            {"revision", project ? project->revision : -1}}));
        } catch (...) {
            // The record is lost; replay reports the operation as interrupted.
        }
    }

    std::weak_ptr<SelvarinAutomationService> receiver_;
    std::weak_ptr<AgentApplication> store_;
    SelvarinAgentRequest request_;
    ProjectRecord project_;
    std::shared_ptr<const ActiveProjectContext> context_;
    platform::Uuid generation_;
    bool started_;  // the face review took the analysis on
    // Set by cancel and read by finish, both on the main thread, so it needs no lock.
    bool cancelled_ = false;
};

}  // namespace

Json AgentFaceCullingMethods::execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                      AgentApplication& application) {
    const std::string& method = request.method;
    if (method != "propose" && method != "apply" && method != "analyze" && method != "run")
        throw SelvarinAgentFailure::invalid();
    // The arguments are checked before anything is published or loaded.
    std::optional<FaceCullProposal> proposal;
    if (method == "apply") proposal = requestedProposal(request);

    application.holdProjectFaceReport();
    if (method == "propose") {
        const FaceCullProposal planned = application.planFaceCullProposal();
        return Json{{"phase", "proposed"},
                    {"proposal", planned.toJson(platform::JsonCoding::platformDefault())},
                    {"saved", false}};
    }
    // "propose" has returned by now, so it leaves no job record. The other three publish "running"
    // before their work begins.
    const Json running = receiver.job(request, "running", Json::object());
    receiver.publishJob(request, running);
    if (proposal) return AgentProposalApply::apply(receiver, request, *proposal, application);

    const std::shared_ptr<AgentApplication> store = receiver.readyStore(&request);
    const ProjectRecord* project = application.project();
    const std::shared_ptr<const ActiveProjectContext> context = application.activeContext();
    if (project == nullptr || !context) throw SelvarinAgentFailure::stale();
    application.setAgentStatus(method == "run" ? kRunningRun : kRunningAnalysis);
    // The generation is read on both sides of the start. If it is unchanged, the face review did
    // not take the analysis on; the operation is still created, and finish then reports the
    // analysis as incomplete.
    const platform::Uuid before = application.faceReviewGeneration();
    application.analyzeAllFaces();
    const platform::Uuid generation = application.faceReviewGeneration();
    // `*project` is copied, since the live record may change while the analysis runs and the copy
    // is what finish compares against.
    auto operation = std::make_shared<FaceAnalysisOperation>(receiver.weak_from_this(), store, request, *project,
                                                             context, generation, generation != before);
    // The slot is taken and the generation handed over before wait registers the callback, so even
    // a callback that ran at once would find both in place.
    receiver.beginOperation(request.id, operation);
    receiver.setOwnedFaceGeneration(generation);
    operation->wait(application);
    // The same record that was published above; the final one follows under the same request.
    return running;
}

}  // namespace selvarin
