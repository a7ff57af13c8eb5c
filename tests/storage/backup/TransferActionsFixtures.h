// The scene of the record-transfer action tests: this computer's data folders
// (local, or with the external catalog selected, unreachable or being
// switched), the actions built on a manual main loop and a stepped worker,
// and the fakes of the store, the dialogs and the adoption.
#pragma once

#include "platform/InMemoryPreferenceStore.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/backup/CatalogBackupActions.h"
#include "storage/backup/StateBackup.h"
#include "storage/backup/StateTransferActions.h"
#include "storage/backup/TransferFakes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

enum class DataMode { local, selected, activationFailed, switching };

struct TransferActionScene {
    DataFolders folders;
    std::filesystem::path photos = folders.temp / "photos";
    CatalogFolder catalog{folders.external, photos};  // the external data folder's records
    std::filesystem::path chosen = folders.temp / "chosen";
    std::filesystem::path localProjects = folders.support / "Ostrelle" / "Projects";
    platform::InMemoryPreferenceStore preferences;
    platform::Date now = platform::Date::fromSecondsSince1970(1765432109.0);
    platform::ManualMainLoop loop;
    SteppedWorker worker;
    FakeHost host{loop};
    FakeDialogs dialogs;
    std::optional<ExternalStorage> storage;
    std::optional<FakeAdoption> adoption;
    std::optional<TransferServices> services;
    std::optional<CatalogBackupActions> catalogActions;
    std::optional<StateTransferActions> actions;

    explicit TransferActionScene(DataMode mode = DataMode::local) {
        std::filesystem::create_directories(chosen);
        catalog.addProject("外部案件A");
        catalog.addProject("外部案件B");
        if (mode != DataMode::local) {
            folders.catalogID = catalog.catalogID;
            folders.writeSelection();
        }
        if (mode == DataMode::activationFailed) std::filesystem::rename(folders.external, folders.temp / "gone");
        storage.emplace(folders.environment());
        if (mode == DataMode::switching) storage->setHandoffInProgress(true);
        adoption.emplace(*storage, folders.bookmarks, loop);
        services.emplace(TransferServices{platform::realFileSystem(), *storage, preferences, folders.bookmarks, loop,
                                          worker, [this] { return now; },
                                          [](const std::filesystem::path&) { return std::nullopt; }});
        catalogActions.emplace(*services, host, dialogs, *adoption);
        actions.emplace(*services, host, dialogs, *catalogActions);
    }

    void settle() { testing::settle(loop, worker); }

    // A saved project of this computer's local data folder.
    SavedProject& addLocalProject(const std::string& name) {
        local.push_back(savedProject(photos / name));
        writeFile(localProjects / (local.back().id() + ".recovery.json"), local.back().snapshotBytes());
        return local.back();
    }

    std::vector<SavedProject> local;
};

// Entries of a recent-projects list, opened at the given seconds.
inline std::vector<RecentProjectEntry> recentEntries(const std::string& prefix, std::size_t count, double from = 7e8) {
    std::vector<RecentProjectEntry> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(recentEntry(prefix + std::to_string(i), from + static_cast<double>(i), false));
    }
    return out;
}

}  // namespace selvarin::testing
