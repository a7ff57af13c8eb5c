/*
 * Runs four transfers of saved records as chains of callbacks: a check on the main thread, a
 * panel, the same check again, then a worker step whose outcome returns to the host. The three
 * imports have two worker steps: the first reads and tests what was chosen, and a confirm method
 * asks before the second brings the records in. The storage-busy flag rises just before the first
 * step and stays up through the question, so every path out after that must pass through
 * endRunning. A worker step refuses by throwing, and fail turns the exception into the error text.
 */
#include "storage/backup/StateTransferActions.h"

#include "model/OLError.h"
#include "platform/Error.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/backup/BackupRefusals.h"
#include "storage/backup/CatalogFiles.h"
#include "storage/backup/StateBackup.h"
#include "storage/backup/TransferTexts.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace selvarin {

namespace texts = TransferTexts;

namespace {

StateMigration::Services backupServicesOf(const TransferServices& services) {
    return StateMigration::Services{services.files, services.storage, services.preferences, services.now};
}

// Access to a chosen folder for the length of one operation; whether it was
// started is remembered, and the operation goes on either way.
std::shared_ptr<ProjectAccessLease> accessIfReachable(const TransferServices& services,
                                                      const std::filesystem::path& folder) {
    return ProjectAccessLease::make(folder, services.bookmarks.startAccess(folder));
}

// Whether an entry of any kind named `name` stands directly in `folder`.
bool holdsItem(platform::FileSystem& files, const std::filesystem::path& folder, const char* name) {
    // The entry itself is examined, not a link's target, so a dangling link counts as present. A
    // failing call reads as absent, whatever the reason for the failure.
    struct stat status {};
    const std::string path = pathtext::standardized(folder / name);
    return files.fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// A preview found for a confirmation, with the data root it was made for.
struct Previewed {
    std::shared_ptr<const StateMigration::Preview> preview;
    // Kept so that apply writes under the same root the conflicts were tested against.
    std::filesystem::path support;
};

}  // namespace

// steps_ is built from services_, so services_ must stay declared before it: members are
// initialised in declaration order, whatever the order of this list.
StateTransferActions::StateTransferActions(TransferServices services, TransferHost& host, TransferDialogs& dialogs,
                                           CatalogBackupActions& catalog)
    : services_(std::move(services)),
      host_(host),
      dialogs_(dialogs),
      catalog_(catalog),
      steps_(services_.main, services_.worker) {}

std::vector<RecentProjectEntry> StateTransferActions::mergedRecents(const std::vector<RecentProjectEntry>& current,
                                                                    const std::vector<RecentProjectEntry>& imported) {
    // Holds the paths of `current` only and does not grow in the loop below. With current A, B and
    // imported B, C, C the result is A, B, C, C.
    std::set<std::string> listed;
    for (const RecentProjectEntry& entry : current) listed.insert(entry.path);
    std::vector<RecentProjectEntry> merged = current;
    for (const RecentProjectEntry& entry : imported) {
        if (listed.count(entry.path) == 0) merged.push_back(entry);
    }
    return merged;
}

// Called in the capture list of a step's work, so the sink is made before the step is handed over.
// It captures this, so the object must outlive the step.
StateMigration::ProgressSink StateTransferActions::progressSink() {
    return steps_.progress([this](const StateMigration::Progress& p) { host_.setTransferProgress(p); });
}

// The common end of a transfer once the flag is up. The flag also feeds canTransferSavedRecords,
// so a path that left it set would keep later transfers refused.
void StateTransferActions::endRunning() {
    host_.setTransferProgress(std::nullopt);
    host_.setFileOperationRunning(false);
}

// The failure callback of every step here. It also ends the transfer, so a step that throws needs
// no clean-up of the host's state.
void StateTransferActions::fail(const std::exception_ptr& error) {
    host_.setErrorMessage(describeError(error));
    endRunning();
}

// ---- export -------------------------------------------------------------------

void StateTransferActions::exportStateBackup() {
    services_.main.assertMainThread("StateTransferActions::exportStateBackup");
    if (!host_.canTransferSavedRecords()) {
        host_.setErrorMessage(texts::kExportRefused);
        return;
    }
    LocationPanel panel;
    panel.message = texts::kExportPanel;
    dialogs_.chooseLocation(panel, steps_.guarded([this](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        // The panel may be answered much later, so the gate is asked again right before the flag
        // goes up. Nothing has been set yet, and a refusal can return without endRunning.
        if (!host_.canTransferSavedRecords()) {
            host_.setErrorMessage(texts::kExportRefused);
            return;
        }
        std::vector<std::filesystem::path> protecting;
        // Read here because the host is asked on the main thread only; the worker gets a copy.
        if (const auto open = host_.openProjectFolder()) protecting.push_back(*open);
        host_.setFileOperationRunning(true);
        // Stands for data that does not live locally. The worker only reports this, and the
        // completion callback starts the catalog export.
        struct HandOff {};
        using Outcome = std::variant<HandOff, std::filesystem::path>;
        const TransferServices services = services_;
        steps_.run(
            [services, to = *chosen, protecting, progress = progressSink()]() -> Outcome {
                const auto access = accessIfReachable(services, to);
                if (!services.storage.mode().local()) return HandOff{};
                const auto recent = RecentProjectRegistry::defaultURL(services.storage);
                return StateMigration::exportBackup(backupServicesOf(services), to, std::nullopt, recent, protecting,
                                                    {}, progress);
            },
            [this, to = *chosen](Outcome outcome) {
                // The flag has to fall before the hand-off: the catalog export is subject to the
                // same gate, which counts a running file operation as a blocker.
                endRunning();
                if (std::holds_alternative<HandOff>(outcome)) return catalog_.exportExternalCatalogBackup(to);
                host_.setActivity(texts::kExported + std::get<std::filesystem::path>(outcome).string());
            },
            [this](const std::exception_ptr& error) { fail(error); });
    }));
}

// ---- state backup import ----------------------------------------------------

void StateTransferActions::importStateBackup() {
    services_.main.assertMainThread("StateTransferActions::importStateBackup");
    if (host_.hasOpenProject() || !host_.canTransferSavedRecords()) {
        host_.setErrorMessage(texts::kStateImportRefused);
        return;
    }
    LocationPanel panel;
    panel.message = texts::kStateImportPanel;
    dialogs_.chooseLocation(panel, steps_.guarded([this](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        if (host_.hasOpenProject() || !host_.canTransferSavedRecords()) {
            host_.setErrorMessage(texts::kStateImportRefused);
            return;
        }
        host_.setFileOperationRunning(true);
        struct HandOff {};
        struct Found {
            Previewed previewed;
            // Travels with the preview so that access to the chosen folder spans the question and
            // the second step.
            std::shared_ptr<ProjectAccessLease> access;
        };
        using Outcome = std::variant<HandOff, Found>;
        const TransferServices services = services_;
        steps_.run(
            [services, folder = *chosen, progress = progressSink()]() -> Outcome {
                auto access = accessIfReachable(services, folder);
                // Tested first, so a folder with both manifests goes to the catalog import. The
                // lease held by this step ends with the return.
                if (holdsItem(services.files, folder, CatalogFiles::kManifestFile)) return HandOff{};
                // Found outside the try block, so a failure here keeps its own message and is not
                // reported as a folder without a backup.
                const std::filesystem::path support = AppStorageLocations::support(services.storage);
                // A folder without a state backup is told so in words, with the read's own error after them.
                const bool holdsBackup = holdsItem(services.files, folder, StateMigration::kManifestFile);
                std::shared_ptr<const StateMigration::Preview> preview;
                try {
                    preview = std::make_shared<const StateMigration::Preview>(
                        StateMigration::preview(backupServicesOf(services), folder, support, progress));
                } catch (const std::exception& error) {
                    // A backup that does not pass is told for what it is, its check's failure kept as the cause.
                    if (holdsBackup)
                        std::rethrow_exception(
                            BackupRefusals::stateBackup(services.files, folder, std::current_exception()));
                    throw std::runtime_error(std::string(texts::kNoStateBackupInFolder) + "\n" + error.what());
                }
                // Thrown outside the try block, so a conflict is not reworded as a bad backup. A
                // single conflict refuses the whole import before the question is asked.
                if (!preview->conflicts.empty()) throw OLError::conflict(texts::stateImportConflicts(preview->conflicts));
                return Found{Previewed{std::move(preview), support}, std::move(access)};
            },
            [this, folder = *chosen](Outcome outcome) {
                if (std::holds_alternative<HandOff>(outcome)) {
                    endRunning();
                    return catalog_.importExternalCatalogBackup(folder);
                }
                Found& found = std::get<Found>(outcome);
                // Only the progress is cleared. The flag stays up while the alert stands, so no
                // other transfer starts between the preview and apply.
                host_.setTransferProgress(std::nullopt);
                confirmStateImport(std::move(found.previewed.preview), std::move(found.previewed.support),
                                   std::move(found.access));
            },
            [this](const std::exception_ptr& error) { fail(error); });
    }));
}

// The callback holds the preview, the root and the lease until the answer comes, so apply gets the
// very preview whose files the alert counted. They are captured again by the second step, which
// keeps the lease alive until that work is done.
void StateTransferActions::confirmStateImport(std::shared_ptr<const StateMigration::Preview> preview,
                                              std::filesystem::path support,
                                              std::shared_ptr<ProjectAccessLease> access) {
    ConfirmationAlert alert;
    alert.message = texts::stateImportQuestion(preview->files.size());
    alert.informativeText = texts::kStateImportText;
    alert.confirmButton = texts::kImportButton;
    alert.cancelButton = texts::kCancelButton;
    dialogs_.confirm(alert, steps_.guarded([this, preview, support, access](bool confirmed) {
        if (!confirmed) return endRunning();
        // A project opened while the question stood is left alone.
        if (host_.hasOpenProject()) {
            host_.setErrorMessage(texts::kStateImportRefused);
            return endRunning();
        }
        const TransferServices services = services_;
        steps_.run(
            [services, preview, support, access, progress = progressSink()] {
                StateMigration::apply(backupServicesOf(services), *preview, support, progress);
                // Read after apply, so the window shows the list as the data root now holds it,
                // and on the worker because it reads the disk.
                return recentProjectsNewestFirst(services.storage, services.files);
            },
            [this](std::vector<RecentProjectEntry> recent) {
                host_.setRecentProjects(std::move(recent));
                host_.setActivity(texts::kStateImported);
                endRunning();
            },
            [this](const std::exception_ptr& error) { fail(error); });
    }));
}

// ---- legacy records import ----------------------------------------------------

void StateTransferActions::importLegacyProjects() {
    services_.main.assertMainThread("StateTransferActions::importLegacyProjects");
    const auto refused = [this] {
        return host_.hasOpenProject() || host_.isOpeningProject() || !host_.canTransferSavedRecords();
    };
    if (refused()) {
        host_.setErrorMessage(texts::kLegacyImportRefused);
        return;
    }
    LocationPanel panel;
    panel.message = texts::kLegacyImportPanel;
    dialogs_.chooseLocation(panel, steps_.guarded([this, refused](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        if (refused()) {
            host_.setErrorMessage(texts::kLegacyImportRefused);
            return;
        }
        host_.setFileOperationRunning(true);
        const TransferServices services = services_;
        steps_.run(
            [services, projects = *chosen, progress = progressSink()] {
                // The external data folder's catalog is never written by this import.
                if (!services.storage.mode().local()) throw OLError::unsafe(StateMigration::kExternalImportMessage);
                const std::filesystem::path support = AppStorageLocations::support(services.storage);
                const std::filesystem::path folder = support / texts::kLegacyImportFolder;
                pathwalk::openDirectory(services.files, pathtext::standardized(folder), true);
                StateMigration::ExportOptions options;
                // The backup stands for the older records; this computer's present preferences are
                // not part of them.
                options.carryPreferences = false;
                const auto migration = backupServicesOf(services);
                // The chosen folder is the source here and the data root receives the backup, the
                // reverse of an ordinary export. No recent-projects list and no protected folders
                // are passed.
                const std::filesystem::path backup =
                    StateMigration::exportBackup(migration, folder, projects, std::nullopt, {}, options, progress);
                // The new backup is read back through the same preview as a chosen one, so both
                // imports share one conflict test and one apply.
                auto preview = std::make_shared<const StateMigration::Preview>(
                    StateMigration::preview(migration, backup, support, progress));
                // The backup is already on disk at this point, and a conflict does not remove it.
                if (!preview->conflicts.empty()) throw OLError::conflict(texts::kLegacyImportConflict);
                return Previewed{std::move(preview), support};
            },
            [this](Previewed previewed) {
                host_.setTransferProgress(std::nullopt);
                confirmLegacyImport(std::move(previewed.preview), std::move(previewed.support));
            },
            [this](const std::exception_ptr& error) { fail(error); });
    }));
}

// No lease is passed on, unlike in confirmStateImport: the backup to apply lies under the data
// root, not in the chosen folder.
void StateTransferActions::confirmLegacyImport(std::shared_ptr<const StateMigration::Preview> preview,
                                               std::filesystem::path support) {
    ConfirmationAlert alert;
    alert.message = texts::legacyImportQuestion(preview->files.size());
    alert.informativeText = texts::kLegacyImportText;
    alert.confirmButton = texts::kImportButton;
    alert.cancelButton = texts::kCancelButton;
    dialogs_.confirm(alert, steps_.guarded([this, preview, support](bool confirmed) {
        // A cancelled import keeps its backup folder in "Selvarin/LegacyImport".
        if (!confirmed) return endRunning();
        // canTransferSavedRecords is not asked again: this transfer's own flag is still up, and
        // the gate would refuse because of it.
        if (host_.hasOpenProject() || host_.isOpeningProject()) {
            host_.setErrorMessage(texts::kLegacyImportRefused);
            return endRunning();
        }
        const TransferServices services = services_;
        steps_.run([services, preview, support, progress = progressSink()] {
                       StateMigration::apply(backupServicesOf(services), *preview, support, progress);
                   },
                   [this] {
                       // The recent list is not reloaded, since the backup was made without one.
                       host_.setActivity(texts::kLegacyImported);
                       endRunning();
                   },
                   [this](const std::exception_ptr& error) { fail(error); });
    }));
}

// ---- legacy recent projects -------------------------------------------------

void StateTransferActions::importLegacyRecents() {
    services_.main.assertMainThread("StateTransferActions::importLegacyRecents");
    // Looser than the other actions: only the recent list is extended and no project records are
    // moved, so an open project does not stand in the way.
    if (host_.isFileOperationRunning()) {
        host_.setErrorMessage(texts::kLegacyRecentsBusy);
        return;
    }
    LocationPanel panel;
    panel.message = texts::kLegacyRecentsPanel;
    panel.chooseFiles = true;
    panel.chooseFolders = false;
    dialogs_.chooseLocation(panel, steps_.guarded([this](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        if (host_.isFileOperationRunning()) {
            host_.setErrorMessage(texts::kLegacyRecentsBusy);
            return;
        }
        host_.setFileOperationRunning(true);
        const TransferServices services = services_;
        // `current` is copied on the main thread at this moment and serves the size check only;
        // the list that gets written is merged anew after the question.
        steps_.run(
            [services, file = *chosen, current = host_.recentProjects()] {
                std::vector<RecentProjectEntry> imported =
                    RecentProjectRegistry::decode(StateMigration::checkedRead(services.files, file));
                for (RecentProjectEntry& entry : imported) entry.grantID.reset();
                // The entries are encoded again for this check, so it covers what is left after
                // the grants are dropped, not the bytes that were read.
                StateMigration::validateRecord(StateMigration::encodeRecentList(imported),
                                               StateMigration::kRecentProjectsFile);
                // Too long a list is refused whole, never cut. With a limit of 12, ten current
                // entries and four imported ones, one of them already listed, give 13 and are
                // refused; with two already listed they give 12 and pass.
                if (mergedRecents(current, imported).size() > RecentProjectRegistry::kMaxEntries) {
                    throw OLError::conflict(texts::kLegacyRecentsOverflow);
                }
                return imported;
            },
            [this](std::vector<RecentProjectEntry> imported) { confirmLegacyRecents(std::move(imported)); },
            [this](const std::exception_ptr& error) { fail(error); });
    }));
}

// The alert counts all imported entries, including those already listed, so the list may grow by
// fewer than the number asked about.
void StateTransferActions::confirmLegacyRecents(std::vector<RecentProjectEntry> imported) {
    ConfirmationAlert alert;
    alert.message = texts::legacyRecentsQuestion(imported.size());
    alert.confirmButton = texts::kImportButton;
    alert.cancelButton = texts::kCancelButton;
    dialogs_.confirm(alert, steps_.guarded([this, imported = std::move(imported)](bool confirmed) {
        if (!confirmed) return endRunning();
        // Merged with the list as it is now: a project opened meanwhile is kept.
        std::vector<RecentProjectEntry> merged = mergedRecents(host_.recentProjects(), imported);
        // Counted again because the list may have grown: 11 current entries and one new one passed
        // as 12, but a project opened since then makes 13.
        if (merged.size() > RecentProjectRegistry::kMaxEntries) {
            host_.setErrorMessage(texts::kLegacyRecentsOverflow);
            return endRunning();
        }
        const TransferServices services = services_;
        // Both callbacks carry the same merged list. It is shown only once the write has
        // succeeded, so a failed write leaves the host's list as it was.
        steps_.run(
            [services, merged] {
                const std::filesystem::path support = AppStorageLocations::support(services.storage);
                AtomicRecordWriter::write(services.files, RecentProjectRegistry::encode(merged),
                                          support / RecentProjectRegistry::kFile, support, true);
            },
            [this, merged] {
                host_.setRecentProjects(merged);
                endRunning();
            },
            [this](const std::exception_ptr& error) { fail(error); });
    }));
}

}  // namespace selvarin
