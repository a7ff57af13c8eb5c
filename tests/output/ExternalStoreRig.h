// A shoot whose records live in an external data folder (ExternalCopyRig)
// and the application's store over it, with its preparations and runs
// handed to the test, its folder panels answered by the test, and a restart
// on the same folders.
#pragma once

#include "output/ExternalCopyRig.h"
#include "output/store/ExternalKeepCopy.h"
#include "output/store/FileOperations.h"
#include "store/StoreTestRig.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::testing {

namespace fs = std::filesystem;

// A shoot whose records live in an external data folder, and an application
// store over it that can be started again on the same folders. The store
// saves its records through the rig's writer, which keeps the last one as
// the project a restart opens.
class ExternalStoreRig {
public:
    ExternalCopyRig external;
    StoreRig rig;
    std::vector<platform::Work> preparations;
    std::vector<platform::Work> runs;
    std::optional<ProjectRecord> saved;
    std::vector<fs::path> revealed;
    std::unique_ptr<AppStore> store;
    bool opening = false;  // the store's first snapshot is being written
    OutputPlan plan;  // the last plan put up for confirmation

    ExternalStoreRig() {
        external.shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        external.shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .raw = false});
        external.shoot.addShot({.stem = "DSC00003", .capture = "2024:05:01 10:00:09",
                                .rawReview = ReviewState::reject, .jpegReview = ReviewState::reject});
        external.openPhotoFolder();
        saved = external.project();
        rig.persistence.access->addRoot(external.shoot.root);
        start();
    }

    // A store over the same folders, as after a restart, with the saved project open.
    void start() {
        store.reset();
        AppStore::Environment environment = rig.environment();
        environment.hooks.output = nullptr;  // the store's own keep-copy slice answers the opening's refresh
        environment.persistence.locations =
            std::shared_ptr<PersistenceLocations>(&external.locations, [](PersistenceLocations*) {});
        environment.persistence.files = &external.shoot.files;
        environment.opening.folderAccess = external.folders;
        // The commits' snapshots are only kept here; the first snapshot of
        // the open below reaches the external folder, as the view positions
        // written there later are checked against it.
        environment.recoveryWriter = [this](const ProjectRecord& project, const auto& extension, const auto& history) {
            saved = project;
            if (opening) AppStoreTestAccess::persistence(store->core()).saveRecovery(project, extension, history);
        };
        environment.fileOperationRunners.runOutputPreparation = [this](platform::Work w) {
            preparations.push_back(std::move(w));
        };
        environment.fileOperationRunners.runFileOperation = [this](platform::Work w) { runs.push_back(std::move(w)); };
        environment.fileOperationRunners.reveal = [this](const fs::path& folder) { revealed.push_back(folder); };
        store = std::make_unique<AppStore>(std::move(environment));
        const ProjectRecord project = *saved;
        store->core().beginOpen(project.projectRootPath, project.projectID);
        opening = true;
        store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                    ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                    store->core().openRequest().scanRequest, nullptr);
        opening = false;
        rig.loop.runUntilIdle();
    }

    FileOperations& operations() { return store->fileOperations(); }
    ExternalKeepCopy& keepCopy() { return store->fileOperations().external(); }
    const ExternalKeepCopyState& state() { return keepCopy().state(); }
    std::string errorMessage() { return store->core().save().errorMessage.value_or(""); }

    // Runs the work handed off, each on a thread of its own as the queues would, then the main loop.
    void runAll(std::vector<platform::Work>& work) {
        auto taken = std::move(work);
        work.clear();
        for (auto& w : taken) std::thread(std::move(w)).join();
        rig.loop.runUntilIdle();
    }
    // Answers the last folder panel with `folder` (none: cancelled) and returns its message.
    std::string answerPanel(const std::optional<fs::path>& folder) {
        auto& requests = rig.hooks.folderRequests;
        if (requests.empty()) return "no panel";
        auto request = std::move(requests.back());
        requests.clear();
        request.chosen(folder);
        rig.loop.runUntilIdle();
        return request.message;
    }
    // The keep-copy command up to its confirmation sheet, the destination chosen in the panel.
    std::string prepare(const std::optional<ExternalCopyJournal>& resuming, const std::optional<fs::path>& folder) {
        if (resuming) {
            keepCopy().prepareExternalOutput(resuming);
        } else {
            operations().prepareOutput();
        }
        runAll(preparations);
        std::string message = answerPanel(folder);
        if (operations().state().outputPlan) plan = *operations().state().outputPlan;
        return message;
    }
    void execute() {
        operations().executeOutput();
        runAll(runs);
    }
    // A run to the rig's destination, stopped before its first file: it is left unfinished.
    void leaveAStoppedRun() {
        prepare(std::nullopt, external.destinationFolder);
        operations().executeOutput();
        keepCopy().cancelExternalOutput();
        runAll(runs);
    }

    std::map<std::string, std::string> placed() { return external.destinationFiles(); }
    std::map<std::string, std::string> expected() { return external.expectedFiles(plan); }
    ExternalCopyJournal journal(const platform::Uuid& id) { return external.storedJournal(id); }
    // Every output record of the open project, by the name it was copied under.
    std::multiset<std::string> outputRecords() {
        std::multiset<std::string> names;
        for (const auto& asset : store->core().project()->assets)
            for (const auto& record : asset.outputRecords) names.insert(record.outputRelativePath);
        return names;
    }
};

}  // namespace selvarin::testing
