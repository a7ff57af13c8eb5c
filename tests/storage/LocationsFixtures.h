// Shared pieces of the locations tests: a bookmark service whose answers a
// test chooses, an external data folder laid out on disk with its selection
// file, and small project records over real photo files.
#pragma once

#include "support/TempFolder.h"
#include "model/ProjectRecord.h"
#include "platform/Bookmark.h"
#include "platform/FileIdentity.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/locations/StorageSelection.h"

#include <atomic>
#include <map>
#include <optional>
#include <string>

namespace selvarin::testing {

// Bookmarks are the folder's path as bytes; `moved` redirects a path and marks
// the answer stale, `refuseAccess` makes startAccess fail.
class FakeBookmarks final : public platform::BookmarkService {
public:
    std::vector<std::uint8_t> create(const std::filesystem::path& folder) const override {
        ++created;
        const std::string text = "fake:" + folder.string();
        return {text.begin(), text.end()};
    }
    platform::ResolvedBookmark resolve(const std::vector<std::uint8_t>& bookmark) const override {
        ++resolved;
        std::string text(bookmark.begin(), bookmark.end());
        if (text.rfind("fake:", 0) != 0) throw platform::BookmarkError("unresolvable");
        text = text.substr(5);
        if (const auto found = moved.find(text); found != moved.end()) return {found->second, true};
        return {text, false};
    }
    bool startAccess(const std::filesystem::path& folder) const override {
        return !refuseAccess && std::filesystem::is_directory(folder);
    }

    std::map<std::string, std::string> moved;
    bool refuseAccess = false;
    mutable std::atomic<int> created{0};
    mutable std::atomic<int> resolved{0};
};

// An internal support folder and an external data folder with its catalog file.
struct ExternalFolderSetup {
    TempFolder temp;
    std::filesystem::path support = temp / "support";
    std::filesystem::path external = temp / "external";
    platform::Uuid catalogID = platform::Uuid::random();
    FakeBookmarks bookmarks;
    std::optional<std::uint64_t> freeBytes;  // none: the file system does not tell

    explicit ExternalFolderSetup(TempMedium medium = TempMedium::disk) : temp(medium) { layOut(); }
    // In a fresh folder under `parent` (a benchmark's disk).
    explicit ExternalFolderSetup(const std::filesystem::path& parent) : temp(parent) { layOut(); }

    StorageSelection selection() const {
        StorageSelection selection;
        selection.catalogID = catalogID;
        selection.path = external.string();
        selection.identity = ExternalStorage::identity(external);
        selection.bookmark = bookmarks.create(external);
        return selection;
    }

    void writeSelection(const StorageSelection& chosen) const {
        writeFile(support / ExternalStorage::kSelectionFile, ExternalStorage::encodeSelection(chosen));
    }
    void writeSelection() const { writeSelection(selection()); }

    ExternalStorage::Environment environment() {
        ExternalStorage::Environment environment;
        environment.internalSupport = [this] { return support; };
        environment.bookmarks = &bookmarks;
        environment.files = &platform::realFileSystem();
        environment.freeSpace = [this](const std::filesystem::path&) { return freeBytes; };
        return environment;
    }

private:
    void layOut() const {
        std::filesystem::create_directories(support);
        std::filesystem::create_directories(external / "Data" / "Projects");
        std::filesystem::create_directories(external / "PreviewCache");
        writeFile(external / ExternalStorage::kCatalogFile, ExternalStorage::encodeCatalogIdentity(catalogID));
    }
};

// A project over `root` with one photo file per relative path (content `bytes`).
inline ProjectRecord projectWithPhotos(const std::filesystem::path& root, const std::vector<std::string>& paths) {
    std::filesystem::create_directories(root);
    ProjectRecord project = ProjectRecord::makeNew(root.string(), platform::Date::now());
    for (const std::string& relative : paths) {
        const std::string bytes = "photo " + relative;
        writeFile(root / relative, bytes);
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = asset.id;
        asset.originalName = std::filesystem::path(relative).filename().string();
        asset.originalRelativePath = relative;
        asset.currentRelativePath = relative;
        asset.ext = "jpg";
        asset.byteSize = static_cast<std::int64_t>(bytes.size());
        project.assets.push_back(asset);
    }
    return project;
}

}  // namespace selvarin::testing
