// The getting-started guide's four guided actions (open a photo folder, try
// the sample, choose an external data folder, import an earlier version's
// records): whether one may begin now, and its beginning, which never runs the
// action while the guide's sheet is on screen. An accepted action notes the
// open project and its revision, marks itself pending, closes the sheet,
// checks every 0.1 s (up to 15 times) for the sheets and modal windows to be
// gone, and runs only if the same project at the same revision is still open
// and nothing is in flight. Main thread only.
//
// What the guided actions ask of the application is GettingStartedHost. The
// store's guidance slice implements it: the store's fields that may hold an
// action back (GettingStartedConditions), the open project's identity and
// revision, whether the window has a sheet or modal window up, the status
// line, the publication of the pending flag, and the four store operations
// the actions end in. Tests give a fake.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "workspace/sheets/GettingStartedAction.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

// The store's fields that hold a guided action back, read now; each true
// refuses every action, in this order of checking.
struct GettingStartedConditions {
    bool hasUnconfirmedSave = false;
    bool startupRestorePending = false;
    bool isOpeningProject = false;
    bool isFileOperationRunning = false;
    bool faceReviewBusy = false;
    bool isPreparingOutput = false;
    bool hasOutputPlan = false;
    bool showingFinishCheck = false;
    bool hasExplicitDecisions = false;
    bool exposureBeingDragged = false;
    bool hasInspectionDraftUndo = false;
    bool hasStorageMigrationOffer = false;
    bool hasCatalogRecoveryOffer = false;
    // Importing records also needs no open project and records free to move.
    bool projectOpen = false;
    bool canTransferSavedRecords = false;
};

// Which project is open, and at which revision.
struct OpenProjectMark {
    platform::Uuid projectID;
    std::int64_t revision = 0;

    friend bool operator==(const OpenProjectMark&, const OpenProjectMark&) = default;
};

class GettingStartedHost {
public:
    virtual ~GettingStartedHost() = default;

    virtual GettingStartedConditions gettingStartedConditions() const = 0;
    // None while no project is open.
    virtual std::optional<OpenProjectMark> openProject() const = 0;
    // The application has a modal window, its key window an attached sheet,
    // or any of its windows one; false without an application object.
    virtual bool sheetOrModalWindowUp() const = 0;
    // The store's one-line status text.
    virtual void setActivity(std::string text) = 0;
    // The store publishes its gettingStartedActionPending field.
    virtual void gettingStartedPendingChanged(bool pending) = 0;

    // The store operations the actions end in; each reports its own refusals.
    virtual void chooseProject() = 0;
    virtual void openBundledSample() = 0;
    virtual void chooseExternalStorage() = 0;
    virtual void importStateBackup() = 0;
};

// Whether `action` may begin: false for all while one is pending or any
// condition holds; importing also needs no open project and free records.
bool canBeginGettingStarted(const GettingStartedConditions& conditions, bool pending, GettingStartedAction action);

class GettingStartedActions;

// An accepted action waiting to run: given to a `schedule` hook in place of
// the built-in wait, which must call run() on the main thread once.
class DeferredGettingStartedAction {
public:
    GettingStartedAction action() const noexcept { return action_; }
    // Clears the pending flag, then runs the action if the same project at the
    // same revision is open and it may still begin; otherwise nothing, with no
    // message. Nothing at all when its actions are gone.
    void run() const;

private:
    friend class GettingStartedActions;
    struct Shared;
    DeferredGettingStartedAction(std::weak_ptr<Shared> shared, std::optional<OpenProjectMark> expected,
                                 GettingStartedAction action, std::function<void(GettingStartedAction)> execute)
        : shared_(std::move(shared)), expected_(expected), action_(action), execute_(std::move(execute)) {}

    std::weak_ptr<Shared> shared_;
    std::optional<OpenProjectMark> expected_;
    GettingStartedAction action_;
    std::function<void(GettingStartedAction)> execute_;
};

class GettingStartedActions {
public:
    using Schedule = std::function<void(DeferredGettingStartedAction)>;
    using Execute = std::function<void(GettingStartedAction)>;

    static constexpr std::chrono::milliseconds kCheckInterval{100};
    static constexpr int kMaxChecks = 15;
    static constexpr const char* kRefused = "未確定の操作や進行中の処理を確認してください。現在の案件は保持しています";
    static constexpr const char* kGaveUp =
        "案内の終了を確認できませんでした。画面を閉じてから「写真フォルダを開く…」を選んでください";

    // `host` and `mainQueue` must outlive these actions.
    GettingStartedActions(GettingStartedHost& host, platform::MainQueue& mainQueue);
    // A wait still running ends quietly; a deferred action kept by a hook does nothing.
    ~GettingStartedActions();
    GettingStartedActions(const GettingStartedActions&) = delete;
    GettingStartedActions& operator=(const GettingStartedActions&) = delete;

    // The store's gettingStartedActionPending.
    bool pending() const;
    bool canBegin(GettingStartedAction action) const;

    // Refused (the refusal text in the status line, `close` not called, false)
    // unless the action may begin. Otherwise notes the open project, sets the
    // pending flag, calls `close`, and hands the deferred action to `schedule`
    // or starts the wait for the sheet; `execute`, when given, is called in
    // place of the store operation. True when accepted.
    bool begin(GettingStartedAction action, const std::function<void()>& close, Schedule schedule = {},
               Execute execute = {});

private:
    void check(std::shared_ptr<DeferredGettingStartedAction> deferred, int count);

    std::shared_ptr<DeferredGettingStartedAction::Shared> shared_;
};

}  // namespace selvarin
