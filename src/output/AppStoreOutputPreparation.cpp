// The keep-copy preparation: the plan is built on the serial preparation queue
// with a fresh token while the user keeps working, and shown only when the
// project, its folder context and the open's generation are still the ones it
// was built from.
#include "store/AppStore.h"

#include "model/SettingsEnums.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/CancellationError.h"
#include "platform/Error.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"

#include <variant>

namespace selvarin {

namespace {

constexpr const char* kUnconfirmedEdits = "未確定の採否・調整を確定するか取り消してから、採用コピーを実行してください";
constexpr const char* kPreparing = "採用コピーの準備中…";
constexpr const char* kCancelled = "採用コピーの準備を取り消しました。写真・採否は変更していません";
constexpr const char* kStopped = "採用コピーの準備を中止しました。写真・採否は変更していません";
constexpr const char* kPlanned = "採用コピーの予定を作成しました";
constexpr const char* kStateChanged = "状態が変わったため採用コピーの準備を中止しました。必要ならもう一度実行してください";

// The project's folder is still the one the context was opened on.
void validateSourceDirectory(const std::shared_ptr<ActiveProjectContext>& context, const ProjectRecord& project) {
    // Without a context there is no opened folder to compare with, so the check passes.
    if (!context) return;
    const auto root = context->lease()->root();
    const auto projectID = context->projectID();
    // The context may carry no project ID or no file identity. Either absence counts as a
    // mismatch, so a folder that cannot be proved the same stops the preparation. The identity is
    // read anew from the root, which catches a folder replaced under an unchanged path.
    const auto& identity = context->fileIdentity();
    if (pathtext::standardized(root) != pathtext::standardized(project.projectRootPath) || !projectID ||
        *projectID != project.projectID || !identity || *identity != ProjectAccessCoordinator::identity(root))
        throw AccessFailure::identity();
}

}  // namespace

// An exposure held in the loupe, pending keeps, pending rejects or a pending reject-all each
// count. A plan is built from the project record, so choices still pending would not be in it.
bool AppStore::hasUnconfirmedOutputEdits() const {
    return liveLoupe_.exposure().has_value() || !view_.viewPendingKeepIDs.empty() ||
           !view_.viewPendingRejectIDs.empty() || view_.viewPendingRejectAll;
}

// Asked at the start and again before the result is shown, since a board or review may have opened
// while the plan was being built.
bool AppStore::mayPresentOutputPreparation() const {
    if (review_.showingFinishCheck || review_.showingOverviewBoard || faceWork_.showingFaceReview ||
        opening_.showingStartBoard)
        return false;
    // The hook is optional; when it is unset the window counts as not busy.
    const auto& busy = environment_.fileOperationRunners.windowBusy;
    return !(busy && busy());
}

// Main thread only. The token marks a running preparation, so without one the call does nothing
// and repeating it is harmless. `announce` is false when the caller sets its own status text
// afterwards.
void AppStore::cancelOutputPreparation(bool announce) {
    environment_.mainQueue->assertMainThread("AppStore::cancelOutputPreparation");
    if (!fileOperations_.outputPreparationCancellation) return;
    // The flag is set before the store drops its reference: the job holds the same token and sees
    // the stop, while its later report finds that the token is no longer the store's.
    fileOperations_.outputPreparationCancellation->cancel();
    fileOperations_.outputPreparationCancellation.reset();
    if (outputPreparationQueue_) outputPreparationQueue_->cancelAll();
    assign(fileOperations_.isPreparingOutput, false, StoreChange::fileOperation);
    if (announce && !isFileOperationRunning_ && !opening_.isOpeningProject) setActivity(kCancelled);
}

// Answers whether a finished preparation still belongs to what is on screen. The arguments are the
// values captured at the start, each compared with the live state; one difference is enough to
// discard the result.
bool AppStore::outputPreparationMatches(const std::shared_ptr<OutputPreparationCancellation>& token,
                                        const ProjectRecord& project,
                                        const std::shared_ptr<ActiveProjectContext>& context,
                                        const platform::Uuid& generation, bool external) {
    if (!token || fileOperations_.outputPreparationCancellation != token || token->isCancelled()) return false;
    if (hasUnconfirmedSave() || opening_.isOpeningProject || isFileOperationRunning_ || hasUnconfirmedOutputEdits())
        return false;
    if (opening_.scanRequest != generation) return false;
    // The context is compared by pointer, so reopening the same folder with a new context does not
    // match. Having none is accepted only when there was none at the start as well.
    if (open_.activeContext) {
        if (open_.activeContext != context || !open_.activeContext->accepting()) return false;
    } else if (context) {
        return false;
    }
    if (externalConfigured() != external) return false;
    // The whole record is compared, not only its ID, so an edit that changes the project during
    // the preparation makes the plan stale.
    return project_ && *project_ == project;
}

// Main thread only. Checks the state, replaces a running preparation, then captures everything the
// job needs by value. The job reports back through the main queue, which alone touches the store.
void AppStore::beginOutputPreparation(bool external) {
    environment_.mainQueue->assertMainThread("AppStore::beginOutputPreparation");
    if (opening_.isOpeningProject || isFileOperationRunning_ || !project_) return;
    if (hasUnconfirmedOutputEdits()) {
        setActivity(kUnconfirmedEdits);
        return;
    }
    if (!mayPresentOutputPreparation()) return;
    // `external` is the caller's view of the storage setup; if it no longer agrees with the store,
    // nothing starts.
    if (external != externalConfigured()) return;
    cancelOutputPreparation(true);
    // The earlier plan goes at once, so it cannot be taken for the one now being prepared.
    assign(fileOperations_.outputPlan, std::nullopt, StoreChange::fileOperation);

    auto token = std::make_shared<OutputPreparationCancellation>();
    const platform::Uuid generation = opening_.scanRequest;
    const std::shared_ptr<ActiveProjectContext> context = open_.activeContext;
    fileOperations_.outputPreparationCancellation = token;
    assign(fileOperations_.isPreparingOutput, true, StoreChange::fileOperation);
    setActivity(kPreparing);

    // The worker reads this copy, never the live project, which the user may be changing on the
    // main thread.
    const ProjectRecord copy = *project_;
    // The job does not use this value, but `[=]` captures only what the body names, so
    // `(void)keep` is what makes the job hold it.
    const auto keep = environment_.persistence;
    const OutputServices services = outputServices();
    platform::MainQueue* mainQueue = environment_.mainQueue;
    const std::weak_ptr<AppStore*> weak = alive_;
    platform::Work job = [=] {
        (void)keep;
        std::variant<OutputPlan, std::exception_ptr> result;
        try {
            if (token->isCancelled()) throw platform::CancellationError();
            validateSourceDirectory(context, copy);
            OutputPlan plan = OutputService(services).makePlan(copy, outputModeForText(copy.settings.outputMode),
                                                               [token] { return token->isCancelled(); });
            // makePlan can take a while, so both the stop flag and the folder are checked again
            // before its plan is accepted.
            if (token->isCancelled()) throw platform::CancellationError();
            validateSourceDirectory(context, copy);
            result = std::move(plan);
        } catch (...) {
            // An exception must not leave the job; it travels as a value and is rethrown on the
            // main thread to tell a cancellation from a real error.
            result = std::current_exception();
        }
        mainQueue->post([=] {
            // The store may be gone by now; a dead weak pointer ends the report before the store
            // is touched.
            const auto alive = weak.lock();
            if (!alive) return;
            AppStore& store = **alive;
            // A cancel or a newer preparation has replaced the token. Returning before the next
            // line keeps an old report from clearing the newer one's progress flag.
            if (store.fileOperations_.outputPreparationCancellation != token) return;
            store.assign(store.fileOperations_.isPreparingOutput, false, StoreChange::fileOperation);
            if (store.outputPreparationMatches(token, copy, context, generation, external) &&
                store.mayPresentOutputPreparation()) {
                store.fileOperations_.outputPreparationCancellation.reset();
                if (const auto* error = std::get_if<std::exception_ptr>(&result)) {
                    try {
                        std::rethrow_exception(*error);
                    } catch (const platform::CancellationError&) {
                        // Cancelled: nothing to show but the stop.
                    } catch (...) {
                        store.setErrorMessage(describeError(*error));
                    }
                    store.setActivity(kStopped);
                    return;
                }
                store.assign(store.fileOperations_.outputPlan, std::get<OutputPlan>(result), StoreChange::fileOperation);
                store.setActivity(kPlanned);
                return;
            }
            // Something changed meanwhile, so plan and error alike are dropped. The cancel is
            // silent because the next line gives the reason, unless another operation or an
            // opening now owns the status text.
            store.cancelOutputPreparation(false);
            if (!store.isFileOperationRunning_ && !store.opening_.isOpeningProject) store.setActivity(kStateChanged);
        });
    };
    // A configured runner takes the job in place of the store's own queue; such a job is stopped
    // through its token, not by the queue's cancelAll.
    if (environment_.fileOperationRunners.runOutputPreparation) {
        environment_.fileOperationRunners.runOutputPreparation(std::move(job));
        return;
    }
    if (!outputPreparationQueue_)
        outputPreparationQueue_ = std::make_unique<platform::OperationQueue>("Selvarin.output-preparation", 1);
    outputPreparationQueue_->add([job = std::move(job)](const platform::Operation&) { job(); });
}

}  // namespace selvarin
