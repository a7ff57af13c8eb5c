// The adoption of a restored catalog as the data location.
#include "storage/switching/DataFolderSwitch.h"

#include "platform/FileIdentityRule.h"
#include "storage/backup/CatalogHandoff.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/persistence/StateMigration.h"

namespace selvarin {
void DataFolderSwitch::adoptRestoredCatalog(const CatalogHandoff::Receipt& receipt, bool testOnly,
                                            const AtomicRecordCheckpointHook& checkpoint) {
    std::shared_ptr<ProjectAccessLease> earlier;
    {
        std::lock_guard guard(storage_.lock());
        if (storage_.mode().handoffInProgress) throw StorageFailure::interrupted();
        storage_.setHandoffInProgress(true);
        earlier = storage_.lease();
    }
    // Whatever way this ends, the flag falls and the earlier lease is let go.
    struct EndHandoff {
        ExternalStorage& storage;
        std::shared_ptr<ProjectAccessLease>& earlier;
        ~EndHandoff() {
            std::lock_guard guard(storage.lock());
            storage.setHandoffInProgress(false);
            earlier.reset();
        }
    } end{storage_, earlier};

    CatalogTransfer transfer(files_, freeSpace_);
    const auto verify = [&] {
        const std::string proved = transfer.verifiedCatalogIdentity(receipt.root, receipt.manifest);
        if (proved != receipt.identity && !platform::sameIdentity(receipt.identity, receipt.root)) {
            throw StorageFailure::identity();
        }
        CatalogHandoff::validateLocation(receipt);
    };
    verify();
    if (testOnly) throw StorageFailure::bookmark();

    const std::vector<std::uint8_t> bookmark = bookmarks_.create(receipt.root);
    const platform::ResolvedBookmark resolved = bookmarks_.resolve(bookmark);
    if (resolved.stale || pathtext::standardized(resolved.path) != pathtext::standardized(receipt.root)) {
        throw StorageFailure::bookmark();
    }
    const bool started = bookmarks_.startAccess(resolved.path);
    std::shared_ptr<ProjectAccessLease> lease = ProjectAccessLease::make(resolved.path, started);
    if (!started) throw AccessFailure::authorization();

    const StorageSelection adopted{StorageSelection::kVersion, receipt.manifest.catalogID, receipt.root.string(),
                                   receipt.identity, bookmark, false};
    verify();
    ExternalStorage::checkWrite(receipt.root, kAdoptionReserve, freeSpace_);
    ExternalStorage::checkWrite(SafeProjectPath::resolve("Data", receipt.root), kAdoptionReserve, freeSpace_);

    const std::string bytes = ExternalStorage::encodeSelection(adopted);
    const std::filesystem::path file = storage_.internalSupport() / ExternalStorage::kSelectionFile;
    bool confirmed = true;
    try {
        AtomicRecordWriter::write(files_, bytes, file, file.parent_path(), true, checkpoint);
    } catch (const AtomicPublicationUncertain&) {
        confirmed = false;
    }
    if (confirmed) {
        try {
            confirmed = StateMigration::checkedRead(files_, file) == bytes;
            if (confirmed) verify();
        } catch (const std::exception&) {
            confirmed = false;  // the saved choice or the catalog could not be proved once more
        }
    }
    if (confirmed) {
        storage_.installSelection(adopted, std::move(lease));
        return;
    }
    // The saved choice may name the restored folder: it is installed, but
    // without access, so that every root request fails and nothing is saved
    // into either folder until the next launch reads the file again.
    lease.reset();
    storage_.installSelection(adopted, nullptr);
    throw StorageFailure::unconfirmed();
}

}  // namespace selvarin
