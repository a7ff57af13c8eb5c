/*
 * Runs folder bookmarks against real temporary folders, with the mount table passed in as a
 * function so a test can decide what is mounted. A bookmark is created, then the folder is left
 * alone, moved or replaced, and resolving must give the same path, a new path marked stale, or
 * BookmarkError. What ties a bookmark to its folder is the stored identity, not the path alone.
 */
#include "support/TempFolder.h"
#include "platform/Bookmark.h"
#include "platform/FileIdentity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace selvarin::platform {
namespace {

using selvarin::testing::TempFolder;

TEST(Bookmark, AFolderAtItsPathResolvesFresh) {
    TempFolder temp;
    std::filesystem::create_directories(temp / "shoot");
    const SystemBookmarks bookmarks([] { return std::vector<MountEntry>{}; });
    // The trailing "." must be gone from the stored path. With no mounts listed, resolving has to
    // succeed from that path alone.
    const auto bookmark = bookmarks.create(temp / "shoot" / ".");
    const BookmarkContent content = BookmarkContent::decode(bookmark);
    EXPECT_EQ(content.path, (temp / "shoot").string());
    EXPECT_EQ(content.identity, accessIdentity(temp / "shoot"));
    EXPECT_EQ(content.volumeUuid, volumeUuid(temp / "shoot"));

    const ResolvedBookmark resolved = bookmarks.resolve(bookmark);
    EXPECT_EQ(resolved.path, temp / "shoot");
    EXPECT_FALSE(resolved.stale);
    EXPECT_TRUE(bookmarks.startAccess(resolved.path));
    EXPECT_FALSE(bookmarks.startAccess(temp / "missing"));
}

TEST(Bookmark, TheSameVolumeMountedElsewhereResolvesStale) {
    TempFolder temp;
    std::filesystem::create_directories(temp / "shoot");
    const auto bookmark = SystemBookmarks([] { return std::vector<MountEntry>{}; }).create(temp / "shoot");
    const BookmarkContent content = BookmarkContent::decode(bookmark);

    // The drive shows up under another mount point: the folder keeps its inode.
    const std::filesystem::path mountPoint = temp / "media";
    // Joined as strings because operator/ would drop the mount point if the right side began with
    // a slash.
    const std::filesystem::path moved = mountPoint.string() + content.pathBelowMount;
    std::filesystem::create_directories(moved.parent_path());
    // Only the parent was created, so the rename puts the folder itself there. Nothing is left at
    // the stored path, and resolving has to turn to the mount table.
    std::filesystem::rename(temp / "shoot", moved);
    MountEntry mount;
    mount.root = "/";
    mount.mountPoint = mountPoint.string();
    const SystemBookmarks bookmarks([mount] { return std::vector<MountEntry>{mount}; });

    const ResolvedBookmark resolved = bookmarks.resolve(bookmark);
    EXPECT_EQ(resolved.path, moved);
    EXPECT_TRUE(resolved.stale);
}

TEST(Bookmark, AGoneOrReplacedFolderDoesNotResolve) {
    TempFolder temp;
    std::filesystem::create_directories(temp / "shoot");
    const SystemBookmarks bookmarks([] { return readMountTable(); });
    const auto bookmark = bookmarks.create(temp / "shoot");

    std::filesystem::rename(temp / "shoot", temp / "old");
    EXPECT_THROW(bookmarks.resolve(bookmark), BookmarkError);
    // The first folder still exists as "old" and keeps its inode, so the new one cannot be given
    // the same number by chance.
    std::filesystem::create_directories(temp / "shoot");
    EXPECT_THROW(bookmarks.resolve(bookmark), BookmarkError);

    std::filesystem::remove(temp / "shoot");
    // Following the link would reach the very folder that was bookmarked, yet a link in its place
    // is refused.
    std::filesystem::create_directory_symlink(temp / "old", temp / "shoot");
    EXPECT_THROW(bookmarks.resolve(bookmark), BookmarkError);
}

TEST(Bookmark, ForeignBytesAndNonFoldersAreRefused) {
    TempFolder temp;
    const SystemBookmarks bookmarks([] { return std::vector<MountEntry>{}; });
    // The third text has all four fields but a relative path; the others are empty, lack the
    // fields or are not JSON.
    for (const std::string& text : {std::string(""), std::string("{}"), std::string("{\"path\":\"relative\","
                                   "\"volumeUUID\":\"v\",\"pathBelowMount\":\"/\",\"identity\":\"x\"}"),
                                   std::string("\x89PNG")}) {
        EXPECT_THROW(bookmarks.resolve(std::vector<std::uint8_t>(text.begin(), text.end())), BookmarkError);
    }
    selvarin::testing::writeFile(temp / "file", "x");
    EXPECT_THROW(bookmarks.create(temp / "file"), BookmarkError);
    EXPECT_THROW(bookmarks.create(temp / "missing"), BookmarkError);
}

TEST(Bookmark, TheMountTableListsTheRootFileSystem) {
    const std::vector<MountEntry> mounts = readMountTable();
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const MountEntry& m) { return m.mountPoint == "/"; }));
}

}  // namespace
}  // namespace selvarin::platform
