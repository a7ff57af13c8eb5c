// Shared pieces of the backup tests: a fast temporary folder (tmpfs where the
// machine has one, for the sweeps that fail every file call in turn), saved
// project records as the application writes them, an external data folder
// (catalog) holding them, and the listing of a folder's files.
#pragma once

#include "model/RecoverySnapshot.h"
#include "platform/JsonTree.h"
#include "platform/Uuid.h"
#include "storage/LocationsFixtures.h"
#include "storage/PersistenceFakes.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/persistence/PersistenceService.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace selvarin::testing {

// The parent of the tests' temporary folders: /dev/shm where it is a folder.
inline std::filesystem::path fastTemporaryParent() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// Every regular file below `folder` by its "/"-separated relative path.
inline std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        out[std::filesystem::relative(entry.path(), folder).string()] = readFile(entry.path());
    }
    return out;
}

// Names in `folder` (not below it), sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A saved project: its records and the bytes the application stores.
struct SavedProject {
    ProjectRecord project;
    RecoverySnapshot snapshot;

    std::string id() const { return project.projectID.text(); }
    std::string snapshotBytes() const {
        return PersistenceService::recoveryBytes(snapshot.toJson(PersistenceService::coding()));
    }
    std::string viewBytes() const { return LocalViewResumeStore::encode(LocalViewResume::forProject(project)); }
};

// A project over the photo folder `root` with `photos` photos whose decisions
// cycle keep, reject, hold, unreviewed, and `undo` and `redo` history steps.
inline SavedProject savedProject(const std::filesystem::path& root, int photos = 4, int undo = 0, int redo = 0) {
    std::filesystem::create_directories(root);
    SavedProject saved;
    saved.project = sampleProject(root, photos);
    const ReviewState states[] = {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed};
    for (std::size_t i = 0; i < saved.project.assets.size(); ++i) saved.project.assets[i].review = states[i % 4];
    ProjectV12Record v12 = ProjectV12Record::bootstrap(saved.project);
    for (int i = 0; i < undo; ++i) v12.undoHistory.push_back(FastUndoEntry{platform::Uuid::random(), "判定"});
    for (int i = 0; i < redo; ++i) v12.redoHistory.push_back(FastUndoEntry{platform::Uuid::random(), "判定"});
    saved.snapshot = RecoverySnapshot{saved.project, ProjectExtensionRecord::bootstrap(saved.project), v12,
                                      StorageBinding{1, saved.project.projectID, "fsid-1:42", "fingerprint-1"},
                                      std::nullopt};
    return saved;
}

inline RecentProjectEntry recentEntry(const std::string& path, double openedAt, bool withGrant) {
    RecentProjectEntry entry;
    entry.path = path;
    entry.name = std::filesystem::path(path).filename().string();
    entry.openedAt = platform::Date::fromSecondsSinceReferenceDate(openedAt);
    if (withGrant) entry.grantID = platform::Uuid::random();
    entry.projectID = platform::Uuid::random();
    return entry;
}

// The entries of `folder` whose names start with `prefix`, in name order;
// none when the folder is missing.
inline std::vector<std::filesystem::path> entriesStartingWith(const std::filesystem::path& folder,
                                                              const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& name : namesIn(folder)) {
        if (name.rfind(prefix, 0) == 0) out.push_back(folder / name);
    }
    return out;
}

// This computer's data folders on the fast temporary folder: the internal
// support folder, and an external data folder that a test may select.
struct DataFolders {
    TempFolder temp{fastTemporaryParent()};
    std::filesystem::path support = temp / "support";
    std::filesystem::path external = temp / "external";
    platform::Uuid catalogID = platform::Uuid::random();
    FakeBookmarks bookmarks;

    DataFolders() {
        std::filesystem::create_directories(support);
        std::filesystem::create_directories(external / "Data" / "Projects");
        writeFile(external / ExternalStorage::kCatalogFile, ExternalStorage::encodeCatalogIdentity(catalogID));
    }

    // Makes the external folder the saved choice of the next service built.
    void writeSelection() const {
        StorageSelection selection;
        selection.catalogID = catalogID;
        selection.path = external.string();
        selection.identity = ExternalStorage::identity(external);
        selection.bookmark = bookmarks.create(external);
        writeFile(support / ExternalStorage::kSelectionFile, ExternalStorage::encodeSelection(selection));
    }

    ExternalStorage::Environment environment() {
        ExternalStorage::Environment environment;
        environment.internalSupport = [this] { return support; };
        environment.bookmarks = &bookmarks;
        environment.files = &platform::realFileSystem();
        environment.freeSpace = [](const std::filesystem::path&) { return std::nullopt; };
        return environment;
    }
};

// An external data folder at `root`: its catalog ID file, "Data" and a preview
// cache, with projects and other records added by the test.
struct CatalogFolder {
    std::filesystem::path root;
    std::filesystem::path photos;
    platform::Uuid catalogID = platform::Uuid::random();
    std::vector<SavedProject> projects;

    CatalogFolder(std::filesystem::path folder, std::filesystem::path photoParent)
        : root(std::move(folder)), photos(std::move(photoParent)) {
        std::filesystem::create_directories(root / "Data");
        writeFile(root / ExternalStorage::kCatalogFile, ExternalStorage::encodeCatalogIdentity(catalogID));
        writeFile(root / "PreviewCache" / "Selvarin" / "PreparedPreviews" / "v2" / "inventory", "cache");
    }

    void put(const std::string& relative, const std::string& bytes) const { writeFile(root / relative, bytes); }

    // A project with its snapshot, view file and binding file.
    SavedProject& addProject(const std::string& name, int photoCount = 4, int undo = 0, int redo = 0,
                             bool viewFile = true) {
        projects.push_back(savedProject(photos / name, photoCount, undo, redo));
        SavedProject& saved = projects.back();
        put("Data/Projects/" + saved.id() + ".recovery.json", saved.snapshotBytes());
        if (viewFile) put("Data/Views/" + saved.id() + ".json", saved.viewBytes());
        put("Data/Bindings/" + saved.id() + ".json", "{}");
        return saved;
    }

    void addRecent(const std::vector<RecentProjectEntry>& entries) const {
        std::string bytes = RecentProjectRegistry::encode(entries);
        put("Data/Selvarin/RecentProjects.json", bytes);
    }

    // The record files, as a package or restore holds them: all but the cache.
    std::map<std::string, std::string> records() const {
        std::map<std::string, std::string> out = filesBelow(root);
        std::erase_if(out, [](const auto& file) { return file.first.starts_with("PreviewCache/"); });
        return out;
    }
};

}  // namespace selvarin::testing
