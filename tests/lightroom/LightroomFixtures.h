// What the link's tests share: a project whose photos are small files in a
// temporary folder, bookmarks the test controls, a file system that shows
// every file as another user's, and the fixed time the tests read receipts at.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace selvarin::lightroom::testing {

// The tests' "now": 2026-01-01 in seconds since 2001-01-01.
inline const platform::Date kNow = platform::Date::fromSecondsSinceReferenceDate(788918400.0);

// A project of photos named "IMG_0001.JPG", … in `root` with the decisions
// given, each photo a small file of its own.
inline ProjectRecord projectWithPhotos(const std::filesystem::path& root, const std::vector<ReviewState>& decisions,
                                       std::int64_t revision = 3) {
    ProjectRecord project = ProjectRecord::makeNew(root.string(), kNow);
    project.revision = revision;
    for (std::size_t i = 0; i < decisions.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04zu.JPG", i + 1);
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = asset.id;
        asset.originalName = name;
        asset.originalRelativePath = name;
        asset.currentRelativePath = name;
        asset.ext = "JPG";
        asset.review = decisions[i];
        selvarin::testing::writeFile(root / name, std::string(100 + i, 'x'));
        project.assets.push_back(std::move(asset));
    }
    return project;
}

// Bookmarks whose bytes are the folder's path. A test marks a bookmark stale
// or gone, refuses access, and counts the resolutions.
class FakeBookmarks final : public platform::BookmarkService {
public:
    static std::vector<std::uint8_t> bookmarkOf(const std::filesystem::path& folder) {
        const std::string text = folder.string();
        return {text.begin(), text.end()};
    }

    std::vector<std::uint8_t> create(const std::filesystem::path& folder) const override { return bookmarkOf(folder); }
    platform::ResolvedBookmark resolve(const std::vector<std::uint8_t>& bookmark) const override {
        ++resolutions;
        const std::string path(bookmark.begin(), bookmark.end());
        std::lock_guard guard(mutex);
        if (gone.count(path) != 0) throw platform::BookmarkError("ブックマークのフォルダが見つかりません");
        return {path, stale.count(path) != 0};
    }
    bool startAccess(const std::filesystem::path& folder) const override {
        std::lock_guard guard(mutex);
        return refused.count(folder.string()) == 0;
    }

    void markStale(const std::filesystem::path& folder) {
        std::lock_guard guard(mutex);
        stale[folder.string()] = true;
    }
    void markGone(const std::filesystem::path& folder) {
        std::lock_guard guard(mutex);
        gone[folder.string()] = true;
    }
    void refuseAccess(const std::filesystem::path& folder) {
        std::lock_guard guard(mutex);
        refused[folder.string()] = true;
    }

    mutable std::atomic<int> resolutions{0};

private:
    mutable std::mutex mutex;
    std::map<std::string, bool> stale;
    std::map<std::string, bool> gone;
    std::map<std::string, bool> refused;
};

// Reports every open file as belonging to another user, as a file another
// account left in a shared folder would be.
class ForeignOwnerFileSystem final : public selvarin::testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int fstat(int fd, struct stat* status) override {
        const int result = inner_.fstat(fd, status);
        if (result == 0) status->st_uid = ::geteuid() + 1;
        return result;
    }
};

}  // namespace selvarin::lightroom::testing
