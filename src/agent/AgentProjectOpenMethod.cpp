#include "agent/AgentProjectOpenMethod.h"

#include "agent/AgentApplication.h"
#include "agent/SelvarinAutomationService.h"
#include "model/ProjectRecord.h"
#include "platform/Error.h"
#include "platform/JsonTree.h"
#include "platform/WorkItem.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace selvarin {
namespace {

using platform::Json;
namespace fs = std::filesystem;

// The link stopped the watcher.
struct OpenCancelled {};

bool sameFolder(const fs::path& a, const fs::path& b) { return pathtext::standardized(a) == pathtext::standardized(b); }

std::optional<std::string> textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::int64_t> integerOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

// Follows one automatic open of the store until it ends, then stores the
// operation's last record and gives the receiver's operation slot back.
class ProjectOpenWatch final : public AgentOperationTask, public std::enable_shared_from_this<ProjectOpenWatch> {
public:
    ProjectOpenWatch(std::weak_ptr<SelvarinAutomationService> receiver, std::weak_ptr<AgentApplication> store,
                     SelvarinAgentRequest request, std::string candidateID, fs::path folder,
                     std::shared_ptr<ActiveProjectContext> context, const AgentProjectOpenSources& sources)
        : receiver_(std::move(receiver)),
          store_(std::move(store)),
          request_(std::move(request)),
          candidateID_(std::move(candidateID)),
          folder_(std::move(folder)),
          context_(std::move(context)),
          mainQueue_(*sources.mainQueue),
          now_(sources.now) {}

    // Starts following the opening `generation`; `failure`: the opening could
    // not even be asked for, and the watcher ends with it at its first check.
    void start(const platform::Uuid& generation, std::exception_ptr failure) {
        generation_ = generation;
        startFailure_ = std::move(failure);
        deadline_ = now_().addingSeconds(AgentProjectOpenMethod::kDeadlineSeconds);
        post();
    }

    // The link stopped: the watcher ends through its failure path at once.
    void cancel() override {
        if (cancelled_) return;
        cancelled_ = true;
        if (pending_) pending_->cancel();
        post();
    }

private:
    void post() {
        const std::weak_ptr<ProjectOpenWatch> weak = weak_from_this();
        mainQueue_.post([weak] {
            if (const auto watch = weak.lock()) watch->check();
        });
    }

    void check() {
        pending_.reset();
        if (ended_) return;
        const std::shared_ptr<SelvarinAutomationService> receiver = receiver_.lock();
        const std::shared_ptr<AgentApplication> store = store_.lock();
        if (!receiver || !store) return;  // the link or the application went first: nothing to report to
        try {
            if (cancelled_) throw OpenCancelled{};
            if (startFailure_) std::rethrow_exception(startFailure_);
            if (store->isOpeningProject() && store->scanRequest() == generation_) {
                if (!(now_() < deadline_)) throw SelvarinAgentFailure::interrupted();
                const std::weak_ptr<ProjectOpenWatch> weak = weak_from_this();
                pending_ = mainQueue_.postAfter(AgentProjectOpenMethod::kCheckInterval, [weak] {
                    if (const auto watch = weak.lock()) watch->check();
                });
                return;
            }
            opened(*receiver, *store);
        } catch (...) {
            failed(*receiver, *store, std::current_exception());
        }
        end(*receiver);
    }

    // The opening ended: it counts only when this very context now holds the project it was made for.
    void opened(SelvarinAutomationService& receiver, AgentApplication& store) {
        const ProjectRecord* project = store.project();
        const std::shared_ptr<const ActiveProjectContext> active = store.activeContext();
        const std::optional<platform::Uuid> contextProject = context_->projectID();
        if (receiver.stopped() || store.scanRequest() != generation_ || active.get() != context_.get() ||
            !sameFolder(context_->root(), folder_) || project == nullptr || !contextProject ||
            project->projectID != *contextProject || store.openingOfferPending())
            throw SelvarinAgentFailure::interrupted();
        context_->validateIdentity(*project);
        Json record = receiver.job(request_, "completed",
                                   Json{{"opened", true},
                                        {"saved", false},
                                        {"projectName", project->originalProjectName},
                                        {"revision", project->revision},
                                        {"assetCount", project->assets.size()},
                                        {"candidateID", candidateID_},
                                        {"changedReviews", false}});
        // The opened project's id, in place of the request's.
        record["projectID"] = project->projectID.text();
        receiver.saveControl(request_, record);
        store.setAgentStatus(AgentProjectOpenMethod::kOpenedStatus);
    }

