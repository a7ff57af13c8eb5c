// The receiver of the agent link: one object per running link, owned by the
// store. It holds the exclusive lock on the link folder and a process activity
// while it runs, polls "requests" every 0.5 s (the listing and the writing of
// "state.json" on its transport queue, one poll in flight), admits every new
// request file and answers it exactly once in "responses", keeps durable
// receipts so that a repeated request is answered from its record instead of
// running twice, routes admitted requests to their methods, and publishes the
// status the agent reads. Created with `create`, started with `start`, ended
// for good with `stop`. Main thread only; the transport queue touches only
// the copies a poll hands it.
#pragma once

#include "agent/AgentApplication.h"
#include "agent/AgentMethodFamilies.h"
#include "agent/AgentResponseActivity.h"
#include "agent/AgentTransportQueue.h"
#include "agent/SelvarinAgentRequest.h"
#include "agent/SelvarinTransportInbox.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/MainQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

class AppServices;
class GroupingValidationCache;

// Facts about the running application that the status snapshot reports.
struct AgentApplicationInfo {
    std::string bundlePath;                   // where the application is installed
    std::optional<std::string> bundleVersion; // its build number as text, when it has one

    // The running executable's path, and no build number.
    static AgentApplicationInfo current();
};

// What a receiver works with. Every pointer must be set and outlive the
// receivers made with it.
struct AgentLinkServices {
    platform::FileSystem* files = nullptr;
    // The internal support folder (created when missing); throws when it
    // cannot be had.
    std::function<std::filesystem::path()> internalSupport;
    platform::PreferenceStore* preferences = nullptr;
    platform::MainQueue* mainQueue = nullptr;
    const platform::Clock* uptime = nullptr;   // monotonic: the time since boot
    std::function<platform::Date()> now;       // the wall clock
    // A new transport queue for each receiver; none: a worker thread of its own.
    std::function<std::shared_ptr<AgentTransportQueue>()> transportQueue;
    // The process activity of each receiver; none: the default activity.
    std::function<std::unique_ptr<AgentResponseActivity>()> activity;
    AgentApplicationInfo application = AgentApplicationInfo::current();
    AgentMethodFamilies methods;

    // The application's services on `mainQueue`, with no method family.
    static AgentLinkServices of(AppServices& services, platform::MainQueue& mainQueue);
};

class SelvarinAutomationService : public std::enable_shared_from_this<SelvarinAutomationService> {
public:
    static constexpr const char* kLedger = "Selvarin/AgentReceipts/v1";
    static constexpr const char* kControlLedger = "Selvarin/AgentControlReceipts/v1";
    static constexpr platform::Clock::Duration kPollInterval = std::chrono::milliseconds(500);
    static constexpr const char* kPollStoppedPrefix = "連携停止：";

    // Prepares the link folder inside `folder` (refused inside the open photo
    // folder), makes the receipt ledgers and takes the receiver lock. The
    // receiver is not running yet. Throws the folder's refusals,
    // SelvarinAgentFailure::locked when another instance holds the folder,
    // and the errors of making the ledgers; a failed creation holds no lock.
    static std::shared_ptr<SelvarinAutomationService> create(std::weak_ptr<AgentApplication> store,
                                                             const std::filesystem::path& folder,
                                                             const platform::Uuid& projectID,
                                                             bool followsCurrentProject, AgentLinkServices services);
    // Stops the timer and the operation, waits for the transport queue and
    // releases the lock; writes nothing.
    ~SelvarinAutomationService();
    SelvarinAutomationService(const SelvarinAutomationService&) = delete;
    SelvarinAutomationService& operator=(const SelvarinAutomationService&) = delete;

    // Begins the activity, writes "state.json" and starts polling. Nothing on
    // a stopped or running receiver. Throws the write's error (the activity
    // is then ended and no timer runs).
    void start();
    // Ends the receiver for good: the timer, the activity, the operation and
    // any agent-started analysis or opening; the last poll result is dropped;
    // "state.json" says not ready and not enabled; the lock is released.
    // Never fails; a second call does nothing.
    void stop();
    // Writes the status snapshot to "state.json" now (after the transport
    // queue's work). Nothing on a stopped receiver. Throws the write's error.
    void publishStatus();
    // Starts one poll unless one is in flight or the receiver is stopped.
    void schedulePoll();

