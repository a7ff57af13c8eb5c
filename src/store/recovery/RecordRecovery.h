// The recovery of saved records: the command that proposes a backup file of
// the external data folder as the open (or last failed) photo folder's
// records, the offer an open makes when it stops on damaged records, and the
// install of an accepted offer. Works only while an external data folder is
// configured; the candidate is proposed and installed off the main thread and
// the outcome applied here. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "storage/recovery/CatalogRecoveryOffer.h"
#include "storage/recovery/CatalogRecoveryServices.h"
#include "store/recovery/CatalogRecoveryStoreServices.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

namespace platform {
class SerialQueue;
}

class CatalogRecoveryDestination;
class ImageWork;
class StoreCore;

// The offer waiting for the user and what the recovery command works on.
struct RecoveryOfferState {
    std::optional<CatalogRecoveryOffer> catalogRecoveryOffer;  // published: recoveryOffer
    // The photo folder and access context of the last failed open or install,
    // for the recovery command while no project is open (plain). Nothing
    // clears them; the next failure overwrites them.
    std::optional<std::filesystem::path> recoveryPhotoRoot;
    std::shared_ptr<ActiveProjectContext> recoveryContext;
    std::string storageMessage;  // progress and outcome of an install (published: storageMessage)
    // The proposal awaited from background work; a newer choice or offer voids it (plain).
    std::optional<platform::Uuid> proposalRequest;
};

class RecordRecovery {
public:
    // Built over the image work; an installed recovery is opened again through
    // `services.reopen`, else the core's followers (the opening, above it).
    RecordRecovery(StoreCore& core, ImageWork& images, CatalogRecoveryStoreServices services);
    ~RecordRecovery();
    RecordRecovery(const RecordRecovery&) = delete;
    RecordRecovery& operator=(const RecordRecovery&) = delete;

    const RecoveryOfferState& state() const noexcept { return state_; }
    // Publishes `offer` (none: drops the one waiting, which writes nothing and
    // ends access to its chosen file).
    void setCatalogRecoveryOffer(std::optional<CatalogRecoveryOffer> offer);
    // Remembers the photo folder and context of a failed open or install for
    // the recovery command while no project is open.
    void rememberRecoveryTarget(std::filesystem::path photo, std::shared_ptr<ActiveProjectContext> context);
    void setStorageMessage(std::string text);
    // The recovery command: asks for a file in the external data folder, checks
    // it against the open (or last failed) photo folder and publishes a valid
    // candidate; a refusal goes to `errorMessage`. Does nothing while a project
    // opens or a file operation runs, and in plain local mode.
    void chooseCatalogRecovery();
    // Whether the recovery command may start now: no open or file operation
    // under way, and an external data folder in use.
    bool canChooseCatalogRecovery();
    // The sheet's confirmation: installs the offer at once, or, for a candidate
    // that carries an external copy journal, after the user chose that copy's
    // destination folder again. Does nothing while a project opens or a file
    // operation runs; the offer then stays.
    void acceptCatalogRecovery(const CatalogRecoveryOffer& offer);
    // An open of `photo` stopped on saved records with `issue`: when it names a
    // candidate and an external data folder is configured, the candidate is
    // proposed off the main thread (known ID: the context's project) and
    // published as an offer with `lease`; a refusal is added to `errorMessage`
    // as a line "候補の検証：…".
    void offerCatalogRecovery(const CatalogRecoveryIssue& issue, const std::filesystem::path& photo,
                              std::shared_ptr<ActiveProjectContext> context, std::shared_ptr<ProjectAccessLease> lease);

private:
    // Closes the sheet, stops the image work, holds the storage-busy flag and
    // installs in the background; on success opens the photo folder again, on
    // failure remembers it and shows both messages.
    void installCatalogRecovery(const CatalogRecoveryOffer& offer,
                                std::shared_ptr<const CatalogRecoveryDestination> output);
    // Proposes `source` in the background and publishes the offer built by
    // `offer` from it, unless a newer proposal was asked meanwhile; `refused`
    // takes the error's message.
    void proposeInBackground(std::filesystem::path source, std::filesystem::path photo,
                             std::optional<platform::Uuid> knownID,
                             std::function<CatalogRecoveryOffer(CatalogRecoveryProposal)> offer,
                             std::function<void(const std::string&)> refused);
    void runRecoveryWork(platform::Work work);
    CatalogRecoveryServices recoveryServices();

    StoreCore& core_;
    ImageWork& images_;
    CatalogRecoveryStoreServices services_;
    RecoveryOfferState state_;
    // The queue recovery work runs on when none is given; made on first use and
    // destroyed first, finishing its work while the rest of the store stands.
    std::unique_ptr<platform::SerialQueue> recoveryQueue_;
    std::shared_ptr<RecordRecovery*> alive_;
};

}  // namespace selvarin