    void failed(SelvarinAutomationService& receiver, AgentApplication& store, const std::exception_ptr& error) {
        store.cancelAutomationOpen(generation_);
        std::string message;
        try {
            std::rethrow_exception(error);
        } catch (const OpenCancelled&) {
            message = AgentProjectOpenMethod::kStoppedMessage;
        } catch (...) {
            message = describeError(error);
        }
        if (const std::optional<std::string> shown = store.shownErrorMessage(); shown && !shown->empty())
            message = *shown;
        try {
            receiver.saveControl(request_,
                                 receiver.job(request_, "failed", Json{{"saved", false}, {"message", message}}));
        } catch (...) {
            // The record is lost; the receipt still says "running" and is reported as interrupted.
        }
        store.setAgentStatus(AgentProjectOpenMethod::kFailedStatus);
    }

    void end(SelvarinAutomationService& receiver) {
        ended_ = true;
        const std::shared_ptr<ProjectOpenWatch> keep = shared_from_this();  // the slot held the last reference
        receiver.setOwnedOpenGeneration(std::nullopt);
        receiver.endOperation();
    }

    std::weak_ptr<SelvarinAutomationService> receiver_;
    std::weak_ptr<AgentApplication> store_;
    SelvarinAgentRequest request_;
    std::string candidateID_;
    fs::path folder_;
    std::shared_ptr<ActiveProjectContext> context_;
    platform::MainQueue& mainQueue_;
    std::function<platform::Date()> now_;
    platform::Uuid generation_;
    std::exception_ptr startFailure_;
    platform::Date deadline_;
    platform::WorkItemHandle pending_;
    bool cancelled_ = false;
    bool ended_ = false;
};

}  // namespace

AgentProjectOpenSources AgentProjectOpenSources::of(AgentProjectSources projects, ProjectAccessServices access,
                                                    platform::MainQueue& mainQueue,
                                                    std::function<platform::Date()> now) {
    AgentProjectOpenSources out;
    out.projects = std::move(projects);
    out.savedContext = [access](const AccessGrant& grant) { return ProjectAccessCoordinator::activate(grant, access); };
    out.openContext = [access](const fs::path& folder) {
        return ProjectAccessCoordinator::selected(folder, std::nullopt, access);
    };
    out.mainQueue = &mainQueue;
    out.now = std::move(now);
    return out;
}

AgentProjectOpenMethod::AgentProjectOpenMethod(AgentProjectOpenSources sources)
    : sources_(std::move(sources)), locator_(sources_.projects) {
    if (sources_.mainQueue == nullptr || !sources_.now || !sources_.savedContext || !sources_.openContext ||
        !sources_.projects.grants || sources_.projects.files == nullptr)
        throw std::invalid_argument("the agent's opening needs its clocks and providers");
}

