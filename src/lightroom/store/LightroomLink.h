// The store's Lightroom Classic link slice: the automatic link that keeps the
// decision file in the mailbox in step with the open project (the signature
// of what was last published, one hand-over at a time with its pause, the
// document built off the main thread, the retry back-off 2, 4, 8, 15 s), the
// 2-second poll cycle that offers the project and reads the plug-in's
// receipts on a serial poll queue, the interaction gate that holds the link
// while the user is not working here, explicit hand-overs and automatic
// completion (leases of 300 or 2,700 s), the sync monitor and the assessment
// every screen shows, the link settings' single write path, and the manual
// export and plug-in extraction. Made by the maker `plugInto` sets in the
// store's environment and owned by the store; it answers the store's
// Lightroom link (StoreLightroomHooks). Published as `lightroom`.
// Main thread only; the document builds and the poll steps run elsewhere on
// copies, and their results apply only while nothing they depend on changed.
#pragma once

#include "lightroom/LightroomAutoMailbox.h"
#include "lightroom/LightroomExplicitLease.h"
#include "lightroom/LightroomInteractionGate.h"
#include "lightroom/LightroomLinkSettings.h"
#include "lightroom/LightroomManualExports.h"
#include "lightroom/LightroomReceiptArrivals.h"
#include "lightroom/LightroomSyncAssessment.h"
#include "lightroom/LightroomSyncReceipts.h"
#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "store/links/StoreHooks.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class ProjectOpening;
class StoreCore;
struct StoreEnvironment;
class StoreObservation;
struct StoreSlices;

namespace platform {
class SerialQueue;
}

}  // namespace selvarin

namespace selvarin::lightroom {

// The user-preference keys of the automatic link.
namespace LightroomLinkKeys {
inline constexpr const char* kEnabled = "Selvarin.lightroomAuto.v1";
inline constexpr const char* kOnlyWhileInteracting = "Selvarin.lightroomAuto.onlyWhileInteracting.v1";
inline constexpr const char* kFolderPath = "Selvarin.lightroomAuto.folderPath.v1";
}  // namespace LightroomLinkKeys

// The automatic link's status texts.
namespace LightroomLinkTexts {
inline constexpr const char* kOff = "自動連携オフ";
inline constexpr const char* kUnconfirmedSave = "保存結果の確認待ち";
inline constexpr const char* kOpenProject = "案件を開くと自動連携します";
inline constexpr const char* kQueued = "選別結果を連携待ち…";
inline constexpr const char* kPublished = "Lightroomの自動連携を待っています";
inline constexpr const char* kRetrying = "自動再接続を待っています";
inline constexpr const char* kFailedPrefix = "自動連携の準備失敗：";
inline constexpr const char* kSwitchOffFailed = "連携停止の記録に失敗";
inline constexpr const char* kPollFailedPrefix = "連携状況を確認できません：";
inline constexpr const char* kPauseFailedPrefix = "反映保留の記録を確認できません：";
inline constexpr const char* kWaitingForInput = "Selvarinでの操作待ち";
inline constexpr const char* kFolderPanelTitle = "Lightroomとの連携フォルダを選ぶ（このコンピュータ内）";
// Lightroom Classic runs on Windows or macOS, so the link folder is one the
// computer it runs on reaches too.
inline constexpr const char* kFolderPanelMessage =
    "Lightroomを使うコンピュータからも開ける共有フォルダ（ネットワーク共有や同期フォルダ）を選んでください。Lightroo"
    "mでも初回だけ同じフォルダを指定します。";
}  // namespace LightroomLinkTexts

// The receipts last read from the mailbox, as they are judged (each of the
// plug-in's the newest that arrived, LightroomReceiptArrivals), the record of
// their arrivals, and the last confirmation of a delivery; each change of the
// receipts or the confirmation renews `generation`, so views redraw only then.
class LightroomSyncMonitor {
public:
    const LightroomSyncReceipts& receipts() const noexcept { return receipts_; }
    const LightroomReceiptArrivals& arrivals() const noexcept { return arrivals_; }
    const std::optional<LightroomSyncConfirmation>& lastConfirmation() const noexcept { return lastConfirmation_; }
    std::uint64_t generation() const noexcept { return generation_; }

    // Takes in the receipts of one read made at `readAt`; true when the
    // receipts to judge changed.
    bool takeIn(const LightroomSyncReceipts& read, const platform::Date& readAt);
    // Replaces the receipts and forgets every arrival (earlier reads no
    // longer count); true when the receipts differ.
    bool setReceipts(LightroomSyncReceipts receipts);
    void setLastConfirmation(LightroomSyncConfirmation confirmation);

private:
    LightroomSyncReceipts receipts_;
    LightroomReceiptArrivals arrivals_;
    std::optional<LightroomSyncConfirmation> lastConfirmation_;
    std::uint64_t generation_ = 0;
};

// The slice's state; `published` fields notify `lightroom`.
struct LightroomLinkState {
    // Published.
    LightroomLinkSettings settings;
    bool autoEnabled = false;
    bool onlyWhileInteracting = true;
    bool interactionPending = false;
    std::string autoStatus = LightroomLinkTexts::kOff;
    std::string folderPath;
    std::optional<LightroomExplicitLease> explicitLease;

