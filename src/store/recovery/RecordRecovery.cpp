// The recovery command of saved records: choosing a candidate file, the offer
// the sheet shows, its confirmation with the destination of an external copy
// chosen again, the install in the background and the reopening of the photo
// folder; and the offer made when an open stops on a candidate.
#include "store/recovery/RecordRecovery.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/recovery/CatalogRecoveryCandidate.h"
#include "storage/recovery/CatalogRecoveryInstall.h"
#include "storage/recovery/FolderRecoveryDestination.h"
#include "storage/recovery/RecoveryDataFiles.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/images/ImageWork.h"

namespace selvarin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoPhotoFolder =
    "先に対象の写真フォルダを開いてください。失敗した場合も対象を保持して復旧候補を確認できます。";
constexpr const char* kCandidatePanelMessage =
    "検証するprevious・snapshotバックアップ・View・出力journalを選んでください。候補を確認するまで元記録は書き換えません。";
constexpr const char* kCandidatePanelPrompt = "復旧候補を確認";
constexpr const char* kDestinationPanelMessage =
    "復旧する出力journalと同じ出力先を選んでください。既コピーをSHAで照合してから、journalを未完了として復旧します。";
constexpr const char* kDestinationPanelPrompt = "出力先を再照合";
constexpr const char* kInstallProgress = "復旧元とcurrent/previousを保全し、関連写真とstagingを照合中…";
constexpr const char* kInstallDone =
    "記録の保全・照合・復旧が完了しました。旧bytesとstagingはDataのBackups/RecoveryStagingに保持しています。"
    "旧版へは自動同期しません。";
constexpr const char* kInstallFailed =
    "復旧を確定できませんでした。保全した控えを保持し、未確定の場合は通常open/保存を停止します。";
constexpr const char* kCandidateCheckPrefix = "候補の検証：";

}  // namespace

// Callbacks from the panels and the background hold only weak copies of alive_. They lock it on
// the main thread before they touch the object, so one that arrives after the destructor does
// nothing.
RecordRecovery::RecordRecovery(StoreCore& core, ImageWork& images, CatalogRecoveryStoreServices services)
    : core_(core), images_(images), services_(std::move(services)), alive_(std::make_shared<RecordRecovery*>(this)) {}

// Defined here, where SerialQueue is a complete type, as the header only declares it. Members are
// destroyed in reverse order: alive_ goes first, so work that the queue finishes while it is being
// destroyed can no longer reach this object.
RecordRecovery::~RecordRecovery() = default;

void RecordRecovery::setCatalogRecoveryOffer(std::optional<CatalogRecoveryOffer> offer) {
    core_.environment().mainQueue->assertMainThread("RecordRecovery::setCatalogRecoveryOffer");
    core_.assign(state_.catalogRecoveryOffer, std::move(offer), StoreChange::recoveryOffer);
}

// Photo folder and context are replaced together, so they describe the same folder. No change is
// published, unlike in the two setters beside it.
void RecordRecovery::rememberRecoveryTarget(fs::path photo, std::shared_ptr<ActiveProjectContext> context) {
    state_.recoveryPhotoRoot = std::move(photo);
    state_.recoveryContext = std::move(context);
}

void RecordRecovery::setStorageMessage(std::string text) {
    core_.assign(state_.storageMessage, std::move(text), StoreChange::storageMessage);
}

// The result holds the locations as a plain pointer. Whoever takes it to another thread must hold
// the shared pointer as well, as both background jobs below do.
CatalogRecoveryServices RecordRecovery::recoveryServices() {
    return CatalogRecoveryServices{core_.environment().persistence.files,
                                   core_.environment().persistence.locations.get()};
}

void RecordRecovery::runRecoveryWork(platform::Work work) {
    if (services_.runInBackground) {
        services_.runInBackground(std::move(work));
        return;
    }
    // Both callers are on the main thread, so creating the queue on first use needs no lock.
    if (!recoveryQueue_) recoveryQueue_ = std::make_unique<platform::SerialQueue>("Selvarin.catalog-recovery");
    recoveryQueue_->async(std::move(work));
}