    // The readiness gate: the store when a project that the agent may work on
    // is open; with a request, also that its session, project and revision
    // match. Throws SelvarinAgentFailure::disabled or ::stale.
    std::shared_ptr<AgentApplication> readyStore(const SelvarinAgentRequest* request) const;
    // The idleness gate: SelvarinAgentFailure::busy while another agent
    // operation or other work of the application is in progress;
    // `allowInspection` lets the one-shot inspection mode pass.
    void idle(const AgentApplication& store, bool allowInspection) const;
    // The project the receiver works on: the open one when it follows the
    // current project, else the one it was made for.
    platform::Uuid pinnedProjectID() const;

    // The JSON object of "state.json". Never fails; reads, changes nothing.
    platform::Json statusSnapshot() const;

    // Admits the request file `request` (the poll hands over each file once
    // it has taken it) and answers it once at `response`.
    // The answer is written on the transport queue, after the work queued
    // before it. Never throws.
    void process(const std::filesystem::path& request, const std::filesystem::path& response);
    // Runs an admitted request (other than the control methods) and returns
    // its result, or throws.
    platform::Json dispatch(const SelvarinAgentRequest& request, AgentApplication& store);

    // The receipt of the operation `id` in the project's ledger folder (the
    // pinned project's when none is given).
    std::filesystem::path receiptPath(const platform::Uuid& id, const std::optional<platform::Uuid>& projectID) const;
    // `fields` with the keys every job record carries set last.
    platform::Json job(const SelvarinAgentRequest& request, std::string_view phase, platform::Json fields) const;
    // Writes the record as the receipt (with the request) and then as the job
    // file. Touches the disk; throws the writes' errors.
    void publishJob(const SelvarinAgentRequest& request, const platform::Json& record);
    // The answer from the request's receipt, or none when its operation is new.
    // Throws SelvarinAgentFailure::conflict for a receipt of other content,
    // and the errors of reading the receipt and of publishing.
    std::optional<platform::Json> replay(const SelvarinAgentRequest& request, const AgentApplication& store);

    // The control receipt of the operation `id`: a file named by it in the
    // control ledger (no project folder).
    std::filesystem::path controlReceiptPath(const platform::Uuid& id) const;
    // Writes the record as the control receipt (with the request) and then as
    // the job file. The ledger folder is not created. Touches the disk;
    // throws the writes' errors.
    void saveControl(const SelvarinAgentRequest& request, const platform::Json& record);
    // The candidates of the last successful project listing: a JSON object
    // from candidate id to candidate, empty at first and lost with the receiver.
    platform::Json& candidateCatalog() noexcept { return *candidateCatalog_; }
    // The receiver's one cache of checked grouping repair plans, empty at
    // first and kept for the receiver's life.
    GroupingValidationCache& groupingValidation() noexcept { return *groupingValidation_; }

    // The long operation the agent runs now (set by the method families).
    // beginOperation fills the slot; endOperation clears it (and the face
    // analysis it owned) and serves the waiting requests at once.
    void beginOperation(const platform::Uuid& id, std::shared_ptr<AgentOperationTask> task);
    void endOperation();
    void setOwnedFaceGeneration(std::optional<platform::Uuid> generation) { ownedFaceGeneration_ = generation; }
    void setOwnedOpenGeneration(std::optional<platform::Uuid> generation) { ownedOpenGeneration_ = generation; }

