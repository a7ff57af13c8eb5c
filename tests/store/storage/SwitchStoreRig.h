// A store whose switch of the data folder works on a home of its own: data
// folders with a fake bookmark service, a worker the test steps, and
// dialogs that keep their requests until the test answers.
#pragma once

#include "platform/InMemoryPreferenceStore.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/backup/TransferFakes.h"
#include "store/AppStore.h"
#include "store/StoreTestRig.h"
#include "store/storage/StorageSwitching.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

namespace fs = std::filesystem;

class FakeSwitchDialogs final : public StorageSwitchDialogs {
public:
    std::vector<DataFolderPanel> panels;
    std::vector<StorageConflictQuestion> questions;

    void chooseDataFolder(const DataFolderPanel& panel,
                          std::function<void(std::optional<fs::path>)> chosen) override {
        panels.push_back(panel);
        chosen_ = std::move(chosen);
    }
    void askStorageConflict(const StorageConflictQuestion& question, std::function<void(bool)> answered) override {
        questions.push_back(question);
        answered_ = std::move(answered);
    }
    void choose(std::optional<fs::path> folder) { std::exchange(chosen_, {})(std::move(folder)); }
    void answer(bool keepBoth) { std::exchange(answered_, {})(keepBoth); }
    bool asking() const { return static_cast<bool>(answered_); }

private:
    std::function<void(std::optional<fs::path>)> chosen_;
    std::function<void(bool)> answered_;
};

// The services the switch works with, made before the store that uses them.
struct SwitchServices {
    testing::DataFolders folders;
    std::optional<ExternalStorage> storage;
    platform::InMemoryPreferenceStore preferences;
    std::shared_ptr<testing::SteppedWorker> worker = std::make_shared<testing::SteppedWorker>();
    std::optional<std::uint64_t> freeBytes;

    SwitchServices() { storage.emplace(folders.environment()); }
};

struct SwitchStore : SwitchServices {
    testing::StoreRig rig{8ULL << 30, [this](AppStore::Environment& environment) {
                              environment.transfer.files = &platform::realFileSystem();
                              environment.transfer.storage = &*storage;
                              environment.transfer.preferences = &preferences;
                              environment.transfer.bookmarks = &folders.bookmarks;
                              environment.transfer.worker = worker;
                              environment.transfer.freeSpace = [this](const fs::path&) { return freeBytes; };
                          }};
    FakeSwitchDialogs dialogs;

    SwitchStore() {
        slice().setDialogs(&dialogs);
        AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::idle);
    }

    StorageSwitching& slice() { return rig.store.storageSwitching(); }
    StoreCore& core() { return rig.store.core(); }
    std::string storageMessage() const { return rig.store.recovery().state().storageMessage; }
    // Turns the loop and the worker until the worker has nothing left; work
    // the loop holds for later (a scheduled save) stays scheduled.
    void settle() {
        for (;;) {
            rig.loop.runUntilIdle();
            if (worker->runQueued() == 0) break;
        }
        rig.loop.runUntilIdle();
    }
    fs::path emptyFolder(const std::string& name) {
        const fs::path folder = folders.temp / name;
        fs::create_directories(folder);
        return folder;
    }
    // A project over photo files that are there, opened.
    void openProject() {
        const ProjectRecord project = rig.makeProject("案件");
        for (const AssetRecord& asset : project.assets) {
            // The binding reads each photo's size, so the written photo has the recorded one.
            writeFile(fs::path(project.projectRootPath) / asset.currentRelativePath,
                      std::string(static_cast<std::size_t>(asset.byteSize), 'p'));
        }
        rig.open(project);
        AppStoreTestAccess::setActiveContext(core(), rig.contextAt(project.projectRootPath));  // the photos can be prefetched
    }
    // Whether image prefetch was planned again after the switch stopped it:
    // requests for the page on screen (the switch's stop clears them), or,
    // without a page, the trim to the photos shown since the calls were cleared.
    bool prefetchPlanned() {
        return !rig.store.images().imagePrefetch().signature().empty() || rig.hooks.called("retainOnlyImages");
    }
};

}  // namespace selvarin::testing