void RecordRecovery::proposeInBackground(fs::path source, fs::path photo, std::optional<platform::Uuid> knownID,
                                   std::function<CatalogRecoveryOffer(CatalogRecoveryProposal)> offer,
                                   std::function<void(const std::string&)> refused) {
    // The latest request wins. If A is asked for and then B, the state holds B's ID; A's result
    // finds a different ID and is dropped, whether it is a proposal or a refusal, and B's is then
    // applied.
    const platform::Uuid request = platform::Uuid::random();
    state_.proposalRequest = request;
    const CatalogRecoveryServices services = recoveryServices();
    // The locations are held by the work, so they outlive it whatever happens to the store.
    const std::shared_ptr<PersistenceLocations> locations = core_.environment().persistence.locations;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<RecordRecovery*> weak = alive_;
    // The lambda is mutable so that the two callbacks can be moved on into the main-queue step
    // instead of being copied.
    runRecoveryWork([=, offer = std::move(offer), refused = std::move(refused)]() mutable {
        std::optional<CatalogRecoveryProposal> proposal;
        std::exception_ptr error;
        try {
            proposal = CatalogRecovery::propose(services, source, photo, knownID);
        } catch (...) {
            // The error crosses to the main thread as an exception pointer. After the try block
            // either the proposal or the error is set, and the main-thread step tells success from
            // refusal by the proposal alone.
            error = std::current_exception();
        }
        (void)locations;
        mainQueue->post([=, proposal = std::move(proposal), offer = std::move(offer),
                         refused = std::move(refused)]() mutable {
            const auto alive = weak.lock();
            if (!alive) return;
            RecordRecovery& store = **alive;
            // A newer choice or offer supersedes this one.
            if (store.state_.proposalRequest != request) return;
            // Cleared before the outcome is applied, for a refusal as well, so the state no longer
            // names a request that has been answered.
            store.state_.proposalRequest.reset();
            if (proposal) {
                store.setCatalogRecoveryOffer(offer(std::move(*proposal)));
            } else {
                refused(describeError(error));
            }
        });
    });
}

bool RecordRecovery::canChooseCatalogRecovery() {
    return !core_.openRequest().isOpeningProject && !core_.isFileOperationRunning() && core_.externalConfigured();
}

void RecordRecovery::chooseCatalogRecovery() {
    core_.environment().mainQueue->assertMainThread("RecordRecovery::chooseCatalogRecovery");
    if (!canChooseCatalogRecovery()) return;
    // The open project's folder goes before the remembered one. The context further down is picked
    // by the same test, so folder and context come from the same source and cannot belong to two
    // different projects.
    std::optional<fs::path> photo;
    if (core_.project() && core_.open().activeContext) photo = core_.open().activeContext->root();
    if (!photo) photo = state_.recoveryPhotoRoot;
    if (!photo) {
        core_.setErrorMessage(kNoPhotoFolder);
        return;
    }
    std::shared_ptr<ActiveProjectContext> context =
        core_.project() && core_.open().activeContext ? core_.open().activeContext : state_.recoveryContext;

    RecoveryOpenPanel panel;
    panel.allowedExtensions = {"json"};
    panel.message = kCandidatePanelMessage;
    panel.prompt = kCandidatePanelPrompt;
    try {
        panel.startFolder = SafeProjectPath::resolve("Data", core_.environment().persistence.locations->externalRoot(false, 0));
    } catch (const std::exception&) {
        // The panel opens without a start folder.
    }
    // No request has been made and no offer replaced up to here, so leaving is the same as a
    // cancelled panel.
    if (!services_.showOpenPanel) return;

    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<RecordRecovery*> weak = alive_;
    services_.showOpenPanel(panel, [=](std::optional<fs::path> chosen) {
        if (!chosen) return;
        mainQueue->post([=] {
            const auto alive = weak.lock();
            if (!alive) return;
            RecordRecovery& store = **alive;
            // The lease is taken before the file is looked for, and the callback that builds the
            // offer then carries it. A refused or superseded proposal destroys that callback and
            // with it this hold on the file; a published offer keeps it.
            std::shared_ptr<ProjectAccessLease> lease;
            std::optional<platform::Uuid> knownID;
            try {
                // Access to the chosen file lasts as long as the offer made of it.
                lease = ProjectAccessLease::make(*chosen, true);
                if (!RecoveryDataFiles::present(*store.core_.environment().persistence.files, *chosen))
                    throw AccessFailure::authorization();
                // Without a context the ID stays empty and the candidate is proposed with no known
                // project to hold it against.
                if (context) knownID = context->projectID();
            } catch (...) {
                store.core_.setErrorMessage(describeError(std::current_exception()));
                return;
            }
            store.proposeInBackground(
                *chosen, *photo, knownID,
                [photo = *photo, context, lease](CatalogRecoveryProposal proposal) {
                    return CatalogRecoveryOffer{platform::Uuid::random(), std::move(proposal), photo, context, lease};
                },
                [weak](const std::string& message) {
                    if (const auto living = weak.lock()) (**living).core_.setErrorMessage(message);
                });
        });
    });
}

// Unlike the command, this does not test for an open or a file operation under way, so a call made
// while the failed open still counts as running is not turned away.
void RecordRecovery::offerCatalogRecovery(const CatalogRecoveryIssue& issue, const fs::path& photo,
                                    std::shared_ptr<ActiveProjectContext> context,
                                    std::shared_ptr<ProjectAccessLease> lease) {
    core_.environment().mainQueue->assertMainThread("RecordRecovery::offerCatalogRecovery");
    // Without a candidate nothing is added, and the error message the open may have set stands
    // alone.
    if (!issue.candidate() || !core_.externalConfigured()) return;
    std::optional<platform::Uuid> knownID;
    if (context) knownID = context->projectID();
    const std::weak_ptr<RecordRecovery*> weak = alive_;
    proposeInBackground(
        *issue.candidate(), photo, knownID,
        [photo, context, lease](CatalogRecoveryProposal proposal) {
            return CatalogRecoveryOffer{platform::Uuid::random(), std::move(proposal), photo, context, lease};
        },
        [weak](const std::string& message) {
            const auto alive = weak.lock();
            if (!alive) return;
            RecordRecovery& store = **alive;
            const std::string line = std::string(kCandidateCheckPrefix) + message;
            const auto& shown = store.core_.save().errorMessage;
            // If "A" is shown and the refusal says "B", the result is "A", a line break and the
            // prefixed "B"; if nothing or an empty text is shown, it is the prefixed line alone.
            // The joined text is a new string, finished before the message that `shown` refers to
            // is replaced.
            store.core_.setErrorMessage(shown && !shown->empty() ? *shown + "\n" + line : line);
        });
}

