// The scene of the data folder switch tests: an internal support folder, a
// photo folder with its project and the project's local snapshot, chosen
// folders on the test's disk and on a second file system (/dev/shm), and
// the data folder service over a file system that can fail or stop at
// any call.
#pragma once

#include "model/RecoverySnapshot.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/LocationsFixtures.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/switching/DataFolderSwitch.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace selvarin::testing {

// Every regular file below `root` by its relative path, with its bytes.
inline std::map<std::string, std::string> treeBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!std::filesystem::exists(root, error)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = readFile(entry.path());
    }
    return files;
}

inline RecoverySnapshot readSnapshot(const std::filesystem::path& file) {
    return RecoverySnapshot::fromJson(
        platform::JsonReader(platform::parseJson(readFile(file)), platform::JsonCoding::iso8601()));
}

struct SwitchScene {
    TempFolder disk{TempMedium::disk};
    TempFolder memory{TempMedium::memory};
    std::filesystem::path support = disk / "support";
    std::filesystem::path photos = disk / "photos";
    FakeBookmarks bookmarks;
    FaultInjectingFileSystem files{platform::realFileSystem()};
    std::optional<std::uint64_t> freeBytes;
    ProjectRecord project;
    ProjectExtensionRecord extra;
    ProjectV12Record history;
    std::unique_ptr<ExternalStorage> storage;
    std::unique_ptr<DataFolderSwitch> switcher;

    // `supportOn`: where the internal support folder lies (the memory folder
    // for the kill sweeps, whose every sync would otherwise reach the disk);
    // `inner`: the file system the scene's calls reach (it must outlive the scene).
    explicit SwitchScene(TempMedium supportOn = TempMedium::disk, platform::FileSystem& inner = platform::realFileSystem())
        : files(inner) {
        if (supportOn == TempMedium::memory) support = memory / "support";
        std::filesystem::create_directories(support);
        project = projectWithPhotos(photos, {"a.jpg", "b.jpg"});
        project.originalProjectName = "photos";
        project.assets[0].review = ReviewState::keep;
        // As records hold it: dates in whole seconds.
        project = ProjectRecord::fromJson(platform::JsonReader(project.toJson(platform::JsonCoding::iso8601()),
                                                               platform::JsonCoding::iso8601()));
        extra = ProjectExtensionRecord::bootstrap(project);
        history = ProjectV12Record::bootstrap(project);
        // The project's records of local mode, and a file of another project beside them.
        writeFile(localProjects() / (project.projectID.text() + ".recovery.json"), snapshotBytes());
        writeFile(localProjects() / (platform::Uuid::random().text() + ".recovery.json"), "{}");
        restart();
    }

    std::filesystem::path localProjects() const { return support / "Ostrelle" / "Projects"; }
    std::string projectID() const { return project.projectID.text(); }

    // The compact snapshot a commit writes in local mode.
    std::string snapshotBytes() const {
        const RecoverySnapshot snapshot{project, extra, history, std::nullopt, std::nullopt};
        return platform::writeJson(snapshot.toJson(platform::JsonCoding::iso8601()),
                                   platform::JsonWriteOptions::compactRecord());
    }

    ExternalStorage::Environment environment() {
        ExternalStorage::Environment environment;
        environment.internalSupport = [this] { return support; };
        environment.bookmarks = &bookmarks;
        environment.files = &files;
        environment.freeSpace = [this](const std::filesystem::path&) { return freeBytes; };
        return environment;
    }

    // A new service, as a new process finds the saved choice.
    void restart() {
        files.reset();
        switcher.reset();
        storage = std::make_unique<ExternalStorage>(environment());
        switcher = std::make_unique<DataFolderSwitch>(*storage, files, bookmarks,
                                                      [this](const std::filesystem::path&) { return freeBytes; });
    }

    DataFolderSwitch::OpenRecords records() const { return {&project, &extra, &history, nullptr}; }

    // A new empty folder to choose, on the test's disk or on /dev/shm.
    std::filesystem::path emptyFolder(const std::string& name, bool onMemory = false) const {
        const std::filesystem::path folder = (onMemory ? memory.path() : disk.path()) / name;
        std::filesystem::create_directories(folder);
        return folder;
    }

    void select(const std::filesystem::path& folder) { switcher->select(folder, records(), false); }
};

}  // namespace selvarin::testing
