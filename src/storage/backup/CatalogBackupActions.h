// The store's catalog backup export and import: the user-facing sequence
// around CatalogTransfer and CatalogHandoff. The export writes a package of
// the external data folder into a folder the caller's panel chose; the import
// previews a package, asks whether to restore it, asks where, restores it
// into a new folder, makes its receipt and, when the user agrees, switches
// the application's data folder to it. Every file step runs on the worker
// while the storage-busy flag is set and the status text names the step; the
// alerts and the panel are asked on the main thread, and every outcome is
// reported through the host: nothing is thrown. Nothing written is ever
// removed. Each operation holds access to the folders it touches (the
// destination, the package, the restore's parent) and the data folder
// service's current lease until it ends. Main thread only.
#pragma once

#include "storage/backup/TransferServices.h"
#include "storage/backup/TransferSteps.h"

#include <exception>
#include <filesystem>
#include <memory>

namespace selvarin {

class CatalogBackupActions {
public:
    // All must outlive the object; the worker must finish its work before the services go.
    CatalogBackupActions(TransferServices services, TransferHost& host, TransferDialogs& dialogs,
                         CatalogAdoption& adoption);

    // Writes a package of the external data folder into `to` (a folder the
    // caller's panel returned). Returns at once.
    void exportExternalCatalogBackup(const std::filesystem::path& to);

    // Restores the package folder `package` (it holds "catalog-manifest.json")
    // after the user's answers. Returns at once.
    void importExternalCatalogBackup(const std::filesystem::path& package);

private:
    struct Import;

    void showRestoreQuestion(const std::shared_ptr<Import>& import);
    void chooseParent(const std::shared_ptr<Import>& import);
    void restore(const std::shared_ptr<Import>& import);
    void showAdoptQuestion(const std::shared_ptr<Import>& import);
    void adopt(const std::shared_ptr<Import>& import);
    void cancelImport();
    void failImport(const std::shared_ptr<Import>& import, const std::exception_ptr& error);
    void endRunning();

    TransferServices services_;
    TransferHost& host_;
    TransferDialogs& dialogs_;
    CatalogAdoption& adoption_;
    TransferSteps steps_;
};

}  // namespace selvarin