Json AgentProjectOpenMethod::execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                     AgentApplication& application) {
    if (request.method != "open" || !request.arguments.candidateID) throw SelvarinAgentFailure::invalid();
    const std::string& candidateID = *request.arguments.candidateID;

    struct stat status {};
    if (sources_.projects.files->fstatat(AT_FDCWD, receiver.controlReceiptPath(request.id).c_str(), &status,
                                         AT_SYMLINK_NOFOLLOW) == 0)
        return fromReceipt(receiver, request);

    // Admission: the request must have seen what is open now, and nothing may be under way.
    const ProjectRecord* project = application.project();
    if (request.projectID != (project ? project->projectID : receiver.session()) ||
        request.revision != (project ? project->revision : 0) || application.isOpeningProject() ||
        application.openingOfferPending())
        throw SelvarinAgentFailure::stale();
    receiver.idle(application, false);

    const AgentOpenTarget target = locator_.locate(receiver, candidateID);
    const Json listed = receiver.candidateCatalog().at(candidateID);

    // Already open: nothing is reopened and nothing else is touched.
    const std::shared_ptr<const ActiveProjectContext> active = application.activeContext();
    if (project && active && sameFolder(active->root(), target.folder) && active->accepting() &&
        textOf(listed, "savedProjectID") == project->projectID.text() &&
        integerOf(listed, "savedRevision") == project->revision) {
        if (ProjectAccessCoordinator::identity(target.library.root) != target.library.identity)
            throw AccessFailure::identity();
        active->validateIdentity(*project);
        Json record = receiver.job(
            request, "completed",
            Json{{"opened", true},
                 {"saved", false},
                 {"alreadyOpen", true},
                 {"changedReviews", false},
                 {"revision", project->revision},
                 {"assetCount", project->assets.size()},
                 {"candidateID", candidateID},
                 {"startupRestorePhase", std::string(rawValue(application.statusInputs().startupRestorePhase))}});
        record["projectID"] = project->projectID.text();
        receiver.saveControl(request, record);
        return record;
    }

    const std::shared_ptr<ActiveProjectContext> context = folderAccess(target);
    const Json running = receiver.job(request, "running", Json{{"candidateID", candidateID}, {"saved", false}});
    receiver.saveControl(request, running);

    auto watch = std::make_shared<ProjectOpenWatch>(receiver.weak_from_this(), application.weakReference(),
                                                    request, candidateID, target.folder, context, sources_);
    receiver.beginOperation(request.id, watch);
    application.closeFaceReview();
    application.clearErrorMessage();
    std::exception_ptr failure;
    try {
        application.openAutomatically(context->root(), context);
    } catch (...) {
        failure = std::current_exception();
    }
    const platform::Uuid generation = application.scanRequest();
    receiver.setOwnedOpenGeneration(generation);
    watch->start(generation, failure);
    return running;
}

Json AgentProjectOpenMethod::fromReceipt(SelvarinAutomationService& receiver,
                                         const SelvarinAgentRequest& request) const {
    const std::string bytes =
        SelvarinAgentFiles::read(*sources_.projects.files, receiver.controlReceiptPath(request.id),
                                 static_cast<std::int64_t>(SelvarinAgentFiles::kMaxJsonBytes), true);
    Json record = platform::parseJson(bytes);
    if (!record.is_object() || record.empty()) throw SelvarinAgentFailure::invalid();
    const std::optional<std::string> stored = textOf(record, "request");
    if (!stored) throw SelvarinAgentFailure::invalid();
    const SelvarinAgentRequest previous = SelvarinAgentRequest::decode(*stored);
    if (previous.method != request.method || previous.arguments.candidateID != request.arguments.candidateID ||
        previous.projectID != request.projectID || previous.revision != request.revision)
        throw SelvarinAgentFailure::conflict();
    record.erase("request");
    if (textOf(record, "phase") == "running" && receiver.activeID() != request.id) record["phase"] = "interrupted";
    return record;
}

std::shared_ptr<ActiveProjectContext> AgentProjectOpenMethod::folderAccess(const AgentOpenTarget& target) const {
    if (!target.savedProjectID) return sources_.openContext(target.folder);
    if (!target.grantID) throw AccessFailure::identity();
    const std::vector<AccessGrant> grants = sources_.projects.grants();
    const auto grant = std::find_if(grants.begin(), grants.end(), [&](const AccessGrant& g) {
        return g.id.text() == *target.grantID && g.projectID && g.projectID->text() == *target.savedProjectID &&
               g.path == target.folder.string();
    });
    if (grant == grants.end()) throw AccessFailure::identity();
    std::shared_ptr<ActiveProjectContext> context = sources_.savedContext(*grant);
    const std::optional<platform::Uuid> bound = context ? context->projectID() : std::nullopt;
    if (!context || !sameFolder(context->root(), target.folder) || !bound || bound->text() != *target.savedProjectID)
        throw AccessFailure::identity();
    return context;
}

}  // namespace selvarin
