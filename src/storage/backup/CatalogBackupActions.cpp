#include "storage/backup/CatalogBackupActions.h"

#include "platform/Error.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/backup/BackupRefusals.h"
#include "storage/backup/CatalogHandoff.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/TransferTexts.h"
#include "storage/failures/AccessFailure.h"

#include <optional>
#include <utility>
#include <vector>

namespace selvarin {

namespace texts = TransferTexts;

namespace {

// Access to a folder the user chose, held as a lease; refused when it cannot be started.
std::shared_ptr<ProjectAccessLease> accessTo(const TransferServices& services, const std::filesystem::path& folder) {
    if (!services.bookmarks.startAccess(folder)) throw AccessFailure::authorization();
    return ProjectAccessLease::make(folder, true);
}

}  // namespace

struct CatalogBackupActions::Import {
    std::filesystem::path package;
    std::shared_ptr<ProjectAccessLease> packageAccess;
    std::shared_ptr<ProjectAccessLease> storageLease;
    std::shared_ptr<ProjectAccessLease> parentAccess;
    std::vector<std::filesystem::path> protecting;
    std::shared_ptr<CatalogTransfer> transfer;
    std::shared_ptr<const CatalogTransfer::Preview> preview;
    std::optional<std::filesystem::path> restored;
    std::shared_ptr<const CatalogHandoff::Receipt> receipt;
};

CatalogBackupActions::CatalogBackupActions(TransferServices services, TransferHost& host, TransferDialogs& dialogs,
                                           CatalogAdoption& adoption)
    : services_(std::move(services)),
      host_(host),
      dialogs_(dialogs),
      adoption_(adoption),
      steps_(services_.main, services_.worker) {}

void CatalogBackupActions::endRunning() {
    host_.setTransferProgress(std::nullopt);
    host_.setFileOperationRunning(false);
}

// ---- export -------------------------------------------------------------------

void CatalogBackupActions::exportExternalCatalogBackup(const std::filesystem::path& to) {
    services_.main.assertMainThread("CatalogBackupActions::exportExternalCatalogBackup");
    if (!host_.canTransferSavedRecords()) {
        host_.setErrorMessage(texts::kExportRefused);
        return;
    }
    struct Prepared {
        std::filesystem::path root;
        std::shared_ptr<ProjectAccessLease> storageLease;
        std::shared_ptr<ProjectAccessLease> destinationAccess;
    };
    // Busy from here, so that no second transfer starts while the root is checked.
    host_.setFileOperationRunning(true);
    const TransferServices services = services_;
    steps_.run(
        [services, to] {
            Prepared prepared;
            prepared.root = services.storage.root(false, 0);
            prepared.storageLease = services.storage.lease();
            prepared.destinationAccess = accessTo(services, to);
            return prepared;
        },
        [this, services, to](Prepared prepared) {
            host_.setActivity(texts::kCatalogExporting);
            auto progress = steps_.progress([this](const StateMigration::Progress& p) { host_.setTransferProgress(p); });
            steps_.run(
                [services, to, prepared, progress] {
                    CatalogTransfer transfer(services.files, services.freeSpace);
                    transfer.recordStagingIn(services.storage.internalSupport());
                    transfer.reportProgressTo(progress);
                    return transfer.exportCatalog(prepared.root, to);
                },
                [this](const std::filesystem::path& package) {
                    host_.setActivity(texts::catalogExported(package));
                    endRunning();
                },
                [this](const std::exception_ptr& error) {
                    host_.setErrorMessage(describeError(error));
                    host_.setActivity(texts::kCatalogExportStopped);
                    endRunning();
                });
        },
        [this](const std::exception_ptr& error) {
            // A refusal before the export began changes nothing but the error text.
            host_.setErrorMessage(describeError(error));
            endRunning();
        });
}

// ---- import -------------------------------------------------------------------

void CatalogBackupActions::importExternalCatalogBackup(const std::filesystem::path& package) {
    services_.main.assertMainThread("CatalogBackupActions::importExternalCatalogBackup");
    if (host_.hasOpenProject() || !host_.canTransferSavedRecords()) {
        host_.setErrorMessage(texts::kCatalogImportRefused);
        return;
    }
    auto import = std::make_shared<Import>();
    import->package = package;
    host_.setFileOperationRunning(true);
    const TransferServices services = services_;
    steps_.run(
        [services, package] {
            auto prepared = std::make_shared<Import>();
            prepared->packageAccess = accessTo(services, package);
            services.storage.mode();  // loads the saved choice
            const DiagnosticStorageConfiguration configuration = services.storage.diagnosticConfiguration();
            if (configuration.root) prepared->protecting.push_back(*configuration.root);
            prepared->storageLease = services.storage.lease();
            return prepared;
        },
        [this, services, import](const std::shared_ptr<Import>& prepared) {
            import->packageAccess = prepared->packageAccess;
            import->protecting = prepared->protecting;
            import->storageLease = prepared->storageLease;
            import->transfer = std::make_shared<CatalogTransfer>(services.files, services.freeSpace);
            import->transfer->reportProgressTo(
                steps_.progress([this](const StateMigration::Progress& p) { host_.setTransferProgress(p); }));
            host_.setActivity(texts::kCatalogVerifying);
            steps_.run([transfer = import->transfer, package = import->package, &files = services.files] {
                           try {
                               return std::make_shared<const CatalogTransfer::Preview>(transfer->preview(package));
                           } catch (...) {
                               // A package that does not pass is told for what it is, the failure kept as its cause.
                               std::rethrow_exception(
                                   BackupRefusals::catalogPackage(files, package, std::current_exception()));
                           }
                       },
                       [this, import](std::shared_ptr<const CatalogTransfer::Preview> preview) {
                           import->preview = std::move(preview);
                           host_.setTransferProgress(std::nullopt);
                           showRestoreQuestion(import);
                       },
                       [this, import](const std::exception_ptr& error) { failImport(import, error); });
        },
        [this](const std::exception_ptr& error) {
            // No access to the package: nothing began.
            host_.setErrorMessage(describeError(error));
            endRunning();
        });
}

void CatalogBackupActions::showRestoreQuestion(const std::shared_ptr<Import>& import) {
    const std::string details = import->preview->details();
    ConfirmationAlert alert;
    alert.message = texts::catalogRestoreQuestion(import->preview->summaries.size());
    alert.informativeText = texts::kCatalogRestoreText;
    alert.scrollingText = details.empty() ? std::string(texts::kCatalogEmptyDetails) : details;
    alert.confirmButton = texts::kCatalogChooseButton;
    alert.cancelButton = texts::kCancelButton;
    dialogs_.confirm(alert, steps_.guarded([this, import](bool confirmed) {
        if (!confirmed) return cancelImport();
        chooseParent(import);
    }));
}

void CatalogBackupActions::chooseParent(const std::shared_ptr<Import>& import) {
    LocationPanel panel;
    panel.message = texts::kCatalogParentPanel;
    panel.chooseFiles = false;
    panel.chooseFolders = true;
    panel.canCreateFolders = true;
    dialogs_.chooseLocation(panel, steps_.guarded([this, import](std::optional<std::filesystem::path> parent) {
        if (!parent) return cancelImport();
        const TransferServices services = services_;
        steps_.run([services, parent = *parent] { return accessTo(services, parent); },
                   [this, import](std::shared_ptr<ProjectAccessLease> access) {
                       import->parentAccess = std::move(access);
                       restore(import);
                   },
                   [this, import](const std::exception_ptr& error) { failImport(import, error); });
    }));
}

void CatalogBackupActions::restore(const std::shared_ptr<Import>& import) {
    host_.setActivity(texts::kCatalogCopying);
    const TransferServices services = services_;
    steps_.run(
        [transfer = import->transfer, preview = import->preview, parent = import->parentAccess->root(),
         protecting = import->protecting, &storage = services.storage] {
            transfer->recordStagingIn(storage.internalSupport());
            return transfer->restore(*preview, parent, protecting);
        },
        [this, import, services](const std::filesystem::path& restored) {
            import->restored = restored;
            steps_.run(
                [services, preview = import->preview, restored] {
                    return std::make_shared<const CatalogHandoff::Receipt>(
                        CatalogHandoff::receipt(services.files, *preview, restored));
                },
                [this, import](std::shared_ptr<const CatalogHandoff::Receipt> receipt) {
                    import->receipt = std::move(receipt);
                    host_.setTransferProgress(std::nullopt);
                    showAdoptQuestion(import);
                },
                [this, import](const std::exception_ptr& error) { failImport(import, error); });
        },
        [this, import](const std::exception_ptr& error) { failImport(import, error); });
}

void CatalogBackupActions::showAdoptQuestion(const std::shared_ptr<Import>& import) {
    ConfirmationAlert alert;
    alert.message = texts::kCatalogAdoptQuestion;
    alert.informativeText = texts::catalogAdoptText(*import->restored);
    alert.confirmButton = texts::kCatalogAdoptButton;
    alert.cancelButton = texts::kCatalogLaterButton;
    dialogs_.confirm(alert, steps_.guarded([this, import](bool confirmed) {
        if (!confirmed) {
            host_.setActivity(texts::catalogRestoredLater(*import->restored));
            endRunning();
            return;
        }
        // A project opened while the question stood keeps the current data folder.
        if (host_.hasOpenProject()) {
            host_.setErrorMessage(texts::kCatalogImportRefused);
            host_.setActivity(texts::catalogRestoredLater(*import->restored));
            endRunning();
            return;
        }
        adopt(import);
    }));
}

void CatalogBackupActions::adopt(const std::shared_ptr<Import>& import) {
    const TransferServices services = services_;
    CatalogAdoption* adoption = &adoption_;
    steps_.run(
        [services, adoption, receipt = import->receipt] {
            adoption->adoptRestoredCatalog(*receipt);
            return recentProjectsNewestFirst(services.storage, services.files);
        },
        [this, import](std::vector<RecentProjectEntry> recent) {
            host_.setRecentProjects(std::move(recent));
            host_.setStorageMessage(texts::kCatalogAdoptedStorage);
            host_.setActivity(texts::catalogAdopted(*import->restored));
            endRunning();
        },
        [this, import](const std::exception_ptr& error) { failImport(import, error); });
}

void CatalogBackupActions::cancelImport() {
    host_.setActivity(texts::kCatalogImportCancelled);
    endRunning();
}

void CatalogBackupActions::failImport(const std::shared_ptr<Import>& import, const std::exception_ptr& error) {
    host_.setErrorMessage(describeError(error));
    std::string activity = texts::kCatalogImportStopped;
    if (import->restored) activity += texts::kCatalogRestoredAt + import->restored->string();
    host_.setActivity(std::move(activity));
    endRunning();
}

}  // namespace selvarin