    // The automatic link's own (plain).
    platform::Uuid session = platform::Uuid::random();
    platform::Uuid generation = platform::Uuid::random();
    bool preparing = false;
    std::optional<platform::Uuid> token;
    std::optional<std::string> signature;
    std::optional<platform::Date> retryAt;
    int retryAttempt = 0;
    std::optional<std::string> retryReason;
    std::optional<std::string> lastError;
    bool timerRunning = false;
    std::optional<LightroomAutomaticCompletionKey> completionKey;
    bool interactionPauseWritten = false;
    bool applicationActive = true;
    // The poll cycle's.
    platform::Uuid pollGeneration = platform::Uuid::random();
    bool pollInFlight = false;
};

// What the slice works with beyond the store.
struct LightroomLinkServices {
    const platform::BookmarkService* bookmarks = nullptr;  // required; must outlive the slice
    // The file calls of the mailbox and the document; none: the persistence's.
    platform::FileSystem* files = nullptr;
    // Builds decision documents off the main thread; none: a queue of its own.
    std::function<void(platform::Work)> runInBackground;
    // Runs the poll steps one after the other off the main thread, and waits
    // until none runs or waits; none (both): the serial queue "Selvarin.lightroom-poll".
    std::function<void(platform::Work)> runPoll;
    std::function<void()> drainPoll;
    // Whether the agent link runs an operation now; none: never.
    std::function<bool()> agentOperationActive;
    // The folder and file panels; none: nothing is asked (a choice is cancelled).
    std::function<void(const LightroomFolderPanel&, LightroomPanelDone)> chooseFolder;
    std::function<void(const LightroomSavePanel&, LightroomPanelDone)> chooseFile;
    // Seconds of system uptime; none: the store's uptime.
    std::function<double()> uptime;
};

class LightroomLink final : public std::enable_shared_from_this<LightroomLink> {
public:
    static constexpr auto kPollInterval = std::chrono::seconds(2);
    static constexpr auto kHandOverPause = std::chrono::milliseconds(650);

    LightroomLink(StoreCore& core, ProjectOpening& opening, LightroomLinkServices services);
    ~LightroomLink();
    LightroomLink(const LightroomLink&) = delete;
    LightroomLink& operator=(const LightroomLink&) = delete;

    // The slice over `slices`, linked into the core as its Lightroom link.
    static std::shared_ptr<LightroomLink> make(const StoreSlices& slices, LightroomLinkServices services);
    // Sets the environment's maker of this slice, which the store calls once
    // its own slices stand; `made`, when given, is told the new slice.
    static void plugInto(StoreEnvironment& environment, LightroomLinkServices services,
                         std::function<void(LightroomLink&)> made = {});

    const LightroomLinkState& state() const noexcept { return state_; }
    // The store's core the slice works over (the open project, its flags).
    StoreCore& core() const noexcept { return core_; }
    // The store's change notification, for the views that redraw on the link's fields.
    StoreObservation& observation() const noexcept;
    const LightroomSyncMonitor& monitor() const noexcept { return monitor_; }
    const LightroomExportState& exportState() const noexcept { return exports_->state(); }
    // How the store's core reaches this slice.
    StoreLightroomHooks& link() noexcept { return hooks_; }

    // --- The automatic link ------------------------------------------------------------

    // Publishes the open project's decisions when they changed since the last
    // hand-over (`force`: also when not).
    void queueLightroomAutoSync(bool force);
    // A save's outcome is unknown: the hand-over stops and nothing is offered.
    void pauseLightroomAfterUnconfirmedSave();
    // The link's switch; switching on without a link folder asks for one.
    void setLightroomAutoEnabled(bool enabled);
    // Asks for the link folder; the choice arrives in useChosenFolder.
    void chooseLightroomAutoFolder(bool enableAfterSelection);
    void useChosenFolder(const std::filesystem::path& folder, bool enableAfterSelection);

    // --- The poll cycle ------------------------------------------------------------------

    // One cycle: the gate, a due retry, then the poll step off the main thread.
    void scheduleLightroomAutoPoll();
    // Makes a poll in progress meaningless and waits until none runs.
    void invalidateLightroomPoll();

    // --- The interaction gate ------------------------------------------------------------

    void noteLightroomNativeInteraction();
    // The application came to the front (true) or went to the background.
    void setApplicationActive(bool active);
    std::optional<std::string> lightroomInteractionHoldReason() const;
    void refreshLightroomInteractionGate();
    void suspendLightroomForInteraction();
    void setLightroomInteractionOnly(bool on);
    const LightroomInteractionGate& gate() const noexcept { return gate_; }

