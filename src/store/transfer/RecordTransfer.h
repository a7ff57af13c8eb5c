// The store's record transfers: the gate that keeps saved records from being
// moved while anything is in flight, the four actions of the records menu
// (the state backup export and import, the older layouts' record and
// recent-projects imports) and the catalog backup export and import. The
// actions themselves are StateTransferActions and CatalogBackupActions; this
// slice is what they report through: the open project, the storage-busy flag
// (the core's `isFileOperationRunning`, so keep-copies, the quit check and a
// second transfer wait), the running step's progress (newest only), the
// recent projects read again after an import, the error, status and
// data-location lines. Main thread only; the file steps run on the worker.
#pragma once

#include "storage/backup/CatalogBackupActions.h"
#include "storage/backup/StateTransferActions.h"
#include "storage/backup/TransferGate.h"
#include "store/core/PortableSavePause.h"
#include "store/transfer/RecordTransferServices.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace selvarin {

class LoupeDisplay;
class ProjectOpening;
class RecordRecovery;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;

// Published under StoreChange::recordTransfer.
struct RecordTransferState {
    // How far the running file step has gone; none while no step reports.
    std::optional<StateMigration::Progress> progress;
};

class RecordTransfer final : private TransferHost {
public:
    // The slices must outlive this one; without complete `services` every transfer is refused.
    RecordTransfer(StoreCore& core, const RecordTransferServices& services, ProjectOpening& opening,
                   RecordRecovery& recovery, ReviewNavigation& navigation,
                   StagedDecisions& staged, LoupeDisplay& loupe);
    ~RecordTransfer() override;
    RecordTransfer(const RecordTransfer&) = delete;
    RecordTransfer& operator=(const RecordTransfer&) = delete;

    const RecordTransferState& state() const noexcept { return state_; }

    // The application state the gate looks at, read now.
    TransferConditions conditions() const;
    // Nothing is in flight and the application has what transfers need.
    bool canTransferSavedRecords() const override;
    // Whether the application gave what transfers need (see RecordTransferServices).
    bool available() const noexcept { return actions_.has_value(); }

    // The records menu's actions (see StateTransferActions.h). Without the
    // services each says that nothing may be moved now.
    void exportStateBackup();
    void importStateBackup();
    void importLegacyProjects();
    void importLegacyRecents();
    // The catalog package export into the folder `to` and the restore of the
    // package folder `package` (see CatalogBackupActions.h).
    void exportExternalCatalogBackup(const std::filesystem::path& to);
    void importExternalCatalogBackup(const std::filesystem::path& package);

private:
    class NoDialogs;

    // TransferHost
    bool hasOpenProject() const override;
    bool isOpeningProject() const override;
    bool isFileOperationRunning() const override;
    std::optional<std::filesystem::path> openProjectFolder() const override;
    std::vector<RecentProjectEntry> recentProjects() const override;
    void setRecentProjects(std::vector<RecentProjectEntry> entries) override;
    void setErrorMessage(std::string message) override;
    void setActivity(std::string text) override;
    void setStorageMessage(std::string text) override;
    void setFileOperationRunning(bool running) override;
    void setTransferProgress(std::optional<StateMigration::Progress> progress) override;

    StoreCore& core_;
    ProjectOpening& opening_;
    RecordRecovery& recovery_;
    ReviewNavigation& navigation_;
    StagedDecisions& staged_;
    LoupeDisplay& loupe_;
    RecordTransferState state_;
    PortableSavePause savePause_;  // held while a transfer runs
    // Built in this order, destroyed in the reverse one: the actions go
    // first, then the worker finishes the steps already queued (their
    // outcomes are dropped), then what they were given.
    std::unique_ptr<TransferDialogs> ownDialogs_;
    std::unique_ptr<CatalogAdoption> ownAdoption_;
    std::shared_ptr<TransferWorker> worker_;
    std::optional<CatalogBackupActions> catalog_;
    std::optional<StateTransferActions> actions_;
};

}  // namespace selvarin