void RecordRecovery::acceptCatalogRecovery(const CatalogRecoveryOffer& offer) {
    core_.environment().mainQueue->assertMainThread("RecordRecovery::acceptCatalogRecovery");
    if (core_.openRequest().isOpeningProject || core_.isFileOperationRunning()) return;
    // The journal decides the path. Without one there is no external copy to check, so the install
    // starts at once with a null destination; with one, the user has to choose the destination
    // folder first.
    const auto& journal = offer.proposal.journal;
    if (!journal) {
        installCatalogRecovery(offer, nullptr);
        return;
    }
    if (!services_.showOpenPanel) return;
    RecoveryOpenPanel panel;
    panel.choosesFolders = true;
    panel.message = kDestinationPanelMessage;
    panel.prompt = kDestinationPanelPrompt;
    panel.startFolder = fs::path(journal->destinationPath);
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<RecordRecovery*> weak = alive_;
    // The capture copies the offer itself, not the reference, so the published offer may be
    // replaced or dropped while the panel is up. The copy also keeps the lease on the candidate
    // file.
    services_.showOpenPanel(panel, [=](std::optional<fs::path> chosen) {
        if (!chosen) return;
        mainQueue->post([=] {
            const auto alive = weak.lock();
            if (!alive) return;
            RecordRecovery& store = **alive;
            std::shared_ptr<const CatalogRecoveryDestination> destination;
            try {
                const auto& make = store.services_.makeDestination;
                // A given makeDestination may refuse the folder by throwing. The offer is dropped
                // only in installCatalogRecovery, so after a refusal it is still published and can
                // be confirmed again with another folder.
                destination = make ? make(*chosen, offer.proposal.project)
                                   : std::make_shared<FolderRecoveryDestination>(
                                         *store.core_.environment().persistence.files, *chosen);
            } catch (...) {
                store.core_.setErrorMessage(describeError(std::current_exception()));
                return;
            }
            // Tested a second time because an open or a file operation may have begun while the
            // panel was up. The offer stays in that case too.
            if (store.core_.openRequest().isOpeningProject || store.core_.isFileOperationRunning()) return;
            store.installCatalogRecovery(offer, std::move(destination));
        });
    });
}

void RecordRecovery::installCatalogRecovery(const CatalogRecoveryOffer& confirmed,
                                      std::shared_ptr<const CatalogRecoveryDestination> output) {
    // `confirmed` may be the published offer itself, which is dropped next.
    const CatalogRecoveryOffer offer = confirmed;
    // The sheet closes before the work starts, so the same offer cannot be confirmed twice from
    // it. The local copy keeps the proposal, the context and the lease for the background step.
    setCatalogRecoveryOffer(std::nullopt);
    images_.cancelImagePreparation();
    core_.setStorageBusy(true);
    setStorageMessage(kInstallProgress);

    const CatalogRecoveryServices services = recoveryServices();
    const std::shared_ptr<PersistenceLocations> locations = core_.environment().persistence.locations;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<RecordRecovery*> weak = alive_;
    // Offer and destination are captured by value, so the lease and the object behind output.get()
    // last until apply() has returned, even if the store is gone by then.
    runRecoveryWork([=] {
        std::exception_ptr error;
        try {
            // The destination is null for a candidate without a journal.
            CatalogRecovery::apply(services, offer.proposal, output.get());
        } catch (...) {
            error = std::current_exception();
        }
        (void)locations;
        mainQueue->post([=] {
            const auto alive = weak.lock();
            if (!alive) return;
            RecordRecovery& store = **alive;
            // Cleared on both outcomes and before the reopening, so the open does not begin under
            // the flag this install set.
            store.core_.setStorageBusy(false);
            if (!error) {
                store.setStorageMessage(kInstallDone);
                // The installed records are read by an ordinary open, as the user's own.
                if (store.services_.reopen)
                    store.services_.reopen(offer.photo, offer.context);
                else
                    store.core_.followers().reopenProject(offer.photo, offer.context);
                return;
            }
            // The storage message gets the reason alone, while the error message puts the fixed
            // sentence on a line above it.
            const std::string message = describeError(error);
            store.setStorageMessage(message);
            store.core_.setErrorMessage(std::string(kInstallFailed) + "\n" + message);
            // The offer is already gone, so another try begins with chooseCatalogRecovery(), which
            // falls back on this folder and context when no project is open.
            store.rememberRecoveryTarget(offer.photo, offer.context);
        });
    });
}

}  // namespace selvarin