    // --- Explicit hand-overs and automatic completion ----------------------------------

    bool explicitLightroomSyncActive() const;
    LightroomLinkSettings lightroomEffectiveSettings() const;
    // Starts (or, repeated while it runs, returns) the lease of `operationID`.
    // Throws LightroomExplicitRefusal (link off, no project, unregistered
    // photos switched off), SelvarinAgentFailure::busy, and the errors of the
    // identity check, the save gate, the recovery write and its proof.
    LightroomExplicitLease beginExplicitLightroomSync(const platform::Uuid& operationID, bool includeUnregistered);
    // The user's button: stops the running hand-over, else starts one.
    void requestExplicitLightroomSync(bool includeUnregistered);
    void finishExplicitLightroomImport(const LightroomSyncConfirmation& confirmation);
    bool offerAutomaticLightroomCompletion(LightroomAutomaticCompletionOrigin origin);

    // --- The assessment ------------------------------------------------------------------

    LightroomSyncAssessment lightroomSyncAssessment() const;
    // The status line for the receipts of a poll read at `now` (taken in as
    // the monitor would, without changing it).
    std::string currentLightroomPollStatus(const LightroomSyncReceipts& receipts, const platform::Date& now) const;
    // Records the receipts of a poll read at `readAt` (their arrivals
    // followed), or, without a time, receipts that replace every earlier
    // read (a failed poll's none); a confirmation is published.
    void recordLightroomSyncDetails(const LightroomSyncReceipts& receipts,
                                    const std::optional<platform::Date>& readAt = std::nullopt);
    // The monitor's last confirmation while it belongs to the open project.
    std::optional<LightroomSyncConfirmation> lightroomPreviousConfirmation() const;

    // --- Settings, manual export and plug-in -------------------------------------------

    // Stores and applies `settings` and queues a forced hand-over; silently
    // nothing for stars out of range or a failed encoding.
    void setLightroomSettings(const LightroomLinkSettings& settings);
    void saveLightroomPlugin() { exports_->saveLightroomPlugin(); }
    void exportLightroomDecisions() { exports_->exportLightroomDecisions(); }
    bool canExport() const { return exports_->canExport(); }

    // The signature of the open project with `settings` (64 hex digits); none without a project or context.
    std::optional<std::string> signature(const LightroomLinkSettings& settings) const;

private:
    class Hooks final : public StoreLightroomHooks {
    public:
        explicit Hooks(LightroomLink& slice) : slice_(slice) {}
        void offerAutomaticLightroomCompletion(Origin origin) override;
        void queueLightroomAutoSync(bool force) override { slice_.queueLightroomAutoSync(force); }
        void pauseLightroomAfterUnconfirmedSave() override { slice_.pauseLightroomAfterUnconfirmedSave(); }
        void projectAssigned(const std::optional<ProjectRecord>& project, bool identityChanged) override;
        void refreshLightroomInteractionGate() override { slice_.refreshLightroomInteractionGate(); }

    private:
        LightroomLink& slice_;
    };
    struct HandOver;
    struct Poll;

    LightroomGateConditions gateConditions() const;
    bool analysisRunning() const;
    bool preparing() const;
    bool ready() const;
    double uptime() const;
    platform::Date now() const;
    platform::PreferenceStore& preferences() const;

    void startTimer();
    void stopTimer();
    void runHandOver(const std::shared_ptr<HandOver>& job);
    void buildDocument(const std::shared_ptr<HandOver>& job);
    void finishHandOver(const std::shared_ptr<HandOver>& job, std::string document, std::exception_ptr failure);
    void failHandOver(const std::shared_ptr<HandOver>& job, const std::exception_ptr& failure);
    void endHandOver(const std::shared_ptr<HandOver>& job);
    void cancelHandOver();
    void handlePoll(const std::shared_ptr<Poll>& poll, LightroomSyncReceipts receipts, std::exception_ptr failure);
    void stopExplicitLightroomSync();

    void setStatus(std::string text);
    void setPending(bool pending);
    void changed();

    StoreCore& core_;
    ProjectOpening& opening_;
    LightroomLinkServices services_;
    LightroomLinkState state_;
    LightroomSyncMonitor monitor_;
    LightroomInteractionGate gate_;
    std::unique_ptr<LightroomAutoMailbox> mailbox_;
    std::unique_ptr<LightroomManualExports> exports_;
    std::shared_ptr<HandOver> handOver_;
    platform::WorkItemHandle timer_;
    std::unique_ptr<platform::SerialQueue> ownPoll_;
    std::unique_ptr<platform::SerialQueue> ownBackground_;
    Hooks hooks_{*this};
    // Tells late results whether the slice is still there.
    std::shared_ptr<LightroomLink*> alive_ = std::make_shared<LightroomLink*>(this);
};

}  // namespace selvarin::lightroom
