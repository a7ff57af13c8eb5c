/*
 * Carries the open project's decisions to Lightroom through a link folder and reads the receipts
 * that come back. A change passes from queueLightroomAutoSync through a pause and a background
 * build to finishHandOver, which publishes it; a repeating poll fetches receipts and updates the
 * status. State changes happen on the main queue, where generations, tokens and the weakly held
 * alive_ pointer sort out late answers. The interaction gate can hold both paths, and a
 * time-limited lease lets a hand-over pass it. Before the project or folder changes hands, running
 * polls are drained so that they cannot act on old values.
 */
#include "lightroom/store/LightroomLink.h"

#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomExplicitRefusal.h"
#include "lightroom/LightroomLinkExport.h"
#include "lightroom/LightroomPeriodicIO.h"
#include "lightroom/LightroomSyncInspector.h"
#include "platform/CancellationError.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/Sha256.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "store/StoreEnvironment.h"
#include "store/StoreSlices.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/opening/ProjectOpening.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace selvarin::lightroom {

namespace {

// An exception_ptr can only be examined by rethrowing it. A null pointer means that nothing
// failed, so it does not count as a cancellation either.
bool isCancellation(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// compare() clamps the length to the text, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// --- The monitor --------------------------------------------------------------------------

bool LightroomSyncMonitor::takeIn(const LightroomSyncReceipts& read, const platform::Date& readAt) {
    // The arrivals record each read before the comparison, even when the judged receipts turn out
    // the same. The return value tells the caller whether anything visible changed and a redraw is
    // due.
    LightroomSyncReceipts judged = arrivals_.record(read, readAt);
    if (judged == receipts_) return false;
    receipts_ = std::move(judged);
    ++generation_;
    return true;
}

// Used where there is no read time to judge by. The arrivals are forgotten even when the receipts
// are equal, so later reads are judged without the earlier ones.
bool LightroomSyncMonitor::setReceipts(LightroomSyncReceipts receipts) {
    arrivals_.reset();
    if (receipts == receipts_) return false;
    receipts_ = std::move(receipts);
    ++generation_;
    return true;
}

// Unlike the two methods above, this moves the generation on without comparing, so storing an
// equal confirmation still counts as a change.
void LightroomSyncMonitor::setLastConfirmation(LightroomSyncConfirmation confirmation) {
    lastConfirmation_ = std::move(confirmation);
    ++generation_;
}

// --- Work in flight -------------------------------------------------------------------------

// One hand-over: the copies it works on and its cancellation.
struct LightroomLink::HandOver {
    // Equals state_.generation while this job is the current one. failHandOver and endHandOver
    // ignore a job whose generation has been replaced.
    platform::Uuid generation;
    std::shared_ptr<ActiveProjectContext> context;
    ProjectRecord project;
    LightroomLinkSettings settings;
    std::string signature;
    // Atomic because the main queue sets it while the background build reads it through the
    // cancellation callback.
    std::atomic<bool> cancelled{false};
    platform::WorkItemHandle pause;

    void cancel() {
        cancelled = true;
        if (pause) pause->cancel();
    }
};

// One poll step and what the cycle captured when it dispatched it.
struct LightroomLink::Poll {
    // Session, project, token and context are compared with the link's own values when the answer
    // arrives. If one of them has changed meanwhile, the answer is dropped.
    platform::Uuid session;
    std::optional<platform::Uuid> projectID;
    std::optional<platform::Uuid> token;
    platform::Uuid generation;
    platform::Date date;
    std::optional<double> lag;  // of the plug-in's receipts here, for the clock line
    std::shared_ptr<ActiveProjectContext> context;
    // ready chooses the status text when the answer comes back; offering decides whether the poll
    // step is given the project's ID. Offering implies ready, but a ready link offers nothing
    // while it is held, preparing or in error.
    bool ready = false;
    bool offering = false;
};

// --- Making ---------------------------------------------------------------------------------

LightroomLink::LightroomLink(StoreCore& core, ProjectOpening& opening, LightroomLinkServices services)
    : core_(core), opening_(opening), services_(std::move(services)) {
    if (services_.bookmarks == nullptr) throw std::invalid_argument("LightroomLink needs a bookmark service");
    if (services_.files == nullptr) services_.files = core_.environment().persistence.files;
    if (services_.files == nullptr) throw std::invalid_argument("LightroomLink needs a file system");
    if (!core_.environment().persistence.defaults) throw std::invalid_argument("LightroomLink needs the preferences");
    // The two are replaced as a pair even if one was supplied, because draining has to wait on the
    // same queue that runs the polls.
    if (!services_.runPoll || !services_.drainPoll) {
        ownPoll_ = std::make_unique<platform::SerialQueue>("Selvarin.lightroom-poll");
        services_.runPoll = [queue = ownPoll_.get()](platform::Work work) { queue->async(std::move(work)); };
        // An empty synchronous item returns after the work queued before it has run, and that wait
        // is what draining relies on.
        services_.drainPoll = [queue = ownPoll_.get()] { queue->sync([] {}); };
    }
    if (!services_.runInBackground) {
        ownBackground_ = std::make_unique<platform::SerialQueue>("Selvarin.lightroom-document");
        services_.runInBackground = [queue = ownBackground_.get()](platform::Work work) {
            queue->async(std::move(work));
        };
    }

    const platform::PreferenceStore& stored = preferences();
    state_.settings = LightroomLinkSettings::load(stored);
    // With nothing stored, the link starts off and the restriction to active work starts on.
    state_.autoEnabled = stored.boolValue(LightroomLinkKeys::kEnabled).value_or(false);
    state_.onlyWhileInteracting = stored.boolValue(LightroomLinkKeys::kOnlyWhileInteracting).value_or(true);
    state_.folderPath = stored.stringValue(LightroomLinkKeys::kFolderPath).value_or("");
    mailbox_ = std::make_unique<LightroomAutoMailbox>(
        LightroomAutoMailbox::Services{*services_.files, preferences(), *services_.bookmarks});

    // The manual exports ask the store through these callbacks at the time of use, so they see the
    // project then open. The callbacks capture this, which is why the destructor releases exports_
    // itself while the link still exists.
    LightroomManualExports::Host host;
    host.mainQueue = &core_.mainQueue();
    host.files = services_.files;
    host.resourceFolder = [this]() -> std::optional<std::filesystem::path> {
        const auto& folder = core_.environment().resourceFolder;
        return folder ? folder() : std::nullopt;
    };
    host.project = [this]() -> const ProjectRecord* { return core_.project() ? &*core_.project() : nullptr; };
    host.activeContext = [this] { return core_.open().activeContext; };
    host.isBundledSample = [this] { return core_.isBundledSample(); };
    host.isOpeningProject = [this] { return core_.openRequest().isOpeningProject; };
    host.isFileOperationRunning = [this] { return core_.isFileOperationRunning(); };
    host.settings = [this] { return state_.settings; };
    host.showError = [this](const std::string& message) { core_.setErrorMessage(message); };
    host.stateChanged = [this] { changed(); };
    platform::MainQueue* queue = &core_.mainQueue();
    // Without a panel service the answer is an empty choice, the same as a cancelled panel.
    // Posting it keeps the completion from running inside the call that asked for the panel.
    host.chooseFolder = services_.chooseFolder ? services_.chooseFolder
                                               : [queue](const LightroomFolderPanel&, LightroomPanelDone done) {
                                                     queue->post([done = std::move(done)] { done(std::nullopt); });
                                                 };
    host.chooseFile = services_.chooseFile ? services_.chooseFile
                                           : [queue](const LightroomSavePanel&, LightroomPanelDone done) {
                                                 queue->post([done = std::move(done)] { done(std::nullopt); });
                                             };
    host.runInBackground = services_.runInBackground;
    exports_ = std::make_unique<LightroomManualExports>(std::move(host));
}

// The order matters. Queued callbacks lock alive_ and then test the pointer inside it, so clearing
// that first turns them into no-ops. The queues go last because draining, and the services copied
// into exports_, may still use them through raw pointers.
LightroomLink::~LightroomLink() {
    *alive_ = nullptr;
    if (handOver_) handOver_->cancel();
    if (timer_) timer_->cancel();
    // No poll step may still use the mailbox once it goes.
    services_.drainPoll();
    exports_.reset();
    ownBackground_.reset();
    ownPoll_.reset();
}

StoreObservation& LightroomLink::observation() const noexcept { return core_; }

std::shared_ptr<LightroomLink> LightroomLink::make(const StoreSlices& slices, LightroomLinkServices services) {
    auto slice = std::make_shared<LightroomLink>(slices.core, slices.opening, std::move(services));
    slices.core.links().linkLightroom(slice->link());
    return slice;
}

void LightroomLink::plugInto(StoreEnvironment& environment, LightroomLinkServices services,
                             std::function<void(LightroomLink&)> made) {
    // The lambda is not mutable, so make() gets a copy of the services on each call and the
    // factory can build more than one link.
    environment.makeLightroomLink = [services = std::move(services),
                                     made = std::move(made)](const StoreSlices& slices) {
        auto slice = make(slices, services);
        if (made) made(*slice);
        return slice;
    };
}

// --- Reading the store ----------------------------------------------------------------------

platform::PreferenceStore& LightroomLink::preferences() const { return *core_.environment().persistence.defaults; }

// Lease deadlines and input ages are measured on this scale, while retries and control records use
// now(). With the steady clock as fallback, setting the system time neither extends nor ends a
// lease.
double LightroomLink::uptime() const {
    if (services_.uptime) return services_.uptime();
    if (const auto& clock = core_.environment().uptime) return std::chrono::duration<double>(clock()).count();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

platform::Date LightroomLink::now() const { return core_.environment().now(); }

bool LightroomLink::analysisRunning() const {
    return core_.links().faceReview().isFaceReviewBusy() ||
           (services_.agentOperationActive && services_.agentOperationActive());
}

bool LightroomLink::preparing() const {
    return core_.openRequest().isOpeningProject || core_.isFileOperationRunning() || opening_.startupRestorePending();
}

// Unconfirmed saves and running file operations are not part of this answer; callers for which
// they matter test them separately.
bool LightroomLink::ready() const {
    const auto& context = core_.open().activeContext;
    return !core_.openRequest().isOpeningProject && !core_.isBundledSample() && context && context->accepting();
}

LightroomGateConditions LightroomLink::gateConditions() const {
    LightroomGateConditions conditions;
    conditions.onlyWhileInteracting = state_.onlyWhileInteracting;
    conditions.analysisRunning = analysisRunning();
    conditions.preparing = preparing();
    conditions.applicationActive = state_.applicationActive;
    // A lease opens the gate only while no face review, project opening, file operation,
    // unconfirmed save or agent operation is in the way. The lease itself stays in place during
    // such work and lets the link pass again afterwards, provided its deadline has not gone by.
    conditions.explicitPassThrough = explicitLightroomSyncActive() && !core_.links().faceReview().isFaceReviewBusy() &&
                                     !core_.openRequest().isOpeningProject && !core_.isFileOperationRunning() &&
                                     !core_.hasUnconfirmedSave() &&
                                     !(services_.agentOperationActive && services_.agentOperationActive());
    return conditions;
}

// A digest of what a hand-over depends on: project, revision, opened context, settings, and each
// asset's ID, path and decision. Turning one asset from keep to reject changes its line and so the
// digest, and so does a different order of assets. There is no value without a project and a
// context.
std::optional<std::string> LightroomLink::signature(const LightroomLinkSettings& settings) const {
    const auto& project = core_.project();
    const auto& context = core_.open().activeContext;
    if (!project || !context) return std::nullopt;
    std::string text;
    // An estimate to avoid repeated growth: 1,000 assets reserve 100,200 bytes. Longer paths still
    // fit, as the string grows when needed.
    text.reserve(200 + project->assets.size() * 100);
    text += project->projectID.text();
    text += '\n';
    text += std::to_string(project->revision);
    text += '\n';
    text += context->generation().text();
    text += '\n';
    try {
        text += settings.encoded();
    } catch (const std::exception&) {
        // An encoding that fails leaves its part empty.
    }
    for (const AssetRecord& asset : project->assets) {
        text += '\n';
        text += asset.id.text();
        text += '|';
        text += asset.currentRelativePath;
        text += '|';
        text += DecisionMapping::decisionWord(asset.review);
    }
    return platform::sha256Hex(text);
}

// --- Publishing -----------------------------------------------------------------------------

void LightroomLink::changed() { core_.markChanged(StoreChange::lightroom); }

// Polls often arrive at the same text again; comparing first avoids announcing a change when there
// is nothing new to draw.
void LightroomLink::setStatus(std::string text) {
    if (state_.autoStatus == text) return;
    state_.autoStatus = std::move(text);
    changed();
}

void LightroomLink::setPending(bool pending) {
    if (state_.interactionPending == pending) return;
    state_.interactionPending = pending;
    changed();
}

// --- The automatic link ---------------------------------------------------------------------

void LightroomLink::queueLightroomAutoSync(bool force) {
    // Decisions whose save is unconfirmed must not leave the app, so this comes before all else.
    // The status is touched only when the link is on, which keeps the text of a link that is
    // switched off.
    if (core_.hasUnconfirmedSave()) {
        if (state_.autoEnabled) setStatus(LightroomLinkTexts::kUnconfirmedSave);
        return;
    }
    if (!state_.autoEnabled) return;
    // Started before the gate is asked, so that a held link still ticks. Those ticks are what
    // notice that the hold has ended.
    if (!state_.timerRunning) startTimer();
    if (lightroomInteractionHoldReason()) {
        // Remembers that a result is waiting. refreshLightroomInteractionGate queues it again once
        // the hold is gone.
        setPending(true);
        suspendLightroomForInteraction();
        return;
    }
    // The hold is over, so the next one has to withdraw the project from the control record again.
    state_.interactionPauseWritten = false;

    const auto& project = core_.project();
    const auto& context = core_.open().activeContext;
    if (!project || !context || core_.isBundledSample() || core_.openRequest().isOpeningProject) {
        setStatus(LightroomLinkTexts::kOpenProject);
        return;
    }
    const LightroomLinkSettings settings = lightroomEffectiveSettings();
    // signature() has no value only without a project or a context, and both cases have returned
    // above.
    std::string newSignature = *signature(settings);
    // The stored signature is that of the last published document, so an equal one means there is
    // nothing new to send. Force skips this test for a retry, a new lease, changed settings or a
    // link just switched on.
    if (!force && state_.signature == newSignature) {
        setPending(false);
        return;
    }

    // A new request replaces a waiting retry. The attempt count stays as it is, so failures in a
    // row keep advancing it until a document is published or the link is switched off.
    state_.retryAt.reset();
    state_.retryReason.reset();
    // The old job is cancelled before the generation changes. Callbacks of that job which are
    // already queued then find the flag set, and they can no longer alter the new job's status.
    cancelHandOver();
    state_.generation = platform::Uuid::random();
    state_.preparing = true;
    state_.lastError.reset();
    // Waits for a running poll, so a step that still offers the project has finished before
    // runHandOver withdraws that offer.
    invalidateLightroomPoll();
    setStatus(LightroomLinkTexts::kQueued);
    changed();

    // The job owns copies of the project and settings, so the background build does not read the
    // store while the user goes on working.
    auto job = std::make_shared<HandOver>();
    job->generation = state_.generation;
    job->context = context;
    job->project = *project;
    job->settings = settings;
    job->signature = std::move(newSignature);
    handOver_ = job;
    // Posted and not called directly, so further requests in the same turn of the main queue
    // cancel this job before it has touched the folder.
    core_.mainQueue().post([alive = std::weak_ptr<LightroomLink*>(alive_), job] {
        if (const auto slice = alive.lock(); slice && *slice) (*slice)->runHandOver(job);
    });
}

// Dropping the pointer alone would not stop the work, since queued callbacks and the background
// build may share the job. They learn of the end through its flag.
void LightroomLink::cancelHandOver() {
    if (handOver_) handOver_->cancel();
    handOver_.reset();
}

// First half of a hand-over: withdraw the offer, then wait. During the pause handOver_ is what
// keeps the job alive. If the withdrawal fails, the job ends here and no document is built.
void LightroomLink::runHandOver(const std::shared_ptr<HandOver>& job) {
    if (job->cancelled) return endHandOver(job);
    // No project is offered while the new file is being prepared.
    try {
        const std::filesystem::path root = mailbox_->root();
        mailbox_->writeControl(state_.session, now(), std::nullopt, root);
    } catch (...) {
        failHandOver(job, std::current_exception());
        return endHandOver(job);
    }
    // A burst of decisions collapses into one hand-over: each new one cancels this pause.
    // The pause holds the job weakly: a cancelled one goes with its last owner.
    job->pause = core_.mainQueue().postAfter(
        kHandOverPause, [alive = std::weak_ptr<LightroomLink*>(alive_), weak = std::weak_ptr<HandOver>(job)] {
            const auto slice = alive.lock();
            const auto held = weak.lock();
            if (slice && *slice && held) (*slice)->buildDocument(held);
        });
}

void LightroomLink::buildDocument(const std::shared_ptr<HandOver>& job) {
    if (job->cancelled) return endHandOver(job);
    platform::FileSystem* files = services_.files;
    platform::MainQueue* queue = &core_.mainQueue();
    // The worker gets the job's copies and two raw pointers; the file system and the main queue
    // must therefore outlive the background work. The link itself is reached again only on the
    // main queue, through the weak pointer.
    services_.runInBackground([files, queue, job, alive = std::weak_ptr<LightroomLink*>(alive_)] {
        std::string document;
        std::exception_ptr failure;
        try {
            // The build can ask this callback whether to go on, so a superseded job need not run
            // to its end.
            document = LightroomLinkExport::document(*files, job->project, job->settings,
                                                     [&job] { return job->cancelled.load(); });
        } catch (...) {
            failure = std::current_exception();
        }
        queue->post([alive, job, document = std::move(document), failure]() mutable {
            if (const auto slice = alive.lock(); slice && *slice)
                (*slice)->finishHandOver(job, std::move(document), failure);
        });
    });
}

void LightroomLink::finishHandOver(const std::shared_ptr<HandOver>& job, std::string document,
                                   std::exception_ptr failure) {
    // A cancelled job ends without an error text, because whoever cancelled it has already set the
    // state that should be shown.
    if (job->cancelled || isCancellation(failure)) return endHandOver(job);
    if (failure) {
        failHandOver(job, failure);
        return endHandOver(job);
    }
    // A document of a state that is no longer the open one is dropped quietly.
    const auto& context = core_.open().activeContext;
    // The whole project record is compared, not just its ID. A decision that changed from keep to
    // hold during the build thus discards the finished document, even though the same project is
    // still open.
    if (core_.hasUnconfirmedSave() || !state_.autoEnabled || lightroomInteractionHoldReason() ||
        core_.openRequest().isOpeningProject || context != job->context || !context || !context->accepting() ||
        !core_.project() || !(*core_.project() == job->project)) {
        return endHandOver(job);
    }
    try {
        // The context must still stand for this project before anything is written. A throw here
        // goes to the same failure handling as a failed write.
        job->context->validateIdentity(job->project);
        const std::filesystem::path root = mailbox_->root();
        // Each publication gets its own token. Receipts can then be tied to this document and not
        // to an earlier one of the same session.
        const platform::Uuid token = platform::Uuid::random();
        // The document goes first and the control record that offers the project second. In the
        // other order, the project would be offered before its new document was there.
        mailbox_->publish(document, state_.session, token, root);
        mailbox_->writeControl(state_.session, now(), job->project.projectID, root);
        // Token and signature are stored only after both writes have succeeded. After a failure
        // the old signature remains, so a later unforced request with new decisions is not taken
        // for one already sent.
        state_.token = token;
        state_.signature = job->signature;
        state_.interactionPending = false;
        state_.retryAt.reset();
        state_.retryReason.reset();
        state_.lastError.reset();
        state_.retryAttempt = 0;
        setStatus(LightroomLinkTexts::kPublished);
        changed();
    } catch (...) {
        failHandOver(job, std::current_exception());
    }
    endHandOver(job);
}

// Sorts a failure into two kinds. Both set lastError, which keeps polls from offering the project;
// a transient one also gets a retry time that scheduleLightroomAutoPoll acts on. Other failures
// wait for a new request.
void LightroomLink::failHandOver(const std::shared_ptr<HandOver>& job, const std::exception_ptr& failure) {
    if (isCancellation(failure)) return;
    // A newer hand-over owns the status.
    if (state_.generation != job->generation) return;
    const std::string description = describeError(failure);
    if (LightroomAutoFailure::isTransient(failure)) {
        // The attempt is advanced before the delay is looked up, so the wait belongs to the new
        // count.
        state_.retryAttempt = LightroomRetry::nextAttempt(state_.retryAttempt);
        state_.retryAt = now().addingSeconds(LightroomRetry::delaySeconds(state_.retryAttempt));
        state_.retryReason = description;
        state_.lastError = description;
        setStatus(LightroomLinkTexts::kRetrying);
    } else {
        state_.lastError = description;
        setStatus(LightroomLinkTexts::kFailedPrefix + description);
    }
    changed();
}

// Called on every way out of a hand-over. A job that ends late must not clear the preparing flag
// of its successor, hence the generation test.
void LightroomLink::endHandOver(const std::shared_ptr<HandOver>& job) {
    if (state_.generation != job->generation) return;
    state_.preparing = false;
    if (handOver_ == job) handOver_.reset();
    changed();
}

// Work in flight is stopped even when the link is off. When it is on, a poll is scheduled at once;
// the unconfirmed save makes it not ready, so it runs without offering a project.
void LightroomLink::pauseLightroomAfterUnconfirmedSave() {
    cancelHandOver();
    state_.generation = platform::Uuid::random();
    state_.preparing = false;
    invalidateLightroomPoll();
    if (!state_.autoEnabled) return;
    setStatus(LightroomLinkTexts::kUnconfirmedSave);
    scheduleLightroomAutoPoll();
}

void LightroomLink::setLightroomAutoEnabled(bool enabled) {
    // Without a stored folder nothing is switched on yet. The panel opens, and useChosenFolder
    // calls back here with true once a folder has been accepted.
    if (enabled && !preferences().dataValue(LightroomAutoMailbox::kFolderBookmarkKey)) {
        chooseLightroomAutoFolder(true);
        return;
    }
    if (!enabled) {
        // Clearing the key as well lets the same finished revision be offered again when the link
        // is switched back on.
        state_.explicitLease.reset();
        state_.completionKey.reset();
    }
    state_.autoEnabled = enabled;
    preferences().setValue(LightroomLinkKeys::kEnabled, enabled);
    changed();
    if (enabled) {
        // The completion is offered before the request is queued, so a new lease already counts
        // when the gate is asked and the effective settings are read.
        offerAutomaticLightroomCompletion(LightroomAutomaticCompletionOrigin::opening);
        queueLightroomAutoSync(true);
        return;
    }
    state_.retryAt.reset();
    state_.retryReason.reset();
    state_.retryAttempt = 0;
    // Polls, hand-over and timer are stopped before the withdrawal below. Otherwise a late step
    // could offer the project again after it.
    invalidateLightroomPoll();
    cancelHandOver();
    state_.generation = platform::Uuid::random();
    state_.preparing = false;
    state_.lastError.reset();
    stopTimer();
    // Without a folder there is nothing to withdraw. If the write fails, the link stays off on
    // this side, and both the status and an error message tell the user.
    if (preferences().dataValue(LightroomAutoMailbox::kFolderBookmarkKey)) {
        try {
            const std::filesystem::path root = mailbox_->root();
            mailbox_->writeControl(state_.session, now(), std::nullopt, root);
        } catch (...) {
            setStatus(LightroomLinkTexts::kSwitchOffFailed);
            core_.setErrorMessage(describeError(std::current_exception()));
            return;
        }
    }
    setStatus(LightroomLinkTexts::kOff);
}

void LightroomLink::chooseLightroomAutoFolder(bool enableAfterSelection) {
    if (!services_.chooseFolder) return;
    services_.chooseFolder(LightroomFolderPanel{LightroomLinkTexts::kFolderPanelTitle,
                                                LightroomLinkTexts::kFolderPanelMessage},
                           [alive = std::weak_ptr<LightroomLink*>(alive_),
                            enableAfterSelection](std::optional<std::filesystem::path> folder) {
                               // The panel may answer long after it was opened. An empty choice or
                               // a link that has gone leaves everything as it was.
                               const auto slice = alive.lock();
                               if (!slice || !*slice || !folder) return;
                               (*slice)->useChosenFolder(*folder, enableAfterSelection);
                           });
}

// Checking the folder and making the bookmark come before any change, so a folder that is refused
// leaves the old one in use and a running link running.
void LightroomLink::useChosenFolder(const std::filesystem::path& folder, bool enableAfterSelection) {
    std::vector<std::uint8_t> bookmark;
    try {
        ::selvarin::LightroomAutoMailbox::validateLinkFolder(folder);
        bookmark = services_.bookmarks->create(folder);
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
        return;
    }
    const bool wasOn = state_.autoEnabled;
    // Switched off while the old bookmark is still stored, so the withdrawal is written to the old
    // folder and not to the new one.
    if (wasOn) setLightroomAutoEnabled(false);
    preferences().setValue(LightroomAutoMailbox::kFolderBookmarkKey, std::move(bookmark));
    preferences().setValue(LightroomLinkKeys::kFolderPath, folder.string());
    state_.folderPath = folder.string();
    // Both describe what was published to the old folder. A kept signature could make an unforced
    // request treat the new folder as up to date.
    state_.token.reset();
    state_.signature.reset();
    changed();
    // Resolves the new bookmark once as a trial. If that fails, the choice stays stored but the
    // link is not switched on.
    try {
        (void)mailbox_->root();
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
        return;
    }
    if (enableAfterSelection || wasOn) setLightroomAutoEnabled(true);
}

// Each firing arms the next one before it polls, so a poll that returns early does not break the
// chain. The flag is tested as well, for a callback that runs after stopTimer.
void LightroomLink::startTimer() {
    state_.timerRunning = true;
    timer_ = core_.mainQueue().postAfter(kPollInterval, [alive = std::weak_ptr<LightroomLink*>(alive_)] {
        const auto slice = alive.lock();
        if (!slice || !*slice) return;
        LightroomLink& link = **slice;
        if (!link.state_.timerRunning) return;
        link.startTimer();
        link.scheduleLightroomAutoPoll();
    });
}

void LightroomLink::stopTimer() {
    if (timer_) timer_->cancel();
    timer_.reset();
    state_.timerRunning = false;
}

// --- The poll cycle -------------------------------------------------------------------------

void LightroomLink::scheduleLightroomAutoPoll() {
    if (!state_.autoEnabled) return;
    // Comes first because it may suspend the link or queue a hand-over; the values captured
    // further down then already show the result.
    refreshLightroomInteractionGate();
    // One step at a time. If the folder is slow, ticks pass without piling up work on the poll
    // queue.
    if (state_.pollInFlight) return;
    // Due as soon as the time is reached, equality included. While something is busy the retry
    // time is kept, so a later tick tries again.
    if (state_.retryAt && !(now() < *state_.retryAt)) {
        if (!lightroomInteractionHoldReason() && !state_.preparing && !core_.links().faceReview().isFaceReviewBusy() &&
            !core_.isFileOperationRunning() && !core_.openRequest().isOpeningProject &&
            !opening_.startupRestorePending() && !core_.hasUnconfirmedSave()) {
            state_.retryAt.reset();
            queueLightroomAutoSync(true);
        }
    }
    const bool isReady = !core_.hasUnconfirmedSave() && ready() && core_.project();
    // A retry queued just above has set preparing, so this same poll no longer offers the project.
    const bool offering =
        isReady && !lightroomInteractionHoldReason() && !state_.preparing && !state_.lastError;

    auto poll = std::make_shared<Poll>();
    poll->session = state_.session;
    if (core_.project()) poll->projectID = core_.project()->projectID;
    poll->token = state_.token;
    poll->generation = state_.pollGeneration;
    poll->date = now();
    // Read here because the monitor belongs to the main queue; the poll step works with the
    // captured number.
    poll->lag = monitor_.arrivals().lag(poll->date);
    poll->context = core_.open().activeContext;
    poll->ready = isReady;
    poll->offering = offering;
    state_.pollInFlight = true;

    LightroomAutoMailbox* mailbox = mailbox_.get();
    platform::MainQueue* queue = &core_.mainQueue();
    services_.runPoll([mailbox, queue, poll, alive = std::weak_ptr<LightroomLink*>(alive_)] {
        LightroomSyncReceipts receipts;
        std::exception_ptr failure;
        try {
            // Without an offer the step still runs and reads receipts, but it is given no project
            // ID.
            receipts = LightroomPeriodicIO::poll(*mailbox, poll->session,
                                                 poll->offering ? poll->projectID : std::nullopt, poll->date,
                                                 poll->lag);
        } catch (...) {
            failure = std::current_exception();
        }
        queue->post([alive, poll, receipts = std::move(receipts), failure]() mutable {
            if (const auto slice = alive.lock(); slice && *slice)
                (*slice)->handlePoll(poll, std::move(receipts), failure);
        });
    });
}

void LightroomLink::handlePoll(const std::shared_ptr<Poll>& poll, LightroomSyncReceipts receipts,
                               std::exception_ptr failure) {
    if (!state_.autoEnabled) return;
    // This return has to come before the flag is cleared: after an invalidation, a newer poll may
    // already be in flight and own it.
    if (state_.pollGeneration != poll->generation) return;
    state_.pollInFlight = false;
    const std::optional<platform::Uuid> projectID =
        core_.project() ? std::optional(core_.project()->projectID) : std::nullopt;
    // The flag is already down at this point, so an answer dropped here does not block the next
    // tick.
    if (state_.session != poll->session || projectID != poll->projectID || state_.token != poll->token ||
        core_.open().activeContext != poll->context)
        return;
    if (failure) {
        setStatus(LightroomLinkTexts::kPollFailedPrefix + describeError(failure));
        // Empty receipts without a read time also reset the arrivals. What was read before the
        // failure can then no longer support a confirmation.
        recordLightroomSyncDetails({});
        return;
    }
    if (core_.hasUnconfirmedSave()) {
        setStatus(LightroomLinkTexts::kUnconfirmedSave);
    } else if (const auto hold = lightroomInteractionHoldReason()) {
        setStatus(*hold);
    } else if (!poll->ready) {
        setStatus(LightroomLinkTexts::kOpenProject);
    } else if (state_.preparing || state_.lastError || !poll->token) {
        // The hand-over in preparation, a stored failure or nothing published yet keeps its text.
    } else {
        // The receipts are handed over directly, since the monitor takes them in only on the last
        // line of this method.
        setStatus(currentLightroomPollStatus(receipts, now()));
    }
    recordLightroomSyncDetails(receipts, poll->date);
}

// The new generation makes an answer that is already posted stale, and draining waits out a step
// that is still running. Only then can the flag be lowered. The caller blocks for as long as that
// step takes.
void LightroomLink::invalidateLightroomPoll() {
    state_.pollGeneration = platform::Uuid::random();
    services_.drainPoll();
    state_.pollInFlight = false;
}

// --- The interaction gate -------------------------------------------------------------------

std::optional<std::string> LightroomLink::lightroomInteractionHoldReason() const {
    return gate_.holdReason(gateConditions(), uptime());
}

void LightroomLink::noteLightroomNativeInteraction() {
    if (!gate_.noteInput(gateConditions(), uptime())) return;
    refreshLightroomInteractionGate();
}

// Leaving the app drops the remembered input, so coming back does not count as work until there is
// new input.
void LightroomLink::setApplicationActive(bool active) {
    state_.applicationActive = active;
    if (!active) gate_.forgetInput();
    refreshLightroomInteractionGate();
}

void LightroomLink::refreshLightroomInteractionGate() {
    // Input from before an analysis never lifts a hold after it.
    if (analysisRunning()) gate_.forgetInput();
    if (!state_.autoEnabled) return;
    if (lightroomInteractionHoldReason()) {
        setPending(true);
        suspendLightroomForInteraction();
        return;
    }
    state_.interactionPauseWritten = false;
    // The pending mark survives both returns below. finishHandOver clears it on publishing, and a
    // due retry makes its own forced request.
    if (!state_.interactionPending) return;
    if (state_.preparing) return;
    if (state_.retryAt) return;
    // Unforced, so if the decisions are the ones last published, this just clears the mark. The
    // next poll then offers the project again without a new document.
    queueLightroomAutoSync(false);
}

void LightroomLink::suspendLightroomForInteraction() {
    if (!state_.autoEnabled) return;
    // The withdrawal is written once per hold, although this method runs on every tick of it. The
    // mark is set after the write, so a failed one is tried again at the next refresh.
    if (!state_.interactionPauseWritten) {
        cancelHandOver();
        state_.generation = platform::Uuid::random();
        state_.preparing = false;
        invalidateLightroomPoll();
        try {
            const std::filesystem::path root = mailbox_->root();
            mailbox_->writeControl(state_.session, now(), std::nullopt, root);
        } catch (...) {
            setStatus(LightroomLinkTexts::kPauseFailedPrefix + describeError(std::current_exception()));
            return;
        }
        state_.interactionPauseWritten = true;
    }
    setStatus(lightroomInteractionHoldReason().value_or(LightroomLinkTexts::kWaitingForInput));
}

void LightroomLink::setLightroomInteractionOnly(bool on) {
    state_.onlyWhileInteracting = on;
    preferences().setValue(LightroomLinkKeys::kOnlyWhileInteracting, on);
    changed();
    // Marked as pending so that the refresh asks for a hand-over if the new choice opens the gate.
    // If nothing has changed since the last publication, the request ends at the signature test.
    setPending(true);
    refreshLightroomInteractionGate();
}

// --- Explicit hand-overs and automatic completion ------------------------------------------

bool LightroomLink::explicitLightroomSyncActive() const {
    // A lease counts only while its time runs, it matches the open project and the settings equal
    // those it began with. Editing a setting thus ends its effect at once, even though the record
    // stays in the state.
    const auto& lease = state_.explicitLease;
    if (!lease || !lease->runningAt(uptime())) return false;
    const auto& project = core_.project();
    return lease->matches(project ? &*project : nullptr) && lease->settings == state_.settings;
}

// The lease's own choice replaces the setting while it is in force. With adding switched on but a
// lease begun for registered photos only, documents are built without adding until the lease ends.
LightroomLinkSettings LightroomLink::lightroomEffectiveSettings() const {
    LightroomLinkSettings settings = state_.settings;
    if (explicitLightroomSyncActive()) settings.addMissingPhotos = state_.explicitLease->includesUnregistered;
    return settings;
}

LightroomExplicitLease LightroomLink::beginExplicitLightroomSync(const platform::Uuid& operationID,
                                                                 bool includeUnregistered) {
    // The reasons the user can act on are named; the rest is being busy.
    if (!state_.autoEnabled) throw LightroomExplicitRefusal::linkOff();
    const auto& project = core_.project();
    if (!project) throw LightroomExplicitRefusal::noProject();
    const auto& context = core_.open().activeContext;
    if (!context || !context->accepting() || core_.isBundledSample() || core_.openRequest().isOpeningProject ||
        opening_.startupRestorePending() || core_.isFileOperationRunning() ||
        core_.links().faceReview().isFaceReviewBusy() ||
        (services_.agentOperationActive && services_.agentOperationActive()) || core_.hasExplicitDecisions() ||
        core_.hasUnconfirmedSave())
        throw SelvarinAgentFailure::busy();
    // Repeating a request with the same operation ID and the same choice returns the running
    // lease, so a caller can ask twice without starting over. The same ID with the other choice is
    // refused as busy.
    if (state_.explicitLease && state_.explicitLease->operationID == operationID && explicitLightroomSyncActive()) {
        if (state_.explicitLease->includesUnregistered == includeUnregistered) return *state_.explicitLease;
        throw SelvarinAgentFailure::busy();
    }
    if (includeUnregistered && !state_.settings.addMissingPhotos) throw LightroomExplicitRefusal::unregisteredOff();
    if (explicitLightroomSyncActive()) throw SelvarinAgentFailure::busy();

    // The identity check and the recovery snapshot may throw. They come before the session, token
    // and lease are touched, so a failure leaves the link as it was.
    context->validateIdentity(*project);
    StoreCore::SnapshotWrite proven;
    proven.proveUpdate = true;
    core_.writeRecoverySnapshot(*project, core_.open().extensionRecord, core_.open().v12Record, std::move(proven));

    LightroomExplicitLease lease;
    lease.operationID = operationID;
    lease.projectID = project->projectID;
    lease.revision = project->revision;
    // Counted from uptime(), the same scale explicitLightroomSyncActive measures on. The length
    // depends on whether unregistered photos are included.
    lease.deadline = uptime() + LightroomExplicitLease::lengthSeconds(includeUnregistered);
    lease.settings = state_.settings;
    lease.includesUnregistered = includeUnregistered;
    lease.automaticCompletion = false;

    // Drained before the session changes, so no step of the old session is still running. The new
    // session, the cleared token and the emptied receipts keep earlier answers from confirming
    // this hand-over.
    invalidateLightroomPoll();
    state_.session = platform::Uuid::random();
    state_.signature.reset();
    state_.token.reset();
    if (monitor_.setReceipts({})) changed();
    // The lease must be in place before the request, which asks the gate and reads the effective
    // settings.
    state_.explicitLease = lease;
    changed();
    queueLightroomAutoSync(true);
    return lease;
}

// Works as a toggle: an active hand-over of either kind is stopped and the argument is then
// ignored. Refusals end as an error message and do not reach the caller.
void LightroomLink::requestExplicitLightroomSync(bool includeUnregistered) {
    if (explicitLightroomSyncActive()) {
        stopExplicitLightroomSync();
        return;
    }
    try {
        (void)beginExplicitLightroomSync(platform::Uuid::random(), includeUnregistered);
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
    }
}

void LightroomLink::stopExplicitLightroomSync() {
    const auto& lease = state_.explicitLease;
    // Read before the reset below, because lease refers to that same optional. Forgetting the
    // input means earlier work in the app no longer counts as recent when the gate is asked again.
    if (lease && (lease->includesUnregistered || lease->automaticCompletion)) gate_.forgetInput();
    state_.explicitLease.reset();
    changed();
    refreshLightroomInteractionGate();
}

void LightroomLink::finishExplicitLightroomImport(const LightroomSyncConfirmation& confirmation) {
    if (!explicitLightroomSyncActive()) return;
    const LightroomExplicitLease& lease = *state_.explicitLease;
    // A lease for registered photos alone is not ended by a confirmation; it runs until its
    // deadline, a stop or a mismatch.
    if (!lease.includesUnregistered && !lease.automaticCompletion) return;
    // Project, revision and token must all agree. A receipt for revision 7 does not end a lease
    // taken for revision 8.
    if (confirmation.projectID != lease.projectID || confirmation.revision != lease.revision ||
        !state_.token || confirmation.token != *state_.token)
        return;
    stopExplicitLightroomSync();
}

bool LightroomLink::offerAutomaticLightroomCompletion(LightroomAutomaticCompletionOrigin origin) {
    const auto& project = core_.project();
    if (!state_.autoEnabled || !project) return false;
    // One unreviewed photo is enough to refuse. Held photos count as decided, and a project
    // without photos passes.
    for (const AssetRecord& asset : project->assets)
        if (asset.review == ReviewState::unreviewed) return false;
    const auto& context = core_.open().activeContext;
    if (!context || !context->accepting() || core_.isBundledSample()) return false;
    if (core_.openRequest().isOpeningProject || opening_.startupRestorePending() || core_.isFileOperationRunning() ||
        analysisRunning())
        return false;
    if (core_.hasUnconfirmedSave() || explicitLightroomSyncActive()) return false;
    // A change committed while nobody worked here (the agent's, say) starts nothing.
    if (origin == LightroomAutomaticCompletionOrigin::edit &&
        (!state_.applicationActive || !gate_.recentInput(uptime())))
        return false;
    // Allows one offer per project, revision, opening and settings. If the lease for revision 7 is
    // stopped, asking again at 7 returns false, while revision 8 or a changed setting makes a new
    // key.
    LightroomAutomaticCompletionKey key{project->projectID, project->revision, context->generation(),
                                        state_.settings};
    if (state_.completionKey == key) return false;
    try {
        context->validateIdentity(*project);
    } catch (...) {
        // The key has not been stored yet, so a later call may try the same revision again.
        state_.lastError = describeError(std::current_exception());
        changed();
        return false;
    }
    state_.completionKey = key;
    LightroomExplicitLease lease;
    lease.operationID = platform::Uuid::random();
    lease.projectID = project->projectID;
    lease.revision = project->revision;
    lease.settings = state_.settings;
    lease.includesUnregistered = state_.settings.addMissingPhotos;
    lease.deadline = uptime() + LightroomExplicitLease::lengthSeconds(lease.includesUnregistered);
    lease.automaticCompletion = true;
    state_.explicitLease = lease;
    // Nothing is sent from here. The pending mark makes the next gate refresh queue the hand-over,
    // unless the caller queues one first.
    state_.interactionPauseWritten = false;
    state_.interactionPending = true;
    changed();
    return true;
}

void LightroomLink::Hooks::offerAutomaticLightroomCompletion(Origin origin) {
    (void)slice_.offerAutomaticLightroomCompletion(origin == Origin::userEdit
                                                       ? LightroomAutomaticCompletionOrigin::edit
                                                       : LightroomAutomaticCompletionOrigin::opening);
}

void LightroomLink::Hooks::projectAssigned(const std::optional<ProjectRecord>& project, bool identityChanged) {
    LightroomLinkState& state = slice_.state_;
    // A lease that does not fit the newly assigned project is removed at once instead of waiting
    // for its deadline. The completion key goes only when the identity changes, so ordinary edits
    // do not reopen an offer already made.
    if (state.explicitLease && !state.explicitLease->matches(project ? &*project : nullptr)) {
        state.explicitLease.reset();
        slice_.changed();
    }
    if (identityChanged) state.completionKey.reset();
}

// --- The assessment -------------------------------------------------------------------------

LightroomSyncAssessment LightroomLink::lightroomSyncAssessment() const {
    // The conditions are tested in order of precedence, and the first that applies hides the rest.
    // Until the save is confirmed, not even a matching receipt is reported as success.
    if (core_.hasUnconfirmedSave())
        return {LightroomLinkTexts::kUnconfirmedSave,
                "先にSelvarinの保存済み案件を確認してください。以前の受信記録を最新の反映完了とは扱いません。",
                std::nullopt};
    if (state_.autoEnabled) {
        if (const auto hold = lightroomInteractionHoldReason())
            return {LightroomLinkTexts::kWaitingForInput,
                    *hold + " 保存済みの結果は保持しています。Selvarinで操作を再開すると最新結果を反映します。",
                    std::nullopt};
    }
    // Comes before the inspector because a transient failure sets lastError too; the user should
    // read that a retry is coming and not that the link has failed.
    if (state_.retryAt)
        return {"自動再接続を待機",
                state_.retryReason.value_or("接続情報を更新しています。") + " 必要な操作はありません。自動で再試行します。",
                std::nullopt};
    // This case is recognised only by the opening words of the status text, so a change to that
    // wording has to be made here as well.
    if (state_.autoEnabled && startsWith(state_.autoStatus, "連携状況を確認できません"))
        return {"連携フォルダの確認待ち", state_.autoStatus, std::nullopt};
    const auto& project = core_.project();
    return LightroomSyncInspector::evaluate(
        monitor_.receipts(), {project ? &*project : nullptr, state_.session, state_.token, state_.autoEnabled, ready(),
                              state_.preparing, state_.lastError, now(), &monitor_.arrivals()});
}

std::string LightroomLink::currentLightroomPollStatus(const LightroomSyncReceipts& receipts,
                                                      const platform::Date& at) const {
    if (core_.hasUnconfirmedSave()) return LightroomLinkTexts::kUnconfirmedSave;
    if (const auto hold = lightroomInteractionHoldReason()) return *hold;
    const auto& project = core_.project();
    // A copy, so judging the receipts for the status line does not enter them in the monitor.
    // recordLightroomSyncDetails does that afterwards, and the read is recorded there once.
    LightroomReceiptArrivals arrivals = monitor_.arrivals();
    const LightroomSyncReceipts judged = arrivals.record(receipts, at);
    return LightroomSyncInspector::evaluate(judged, {project ? &*project : nullptr, state_.session, state_.token,
                                                     state_.autoEnabled, ready(), state_.preparing, state_.lastError,
                                                     at, &arrivals})
        .compactTitle();
}

void LightroomLink::recordLightroomSyncDetails(const LightroomSyncReceipts& receipts,
                                              const std::optional<platform::Date>& readAt) {
    // With a read time the receipts are judged by their arrival; without one they replace the old
    // ones and the arrival history starts again.
    if (readAt ? monitor_.takeIn(receipts, *readAt) : monitor_.setReceipts(receipts)) changed();
    const LightroomSyncAssessment assessment = lightroomSyncAssessment();
    if (!assessment.confirmation) return;
    monitor_.setLastConfirmation(*assessment.confirmation);
    changed();
    // Last, because it may end the lease and refresh the gate, which can queue new work. By then
    // the confirmation is stored and announced.
    finishExplicitLightroomImport(*assessment.confirmation);
}

std::optional<LightroomSyncConfirmation> LightroomLink::lightroomPreviousConfirmation() const {
    const auto& confirmation = monitor_.lastConfirmation();
    const auto& project = core_.project();
    // The remembered confirmation outlives a change of project, so it is returned only for the
    // project it belongs to.
    if (!confirmation || !project || confirmation->projectID != project->projectID) return std::nullopt;
    return confirmation;
}

// --- Settings -------------------------------------------------------------------------------

void LightroomLink::setLightroomSettings(const LightroomLinkSettings& settings) {
    // Five stars is the top for all four. Keep and reject start at 0, hold and unreviewed at -1,
    // the choice that leaves Lightroom's rating alone. So -1 is accepted for hold but refused for
    // keep, and one bad value turns down the whole set without a message.
    const auto inRange = [](std::int64_t value, std::int64_t low) { return value >= low && value <= 5; };
    if (!inRange(settings.keepStars, 0) || !inRange(settings.rejectStars, 0) || !inRange(settings.holdStars, -1) ||
        !inRange(settings.unreviewedStars, -1))
        return;
    try {
        // Stored before the state changes, so if storing throws, the page goes on showing the
        // settings that were in force.
        settings.store(preferences());
    } catch (const std::exception&) {
        return;
    }
    state_.settings = settings;
    changed();
    // New settings also take away the effect of a running lease, so this request goes through the
    // gate as an ordinary one.
    queueLightroomAutoSync(true);
}

}  // namespace selvarin::lightroom