    const std::optional<platform::Uuid>& activeID() const noexcept { return activeID_; }
    const std::shared_ptr<AgentOperationTask>& task() const noexcept { return task_; }
    const std::optional<platform::Uuid>& ownedFaceGeneration() const noexcept { return ownedFaceGeneration_; }
    const std::optional<platform::Uuid>& ownedOpenGeneration() const noexcept { return ownedOpenGeneration_; }
    const platform::Uuid& session() const noexcept { return session_; }
    const std::filesystem::path& root() const noexcept { return root_; }
    const std::filesystem::path& ledger() const noexcept { return ledger_; }
    const std::filesystem::path& controlLedger() const noexcept { return controlLedger_; }
    bool followsCurrentProject() const noexcept { return followsCurrentProject_; }
    bool stopped() const noexcept { return stopped_; }
    bool running() const noexcept { return timer_ != nullptr; }
    bool transportInFlight() const noexcept { return transportInFlight_; }
    const SelvarinTransportInbox::Metrics& transportMetrics() const noexcept { return transportMetrics_; }
    const AgentResponseActivity& responseActivity() const noexcept { return *activity_; }

private:
    struct PollResult {
        std::exception_ptr error;
        std::vector<std::filesystem::path> files;
        SelvarinTransportInbox::Metrics metrics;
    };

    SelvarinAutomationService(std::weak_ptr<AgentApplication> store, const std::filesystem::path& folder,
                              const platform::Uuid& projectID, bool followsCurrentProject,
                              AgentLinkServices services);

    void armTimer();
    void takePoll(const platform::Uuid& generation, const PollResult& result);
    // After a poll that answered requests: "state.json" written again on the
    // transport queue behind the answers, so that an agent reads the status
    // of the changes it was answered about without waiting for the next poll.
    void publishAfterAnswers();
    void pollFailed(const std::exception_ptr& error);
    double nowSince1970() const;

    // Admission up to the result; throws the refusal.
    platform::Json admit(const std::filesystem::path& request, std::string& digest);
    // Answers a request file that could not be taken with `error`: not executed.
    void refuseUntaken(const std::filesystem::path& response, const std::exception_ptr& error);
    // Queues the writing of one answer.
    void respond(const std::filesystem::path& response, std::shared_ptr<const platform::Json> answer,
                 std::string digest, bool success);

    std::vector<std::string> capabilities() const;
    // The receipt (the record with the request) at `receipt`, then the job file.
    void writeRecord(const SelvarinAgentRequest& request, const platform::Json& record,
                     const std::filesystem::path& receipt);

    // The methods of dispatch itself.
    platform::Json jobMethod(const SelvarinAgentRequest& request, AgentApplication& store);
    platform::Json cancelMethod(const SelvarinAgentRequest& request, AgentApplication& store);
    platform::Json analysisMethod(const SelvarinAgentRequest& request, AgentApplication& store);
    // The undo-history recovery of the culling operations: the completed
    // record when the request's change is already committed, else none.
    std::optional<platform::Json> recoverFromUndoHistory(const SelvarinAgentRequest& request,
                                                         const AgentApplication& store);

    std::weak_ptr<AgentApplication> store_;
    std::filesystem::path root_;
    platform::Uuid initialProjectID_;
    bool followsCurrentProject_;
    AgentLinkServices services_;
    platform::Uuid session_ = platform::Uuid::random();
    std::filesystem::path ledger_;
    std::filesystem::path controlLedger_;
    UniqueFd lockFD_;
    platform::WorkItemHandle timer_;
    std::unique_ptr<AgentResponseActivity> activity_;
    std::shared_ptr<AgentOperationTask> task_;
    std::optional<platform::Uuid> activeID_;
    std::optional<platform::Uuid> ownedFaceGeneration_;
    std::optional<platform::Uuid> ownedOpenGeneration_;
    bool stopped_ = false;
    std::shared_ptr<platform::Json> candidateCatalog_;
    std::unique_ptr<GroupingValidationCache> groupingValidation_;
    std::shared_ptr<AgentTransportQueue> transportQueue_;
    std::shared_ptr<SelvarinTransportInbox> transportInbox_;
    SelvarinTransportInbox::Metrics transportMetrics_;
    platform::Uuid transportGeneration_ = platform::Uuid::random();
    bool transportInFlight_ = false;
};

}  // namespace selvarin
