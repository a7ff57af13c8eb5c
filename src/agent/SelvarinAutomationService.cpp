/*
 * Runs the receiver's life, its poll cycle and the gates that requests pass. The main-thread timer
 * encodes the status, then the transport queue writes it and lists the request files, and the
 * listing is posted back to the main thread, where each new file is taken and handed to process.
 * stopped_, transportInFlight_ and transportGeneration_ decide whether a poll may begin and
 * whether its result still counts. A failed poll ends the link through stop, after which start
 * does nothing.
 */
#include "agent/SelvarinAutomationService.h"

#include "agent/AgentLinkFolder.h"
#include "agent/grouping/GroupingValidationCache.h"
#include "model/FocusWorkflowRecord.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SelvarinAgentFiles.h"
#include "storage/locations/AppServices.h"
#include "storage/locations/AppStorageLocations.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <unordered_set>

namespace selvarin {
namespace {

using platform::Json;

// The two factories, transportQueue and activity, are not checked because the constructor replaces
// empty ones with defaults.
void requireServices(const AgentLinkServices& services) {
    if (services.files == nullptr || !services.internalSupport || services.preferences == nullptr ||
        services.mainQueue == nullptr || services.uptime == nullptr || !services.now) {
        throw std::invalid_argument("the agent link needs every service");
    }
}

// Keeps fractions: a time point 1500 ms after the clock's epoch gives 1.5.
double secondsOf(platform::Clock::TimePoint time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

AgentApplicationInfo AgentApplicationInfo::current() {
    std::error_code error;
    // The error_code overload reports an unreadable link through error instead of throwing, and
    // the path is then left empty.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return AgentApplicationInfo{error ? std::string() : executable.string(), std::nullopt};
}

AgentLinkServices AgentLinkServices::of(AppServices& services, platform::MainQueue& mainQueue) {
    AgentLinkServices out;
    out.files = &services.files();
    const platform::Folders folders = services.folders();
    // The folders are captured by value because the function outlives this call; the path itself
    // is worked out only when create calls it.
    out.internalSupport = [folders] { return AppStorageLocations::internalSupport(folders); };
    out.preferences = &services.preferences();
    out.mainQueue = &mainQueue;
    out.uptime = &services.clock();
    out.now = services.now();
    return out;
}

SelvarinAutomationService::SelvarinAutomationService(std::weak_ptr<AgentApplication> store,
                                                     const std::filesystem::path& folder,
                                                     const platform::Uuid& projectID, bool followsCurrentProject,
                                                     AgentLinkServices services)
    : store_(std::move(store)),
      root_(AgentLinkFolder::root(folder)),
      initialProjectID_(projectID),
      followsCurrentProject_(followsCurrentProject),
      services_(std::move(services)) {
    activity_ = services_.activity ? services_.activity() : std::make_unique<AgentResponseActivity>();
    transportQueue_ = services_.transportQueue ? services_.transportQueue() : std::make_shared<SerialTransportQueue>();
    // Shared, because a queued poll holds the inbox while it uses it on the transport queue.
    transportInbox_ = std::make_shared<SelvarinTransportInbox>(*services_.files);
    candidateCatalog_ = std::make_shared<Json>(Json::object());
    groupingValidation_ = std::make_unique<GroupingValidationCache>();
}

std::shared_ptr<SelvarinAutomationService> SelvarinAutomationService::create(std::weak_ptr<AgentApplication> store,
                                                                             const std::filesystem::path& folder,
                                                                             const platform::Uuid& projectID,
                                                                             bool followsCurrentProject,
                                                                             AgentLinkServices services) {
    // Must come before the constructor, which dereferences services_.files.
    requireServices(services);
    // The constructor is private, so make_shared cannot reach it. Shared ownership must exist
    // before start, since armTimer and schedulePoll rely on weak_from_this.
    std::shared_ptr<SelvarinAutomationService> receiver(
        new SelvarinAutomationService(store, folder, projectID, followsCurrentProject, std::move(services)));
    platform::FileSystem& files = *receiver->services_.files;

    const std::filesystem::path support = receiver->services_.internalSupport();
    receiver->ledger_ = support / kLedger;
    receiver->controlLedger_ = support / kControlLedger;
    pathwalk::openDirectory(files, receiver->controlLedger_.string(), true);

    // Stays empty when the store is gone or has no active context; prepare then gets no photo
    // folder to refuse.
    std::optional<std::filesystem::path> photoFolder;
    if (const auto application = store.lock()) {
        if (const auto context = application->activeContext()) photoFolder = context->lease()->root();
    }
    AgentLinkFolder::prepare(files, folder, photoFolder);
    pathwalk::openDirectory(files, receiver->ledger_.string(), true);
    // Taken last, so a throw from any earlier step leaves with no lock held.
    receiver->lockFD_ = AgentLinkFolder::lock(files, receiver->root_);
    return receiver;
}

SelvarinAutomationService::~SelvarinAutomationService() {
    if (timer_) timer_->cancel();
    if (task_) task_->cancel();
    // Queued work carries raw pointers to the services, which are only promised to outlive the
    // receiver, so that work has to finish before the receiver is gone.
    transportQueue_->drain();
}

void SelvarinAutomationService::start() {
    if (stopped_ || timer_) return;
    activity_->begin();
    try {
        // A throw here leaves timer_ unset and the activity ended again, so start can be called
        // once more.
        publishStatus();
    } catch (...) {
        activity_->end();
        throw;
    }
    armTimer();
}

void SelvarinAutomationService::armTimer() {
    // The timer holds only a weak reference; a strong one would keep the receiver alive for as
    // long as it polls.
    const std::weak_ptr<SelvarinAutomationService> weak = weak_from_this();
    timer_ = services_.mainQueue->postAfter(kPollInterval, [weak] {
        const auto receiver = weak.lock();
        if (!receiver || receiver->stopped_ || !receiver->timer_) return;
        // Armed again before polling, because schedulePoll can fail and call stop, which must find
        // the new timer to cancel it. In the other order a timer would be armed on a stopped
        // receiver.
        receiver->armTimer();
        receiver->schedulePoll();
    });
}

void SelvarinAutomationService::stop() {
    if (stopped_) return;
    // Set before anything else, so that a nested call to stop returns at once and no new poll or
    // status write starts during the shutdown.
    stopped_ = true;
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    activity_->end();
    if (task_) task_->cancel();
    transportGeneration_ = platform::Uuid::random();
    // Waits for queued status writes, which could otherwise land after the final "not ready"
    // status and replace it.
    transportQueue_->drain();
    transportInFlight_ = false;
    if (const auto application = store_.lock()) {
        // Cancels the analysis only if the store's current generation is still the one recorded
        // for the agent; a later one belongs to someone else and goes on.
        if (ownedFaceGeneration_ && *ownedFaceGeneration_ == application->faceReviewGeneration()) {
            application->cancelFaceReview();
        }
        // The scan number alone is not enough: the opening must also still be in progress.
        if (ownedOpenGeneration_ && *ownedOpenGeneration_ == application->scanRequest() &&
            application->isOpeningProject()) {
            application->cancelAutomationOpen(*ownedOpenGeneration_);
        }
    }
    try {
        SelvarinAgentFiles::write(*services_.files,
                                  Json{{"version", 1},
                                       {"ready", false},
                                       {"enabled", false},
                                       {"session", session_.text()},
                                       {"updatedAt", nowSince1970()}},
                                  root_ / "state.json", false);
    } catch (const std::exception&) {
        // The final status is a courtesy to the agent; the link is stopped whether or not it is written.
    }
    // Released after the final write, so that this receiver cannot overwrite the status of another
    // one that takes the folder next.
    lockFD_.reset();
}

void SelvarinAutomationService::publishStatus() {
    if (stopped_) return;
    // A status queued earlier would otherwise be written after this newer one and replace it.
    transportQueue_->drain();
    SelvarinAgentFiles::write(*services_.files, statusSnapshot(), root_ / "state.json", false);
}

void SelvarinAutomationService::schedulePoll() {
    if (stopped_ || transportInFlight_) return;
    std::string bytes;
    try {
        // The snapshot reads main-thread state, so it is encoded here and the queue receives only
        // finished bytes.
        bytes = platform::writeJson(statusSnapshot(), platform::JsonWriteOptions::platformDefault());
        if (bytes.size() > SelvarinAgentFiles::kMaxJsonBytes) throw SelvarinAgentFailure::invalid();
    } catch (...) {
        pollFailed(std::current_exception());
        return;
    }
    transportInFlight_ = true;
    const std::weak_ptr<SelvarinAutomationService> weak = weak_from_this();
    // Everything the work needs is copied or shared into it; the receiver is reached only through
    // the weak pointer, back on the main thread.
    transportQueue_->async([weak, generation = transportGeneration_, root = root_, inbox = transportInbox_,
                            bytes = std::move(bytes), files = services_.files, uptime = services_.uptime,
                            mainQueue = services_.mainQueue] {
        auto result = std::make_shared<PollResult>();
        try {
            SelvarinTransportIO::publish(*files, bytes, root);
            result->files = inbox->requests(root, secondsOf(uptime->now()));
            result->metrics = inbox->metrics();
        } catch (...) {
            result->error = std::current_exception();
        }
        // Posted after a failure too, since takePoll is what clears transportInFlight_ and reports
        // the error.
        mainQueue->post([weak, generation, result] {
            if (const auto receiver = weak.lock()) receiver->takePoll(generation, *result);
        });
    });
}

void SelvarinAutomationService::takePoll(const platform::Uuid& generation, const PollResult& result) {
    if (stopped_ || generation != transportGeneration_) return;
    // Cleared before the requests are served, so that an endOperation called meanwhile can start
    // the next poll.
    transportInFlight_ = false;
    if (result.error) {
        pollFailed(result.error);
        return;
    }
    transportMetrics_ = result.metrics;
    bool answered = false;
    std::unordered_set<std::string> served;
    for (const auto& request : result.files) {
        // Serving a request can stop the receiver; the remaining files are then left untaken.
        if (stopped_) break;
        const std::string name = SelvarinTransportIO::requestName(request);
        // A request rewritten beside its taken file is listed twice: served once.
        if (!served.insert(name).second) continue;
        const std::filesystem::path response = root_ / "responses" / name;
        struct stat status {};
        // A request that already has a response file is not run again. With a listing of a, a, b
        // and a response present for b, only a is taken, and once.
        if (services_.files->fstatat(AT_FDCWD, response.c_str(), &status, 0) == 0) continue;
        // Taken before it is read, so that the agent can no longer withdraw it.
        std::optional<std::filesystem::path> taken;
        try {
            taken = SelvarinTransportIO::take(*services_.files, request);
        } catch (...) {
            refuseUntaken(response, std::current_exception());
            // A refusal counts as an answer, so the status is published after it as well.
            answered = true;
            continue;
        }
        if (!taken) continue;  // withdrawn by the agent: nothing runs and nothing answers it
        process(*taken, response);
        answered = true;
    }
    if (answered) publishAfterAnswers();
}

void SelvarinAutomationService::publishAfterAnswers() {
    if (stopped_) return;
    std::string bytes;
    try {
        bytes = platform::writeJson(statusSnapshot(), platform::JsonWriteOptions::platformDefault());
    } catch (...) {
        return;  // the next poll writes the status, and reports what stops it
    }
    // An oversized status is dropped here without an error; the same size in schedulePoll stops
    // the link.
    if (bytes.size() > SelvarinAgentFiles::kMaxJsonBytes) return;
    transportQueue_->async([files = services_.files, bytes = std::move(bytes), root = root_] {
        try {
            SelvarinTransportIO::publish(*files, bytes, root);
        } catch (...) {
            // As above: the next poll's own write reports the failure.
        }
    });
}

void SelvarinAutomationService::pollFailed(const std::exception_ptr& error) {
    if (const auto application = store_.lock()) {
        // Set before stop, so the store shows the reason, the prefix followed by the error's
        // description.
        application->setAgentStatus(std::string(kPollStoppedPrefix) + describeError(error));
    }
    stop();
}

double SelvarinAutomationService::nowSince1970() const { return services_.now().secondsSince1970(); }

// Falls back to the initial project when the store is gone or no project is open, so there is
// always an ID to return.
platform::Uuid SelvarinAutomationService::pinnedProjectID() const {
    if (!followsCurrentProject_) return initialProjectID_;
    const auto application = store_.lock();
    if (!application) return initialProjectID_;
    const ProjectRecord* project = application->project();
    return project ? project->projectID : initialProjectID_;
}

std::shared_ptr<AgentApplication> SelvarinAutomationService::readyStore(const SelvarinAgentRequest* request) const {
    if (stopped_) throw SelvarinAgentFailure::disabled();
    auto application = store_.lock();
    if (!application) throw SelvarinAgentFailure::disabled();
    const ProjectRecord* project = application->project();
    if (project == nullptr) throw SelvarinAgentFailure::disabled();
    // Can refuse only a receiver that does not follow the current project: made for project A, it
    // is disabled while B is open. A following one passes here, and a request naming A then fails
    // below as stale.
    if (project->projectID != pinnedProjectID()) throw SelvarinAgentFailure::disabled();
    const auto context = application->activeContext();
    if (!context) throw SelvarinAgentFailure::disabled();
    if (!context->accepting()) throw SelvarinAgentFailure::disabled();
    if (application->isOpeningProject()) throw SelvarinAgentFailure::disabled();
    if (application->startupRestorePending()) throw SelvarinAgentFailure::disabled();
    if (application->isBundledSample()) throw SelvarinAgentFailure::disabled();
    // Checked last, so stale is reported only when the project itself is ready. A request made at
    // revision 7 is refused once the project is at 8.
    if (request != nullptr && (request->session != session_ || request->projectID != project->projectID ||
                               request->revision != project->revision)) {
        throw SelvarinAgentFailure::stale();
    }
    return application;
}

void SelvarinAutomationService::idle(const AgentApplication& store, bool allowInspection) const {
    if (activeID_) throw SelvarinAgentFailure::busy();
    const AgentWorkState work = store.workState();
    // allowInspection lifts only the singletonReview condition; every other kind of work still
    // refuses.
    if (work.faceReviewBusy || work.faceCullProposalPending || (!allowInspection && work.singletonReview) ||
        work.fileOperationRunning || work.outputPreparationRunning || work.outputPlanShown || work.finishCheckShown ||
        work.liveExposureChanging || work.draftUndoPending || work.explicitDecisionsStaged) {
        throw SelvarinAgentFailure::busy();
    }
}

void SelvarinAutomationService::beginOperation(const platform::Uuid& id, std::shared_ptr<AgentOperationTask> task) {
    // From here until endOperation, idle refuses with busy, and stop and the destructor can cancel
    // the task.
    activeID_ = id;
    task_ = std::move(task);
}

void SelvarinAutomationService::endOperation() {
    activeID_.reset();
    task_.reset();
    // ownedOpenGeneration_ is kept; stop compares it with the current scan before acting on it.
    ownedFaceGeneration_.reset();
    // Comes after the slot is cleared, so waiting requests find the receiver idle. Does nothing
    // when a poll is in flight or the receiver is stopped.
    schedulePoll();
}

}  // namespace selvarin
