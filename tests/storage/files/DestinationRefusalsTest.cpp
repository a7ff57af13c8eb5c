/*
 * Runs the validators for the local export destination, the shared mailbox folder and the link
 * folder on sample paths and compares their verdicts, with a thrown LightroomLinkFailure turned
 * into false. Each test gets its own temporary folder, and many of the places it names are never
 * created, so those verdicts rest on the path itself and on the parents that exist. The tests on
 * the application's own folders need SELVARIN_HOME in the environment.
 */
#include "storage/files/DestinationRefusals.h"

#include "storage/failures/LightroomLinkFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace selvarin {
namespace {

using testing::TempFolder;
using testing::writeFile;

// Only LightroomLinkFailure counts as a refusal. Any other exception leaves the helper and fails
// the test, so an unrelated error can't pass for a refused path.
bool localAccepted(const std::filesystem::path& path) {
    try {
        LightroomLinkExport::validateLocalDestination(path);
        return true;
    } catch (const LightroomLinkFailure&) {
        return false;
    }
}

bool sharedAccepted(const std::filesystem::path& path) {
    try {
        LightroomAutoMailbox::validateSharedFolder(path);
        return true;
    } catch (const LightroomLinkFailure&) {
        return false;
    }
}

bool linkFolderAccepted(const std::filesystem::path& path) {
    try {
        LightroomAutoMailbox::validateLinkFolder(path);
        return true;
    } catch (const LightroomLinkFailure&) {
        return false;
    }
}

class DestinationRefusalsTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(DestinationRefusalsTest, SyncClientFoldersAreRefusedByBothChecks) {
    for (const char* name : {"Dropbox", "Dropbox (Team)", "Nextcloud", "ownCloud", "OneDrive", "OneDrive - Work",
                             "MEGA", "pCloudDrive"}) {
        // The client's name stands in the middle of the path, with Lightroom below it, so a check
        // of the last component alone would fail here.
        const auto place = folder / name / "Lightroom";
        EXPECT_FALSE(localAccepted(place)) << name;
        EXPECT_FALSE(sharedAccepted(place)) << name;
    }
}

TEST_F(DestinationRefusalsTest, FoldersOnlyNamedLikeASyncClientAreAccepted) {
    // "Dropboxes" begins with a refused name and "my Nextcloud notes" contains one, so a plain
    // prefix or substring match would refuse too much.
    for (const char* name : {"Dropboxes", "my Nextcloud notes", "Desktop", "Documents"}) {
        EXPECT_TRUE(localAccepted(folder / name)) << name;
        EXPECT_TRUE(sharedAccepted(folder / name)) << name;
    }
}

TEST_F(DestinationRefusalsTest, ASyncthingFolderAndEverythingBelowItIsRefused) {
    std::filesystem::create_directories(folder / "synced" / ".stfolder");
    std::filesystem::create_directories(folder / "synced" / "photos");
    EXPECT_FALSE(localAccepted(folder / "synced"));
    // "not-yet" is never created and "photos" holds no .stfolder; the marker is found only by
    // going up to "synced".
    EXPECT_FALSE(localAccepted(folder / "synced" / "photos" / "not-yet"));
    EXPECT_TRUE(localAccepted(folder / "beside"));
}

TEST_F(DestinationRefusalsTest, ALinkIntoARefusedPlaceIsJudgedByWhereItLeads) {
    std::filesystem::create_directories(folder / "Dropbox" / "inbox");
    // Nothing in the link's own path is refused by name; only following it to Dropbox/inbox gives
    // a reason.
    std::filesystem::create_directory_symlink(folder / "Dropbox" / "inbox", folder / "innocent");
    EXPECT_FALSE(localAccepted(folder / "innocent"));
}

TEST_F(DestinationRefusalsTest, RelativePathsAreRefused) {
    EXPECT_FALSE(localAccepted("relative/folder"));
    EXPECT_FALSE(sharedAccepted("relative/folder"));
}

TEST_F(DestinationRefusalsTest, TheApplicationsOwnFoldersAreLocalButNeverShared) {
    const char* home = std::getenv("SELVARIN_HOME");
    ASSERT_NE(home, nullptr);
    const std::filesystem::path own = std::filesystem::path(home) / "data" / "Selvarin" / "AgentReceipts";
    EXPECT_TRUE(localAccepted(own));
    EXPECT_FALSE(sharedAccepted(own));
    EXPECT_TRUE(sharedAccepted(folder / "link-folder"));
}

// The Lightroom link folder is shared with the computer Lightroom Classic
// runs on: a synced folder is one of its places; the application's own and
// other applications' folders are still none.
TEST_F(DestinationRefusalsTest, TheLightroomLinkFolderMayBeSyncedButNeverTheApplicationsOwn) {
    std::filesystem::create_directories(folder / "synced" / ".stfolder");
    // The first place is refused locally for its name, the second for the .stfolder in its parent;
    // the link folder check must let both through.
    for (const auto& place : {folder / "Dropbox" / "Lightroom", folder / "synced" / "link"}) {
        EXPECT_FALSE(localAccepted(place)) << place;
        EXPECT_TRUE(linkFolderAccepted(place)) << place;
    }
    EXPECT_TRUE(linkFolderAccepted(folder / "plain"));
    const char* home = std::getenv("SELVARIN_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(linkFolderAccepted(std::filesystem::path(home) / "data" / "Selvarin"));
    EXPECT_FALSE(linkFolderAccepted("relative/link"));
}

TEST_F(DestinationRefusalsTest, OtherApplicationsSandboxFoldersAreNeverShared) {
    const char* home = std::getenv("HOME");
    // Without an absolute HOME the paths below would be relative and refused for that alone, which
    // would prove nothing about sandbox folders.
    if (home == nullptr || home[0] != '/') GTEST_SKIP() << "no home folder";
    EXPECT_FALSE(sharedAccepted(std::filesystem::path(home) / ".var" / "app" / "org.example.App" / "data"));
    EXPECT_FALSE(sharedAccepted(std::filesystem::path(home) / "snap" / "app" / "common"));
}

}  // namespace
}  // namespace selvarin
