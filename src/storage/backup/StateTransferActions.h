// The four record-transfer actions of the application menu: export a state
// backup (or, while the data lives in an external data folder, a catalog
// package), import a state backup (or hand a catalog package to its own
// import), import the record files of the older local layout, and merge an
// older recent-projects list. Each asks for a folder or file, previews what
// it would do, confirms an import with an alert and reports through the
// host's error text and status text; nothing is thrown, and none touches an
// open project. Every file step runs on the worker while the storage-busy
// flag is set, reporting its progress; the panels and alerts are asked on
// the main thread. Access started for a chosen folder lasts for that
// operation only. Main thread only.
#pragma once

#include "storage/backup/CatalogBackupActions.h"
#include "storage/backup/StateBackup.h"
#include "storage/backup/TransferServices.h"
#include "storage/backup/TransferSteps.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

namespace selvarin {

class StateTransferActions {
public:
    // All must outlive the object; the worker must finish its work before the services go.
    StateTransferActions(TransferServices services, TransferHost& host, TransferDialogs& dialogs,
                         CatalogBackupActions& catalog);

    // A new state backup folder of this computer's records, recent-projects
    // list and carried preferences inside a chosen folder; a catalog package
    // instead while an external data folder is selected, failing or being
    // switched.
    void exportStateBackup();

    // A chosen state backup imported without replacing anything (a chosen
    // catalog package goes to the catalog import). Refused while a project is
    // open or records may not be moved.
    void importStateBackup();

    // The record files of a chosen older Projects folder, turned into a state
    // backup in "Selvarin/LegacyImport" of the data root (without the current
    // preferences) and imported. Refused while a project is open or being
    // opened or records may not be moved, and while the data lives in an
    // external data folder, before anything is written.
    void importLegacyProjects();

    // The entries of a chosen older recent-projects file, without their
    // grants, appended to the current list where their paths are new; refused
    // when the list would exceed twelve, and while a transfer runs.
    void importLegacyRecents();

    // `current` followed by each entry of `imported` (in its order) whose
    // path equals no entry of `current`; the imported entries are not
    // compared with each other.
    static std::vector<RecentProjectEntry> mergedRecents(const std::vector<RecentProjectEntry>& current,
                                                         const std::vector<RecentProjectEntry>& imported);

private:
    void confirmStateImport(std::shared_ptr<const StateMigration::Preview> preview, std::filesystem::path support,
                            std::shared_ptr<ProjectAccessLease> access);
    void confirmLegacyImport(std::shared_ptr<const StateMigration::Preview> preview, std::filesystem::path support);
    void confirmLegacyRecents(std::vector<RecentProjectEntry> imported);
    StateMigration::ProgressSink progressSink();
    void fail(const std::exception_ptr& error);
    void endRunning();

    TransferServices services_;
    TransferHost& host_;
    TransferDialogs& dialogs_;
    CatalogBackupActions& catalog_;
    TransferSteps steps_;
};

}  // namespace selvarin
