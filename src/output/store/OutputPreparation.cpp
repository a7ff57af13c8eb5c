// The keep-copy preparation: the plan is built on the serial preparation queue
// with a fresh token while the user keeps working, and shown only when the
// project, its folder context and the open's generation are still the ones it
// was built from.
#include "output/store/FileOperations.h"

#include "model/SettingsEnums.h"
#include "output/ExternalCopyService.h"
#include "output/store/ExternalKeepCopy.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/CancellationError.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "store/core/StoreCore.h"
#include "store/display/LoupeDisplay.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"

#include <variant>

namespace selvarin {

namespace {

constexpr const char* kPreparing = "採用コピーの準備中…";
constexpr const char* kCancelled = "採用コピーの準備を取り消しました。写真・採否は変更していません";
constexpr const char* kStopped = "採用コピーの準備を中止しました。写真・採否は変更していません";
constexpr const char* kPlanned = "採用コピーの予定を作成しました";
constexpr const char* kStateChanged = "状態が変わったため採用コピーの準備を中止しました。必要ならもう一度実行してください";

// The project's folder is still the one the context was opened on.
void validateSourceDirectory(const std::shared_ptr<ActiveProjectContext>& context, const ProjectRecord& project) {
    // A project opened without a context has no lease to compare, so it passes unchecked.
    if (!context) return;
    const auto root = context->lease()->root();
    const auto projectID = context->projectID();
    const auto& identity = context->fileIdentity();
    // The path comparison alone would accept another folder put in the same place, so the identity
    // held by the context must also equal the one read from the root now. A context without a
    // project ID or identity counts as a mismatch.
    if (pathtext::standardized(root) != pathtext::standardized(project.projectRootPath) || !projectID ||
        *projectID != project.projectID || !identity || *identity != ProjectAccessCoordinator::identity(root))
        throw AccessFailure::identity();
}

}  // namespace

// One pending edit of any of these kinds is enough. It is tested before a preparation starts and
// again in outputPreparationMatches, so an edit begun while the plan is being built discards that
// plan.
bool FileOperations::hasUnconfirmedOutputEdits() const {
    return loupeDisplay_.liveLoupe().exposure().has_value() || !core_.view().viewPendingKeepIDs.empty() ||
           !core_.view().viewPendingRejectIDs.empty() || core_.view().viewPendingRejectAll;
}

namespace {

// Shared by mayPresentOutputPreparation and outputPreparationRefusal, so both treat the same four
// screens as blocking.
bool screenShown(const ReviewNavigation& navigation, const ProjectOpening& opening) {
    return navigation.state().showingFinishCheck || navigation.state().showingOverviewBoard ||
           navigation.state().showingFaceReview || opening.state().showingStartBoard;
}

}  // namespace

// Asked before the work starts and again when the plan arrives, because a screen may have opened
// in between. A windowBusy callback that was not supplied counts as not busy.
bool FileOperations::mayPresentOutputPreparation() const {
    if (screenShown(navigation_, opening_)) return false;
    const auto& busy = services_.runners.windowBusy;
    return !(busy && busy());
}

// The first reason that applies wins, so an opening project is named before a running file
// operation, and that before a missing project. An empty result means none of these reasons
// applies.
std::optional<std::string> FileOperations::outputPreparationRefusal() const {
    if (core_.openRequest().isOpeningProject) return kOpeningRefusal;
    if (core_.isFileOperationRunning()) return ExternalCopyRun::kBusyRefusal;
    if (!core_.project()) return ExternalCopyRun::kNoProjectRefusal;
    if (hasUnconfirmedOutputEdits()) return kUnconfirmedEditsRefusal;
    if (screenShown(navigation_, opening_)) return kScreenShownRefusal;
    return std::nullopt;
}

// A held token is what marks a preparation as current; without one there is nothing to cancel and
// no message is set.
void FileOperations::cancelOutputPreparation(bool announce) {
    core_.environment().mainQueue->assertMainThread("FileOperations::cancelOutputPreparation");
    if (!state_.outputPreparationCancellation) return;
    // The job keeps its own reference to the token, so it still sees the cancellation after the
    // reset. The reset makes the job's posted completion find a different token and return without
    // touching newer state.
    state_.outputPreparationCancellation->cancel();
    state_.outputPreparationCancellation.reset();
    if (outputPreparationQueue_) outputPreparationQueue_->cancelAll();
    core_.assign(state_.isPreparingOutput, false, StoreChange::fileOperation);
    // While an opening or a file operation is running, the activity text is left alone.
    if (announce && !core_.isFileOperationRunning()
        && !core_.openRequest().isOpeningProject) core_.setActivity(kCancelled);
}

// Decides whether a finished plan may still be used: each condition captured at the start must
// hold now, and one difference is enough to refuse it.
bool FileOperations::outputPreparationMatches(const std::shared_ptr<OutputPreparationCancellation>& token,
                                        const ProjectRecord& project,
                                        const std::shared_ptr<ActiveProjectContext>& context,
                                        const platform::Uuid& generation, bool external) {
    // Tokens are compared as pointers, so a later preparation never matches an earlier one's
    // token.
    if (!token || state_.outputPreparationCancellation != token || token->isCancelled()) return false;
    if (core_.hasUnconfirmedSave() || core_.openRequest().isOpeningProject || core_.isFileOperationRunning()
        || hasUnconfirmedOutputEdits())
        return false;
    if (core_.openRequest().scanRequest != generation) return false;
    // Either the same context object is still open and accepting, or there was none at the start
    // and there is none now.
    if (core_.open().activeContext) {
        if (core_.open().activeContext != context || !core_.open().activeContext->accepting()) return false;
    } else if (context) {
        return false;
    }
    if (core_.externalConfigured() != external) return false;
    // The whole record is compared by value, so a change to any compared part of the project makes
    // the plan stale.
    return core_.project() && *core_.project() == project;
}

void FileOperations::beginOutputPreparation(bool external, const std::optional<ExternalCopyJournal>& resuming) {
    core_.environment().mainQueue->assertMainThread("FileOperations::beginOutputPreparation");
    if (core_.openRequest().isOpeningProject || core_.isFileOperationRunning() || !core_.project()) return;
    if (hasUnconfirmedOutputEdits()) {
        core_.setActivity(kUnconfirmedEditsRefusal);
        return;
    }
    if (!mayPresentOutputPreparation()) return;
    if (external != core_.externalConfigured()) return;
    // Any earlier preparation ends before the new token is stored, so at most one is current. Its
    // plan and chosen destination are dropped too.
    cancelOutputPreparation(true);
    core_.assign(state_.outputPlan, std::nullopt, StoreChange::fileOperation);
    external_->forgetDestination();

    auto token = std::make_shared<OutputPreparationCancellation>();
    // Generation and context are captured on the main thread now and handed to
    // outputPreparationMatches when the job is done.
    const platform::Uuid generation = core_.openRequest().scanRequest;
    const std::shared_ptr<ActiveProjectContext> context = core_.open().activeContext;
    state_.outputPreparationCancellation = token;
    core_.assign(state_.isPreparingOutput, true, StoreChange::fileOperation);
    core_.setActivity(kPreparing);

    // The job reads this copy while the open project may change on the main thread; the same copy
    // is later the baseline for the comparison.
    const ProjectRecord copy = *core_.project();
    const auto keep = core_.environment().persistence;
    const OutputServices services = outputServices();
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    // Lets the completion find out that this object is gone instead of calling into it.
    const std::weak_ptr<FileOperations*> weak = alive_;
    platform::Work job = [=] {
        (void)keep;
        std::variant<OutputPlan, std::exception_ptr> result;
        try {
            if (token->isCancelled()) throw platform::CancellationError();
            validateSourceDirectory(context, copy);
            OutputPlan plan =
                resuming ? ExternalCopyService::resumePlan(*resuming, copy,
                                                           context ? std::optional(context->generation()) : std::nullopt)
                         : OutputService(services).makePlan(copy, outputModeForText(copy.settings.outputMode),
                                                            [token] { return token->isCancelled(); });
            if (token->isCancelled()) throw platform::CancellationError();
            // The folder is checked a second time because it could have been replaced while the
            // plan was being built.
            validateSourceDirectory(context, copy);
            if (external) ExternalCopyService::requireItems(plan);
            result = std::move(plan);
        } catch (...) {
            result = std::current_exception();
        }
        mainQueue->post([=] {
            const auto alive = weak.lock();
            if (!alive) return;
            FileOperations& store = **alive;
            // Cancelled or superseded: the preparing flag may now belong to a newer token, so it
            // must not be cleared here.
            if (store.state_.outputPreparationCancellation != token) return;
            store.core_.assign(store.state_.isPreparingOutput, false, StoreChange::fileOperation);
            if (store.outputPreparationMatches(token, copy, context, generation, external) &&
                store.mayPresentOutputPreparation()) {
                // Failures are shown only if the state still matches; otherwise the state-changed
                // message replaces them.
                if (const auto* error = std::get_if<std::exception_ptr>(&result)) {
                    store.state_.outputPreparationCancellation.reset();
                    try {
                        // Rethrown only to tell a cancellation, which needs no error message, from
                        // a real failure.
                        std::rethrow_exception(*error);
                    } catch (const platform::CancellationError&) {
                        // Cancelled: nothing to show but the stop.
                    } catch (...) {
                        store.core_.setErrorMessage(describeError(*error));
                    }
                    store.core_.setActivity(kStopped);
                    return;
                }
                if (external) {
                    // The token stays held while the destination is chosen.
                    store.external_->presentExternalOutputDestination(std::get<OutputPlan>(result), copy, resuming,
                                                                      token, context, generation);
                    return;
                }
                store.state_.outputPreparationCancellation.reset();
                store.core_.assign(store.state_.outputPlan, std::get<OutputPlan>(result), StoreChange::fileOperation);
                store.core_.setActivity(kPlanned);
                return;
            }
            // The token is still current but the project or the window moved on, so it is released
            // quietly and the reason is given below.
            store.cancelOutputPreparation(false);
            if (!store.core_.isFileOperationRunning()
                && !store.core_.openRequest().isOpeningProject) store.core_.setActivity(kStateChanged);
        });
    };
    // A supplied runner takes the job in place of the queue, which is then not created here.
    if (services_.runners.runOutputPreparation) {
        services_.runners.runOutputPreparation(std::move(job));
        return;
    }
    if (!outputPreparationQueue_)
        outputPreparationQueue_ = std::make_unique<platform::OperationQueue>("Selvarin.output-preparation", 1);
    outputPreparationQueue_->add([job = std::move(job)](const platform::Operation&) { job(); });
}

}  // namespace selvarin
