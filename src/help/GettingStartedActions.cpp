/*
 * Takes a guided action from its request to the host operation in two stages. begin() tests the
 * conditions, marks the action pending and closes the guide; then the caller's hook or the
 * repeated timer in check() leads to run(), which tests again before acting. The pending flag, the
 * host and the wait handle sit in one shared block that deferred actions hold only weakly, so one
 * that outlives its GettingStartedActions finds nothing to lock and does nothing.
 */
#include "help/GettingStartedActions.h"

#include <utility>

namespace selvarin {

struct DeferredGettingStartedAction::Shared {
    GettingStartedHost* host;
    platform::MainQueue* mainQueue;
    bool pending = false;
    platform::WorkItemHandle wait;

    // The host hears only real changes, and after the field is set, so a host that reads pending()
    // from the callback gets the new value.
    void setPending(bool on) {
        if (pending == on) return;
        pending = on;
        host->gettingStartedPendingChanged(on);
    }
};

bool canBeginGettingStarted(const GettingStartedConditions& c, bool pending, GettingStartedAction action) {
    if (c.hasUnconfirmedSave || pending || c.startupRestorePending || c.isOpeningProject || c.isFileOperationRunning ||
        c.faceReviewBusy || c.isPreparingOutput || c.hasOutputPlan || c.showingFinishCheck || c.hasExplicitDecisions ||
        c.exposureBeingDragged || c.hasInspectionDraftUndo || c.hasStorageMigrationOffer || c.hasCatalogRecoveryOffer) {
        return false;
    }
    if (action == GettingStartedAction::importRecords) return !c.projectOpen && c.canTransferSavedRecords;
    return true;
}

void DeferredGettingStartedAction::run() const {
    const auto shared = shared_.lock();
    if (!shared) return;
    // Must come before the test below, which refuses while an action is pending: the action would
    // otherwise block itself.
    shared->setPending(false);
    GettingStartedHost& host = *shared->host;
    // Two empty marks compare equal, so an action accepted with no project open still runs if none
    // has been opened since.
    if (host.openProject() != expected_) return;
    if (!canBeginGettingStarted(host.gettingStartedConditions(), shared->pending, action_)) return;
    if (execute_) {
        execute_(action_);
        return;
    }
    switch (action_) {
        case GettingStartedAction::photos: host.chooseProject(); break;
        case GettingStartedAction::sample: host.openBundledSample(); break;
        case GettingStartedAction::storage: host.chooseExternalStorage(); break;
        case GettingStartedAction::importRecords: host.importStateBackup(); break;
    }
}

GettingStartedActions::GettingStartedActions(GettingStartedHost& host, platform::MainQueue& mainQueue)
    : shared_(std::make_shared<DeferredGettingStartedAction::Shared>()) {
    shared_->host = &host;
    shared_->mainQueue = &mainQueue;
}

GettingStartedActions::~GettingStartedActions() {
    if (shared_->wait) shared_->wait->cancel();
}

bool GettingStartedActions::pending() const { return shared_->pending; }

bool GettingStartedActions::canBegin(GettingStartedAction action) const {
    return canBeginGettingStarted(shared_->host->gettingStartedConditions(), shared_->pending, action);
}

bool GettingStartedActions::begin(GettingStartedAction action, const std::function<void()>& close, Schedule schedule,
                                  Execute execute) {
    shared_->mainQueue->assertMainThread("GettingStartedActions::begin");
    if (!canBegin(action)) {
        shared_->host->setActivity(kRefused);
        return false;
    }
    // Noted before `close` runs, so that a project change made during closing also drops the
    // action.
    const std::optional<OpenProjectMark> expected = shared_->host->openProject();
    shared_->setPending(true);
    if (close) close();
    DeferredGettingStartedAction deferred(shared_, expected, action, std::move(execute));
    if (schedule) {
        schedule(std::move(deferred));
    } else {
        check(std::make_shared<DeferredGettingStartedAction>(std::move(deferred)), 0);
    }
    return true;
}

void GettingStartedActions::check(std::shared_ptr<DeferredGettingStartedAction> deferred, int count) {
    std::weak_ptr<DeferredGettingStartedAction::Shared> weakShared = shared_;
    shared_->wait = shared_->mainQueue->postAfter(kCheckInterval, [this, weakShared, deferred, count] {
        const auto shared = weakShared.lock();
        if (!shared) return;
        shared->wait.reset();
        if (!shared->host->sheetOrModalWindowUp()) {
            deferred->run();
            return;
        }
        // `count` starts at 0, so the 15th check has count 14, and 14 + 1 >= 15 ends the wait
        // after about 1.5 s. The flag is cleared here because run() is never reached on this path,
        // and a flag left set would refuse every later action.
        if (count + 1 >= kMaxChecks) {
            shared->setPending(false);
            shared->host->setActivity(kGaveUp);
            return;
        }
        // `this` is alive: the shared state it owns is, and the destructor cancels this wait.
        check(deferred, count + 1);
    });
}

}  // namespace selvarin
