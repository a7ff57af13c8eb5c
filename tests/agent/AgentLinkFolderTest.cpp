/*
 * Exercises AgentLinkFolder against real directories: prepare builds a private folder tree below a
 * chosen folder or refuses the place, and lock hands out a descriptor that keeps a second holder
 * out. The fixture supplies a chosen folder and a separate photo folder inside one temporary
 * folder, and refusals are compared by failure case. The lock tests call prepare first, because
 * the lock file lives in the root that prepare makes.
 */
#include "agent/AgentLinkFolder.h"

#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FailureCase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::failureCaseOf;
using testing::modeOf;
using testing::TempFolder;

class AgentLinkFolderTest : public ::testing::Test {
protected:
    platform::FileSystem& files = platform::realFileSystem();
    TempFolder temp;
    // A sibling of the photo folder, so neither contains the other and a plain prepare succeeds.
    fs::path chosen = temp / "link";
    fs::path photos = temp / "photos";
    void SetUp() override {
        fs::create_directories(chosen);
        fs::create_directories(photos);
    }
};

TEST_F(AgentLinkFolderTest, PreparingMakesThePrivateLinkFolders) {
    AgentLinkFolder::prepare(files, chosen, photos);
    const fs::path root = AgentLinkFolder::root(chosen);
    EXPECT_EQ(root, chosen / "Selvarin-ChatGPT" / "v1");
    for (const fs::path& folder : {chosen / "Selvarin-ChatGPT", root, root / "requests", root / "responses", root / "jobs"}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        // Owner-only access is required of the outer folder too, not just of the versioned root
        // below it.
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
    // Prepared again: existing folders are taken as they are.
    AgentLinkFolder::prepare(files, chosen, photos);
}

TEST_F(AgentLinkFolderTest, TheLinkFolderMayNotLieInTheOpenPhotoFolder) {
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { AgentLinkFolder::prepare(files, photos / "inbox", photos); }),
              SelvarinAgentFailure::Case::invalid);
    // Reached through a link, the photo folder is compared with its links resolved.
    fs::create_directory_symlink(photos, temp / "photos-link");
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>(
                  [&] { AgentLinkFolder::prepare(files, photos / "inbox", temp / "photos-link"); }),
              SelvarinAgentFailure::Case::invalid);
    // The refusal has to come before any folder is made, so nothing is left inside the photos.
    EXPECT_FALSE(fs::exists(photos / "inbox" / "Selvarin-ChatGPT"));
    // The photo folder itself chosen: the link root lies inside it.
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { AgentLinkFolder::prepare(files, photos, photos); }),
              SelvarinAgentFailure::Case::invalid);
    // The same photo folder with a sibling link folder passes: only the containment was refused
    // above.
    AgentLinkFolder::prepare(files, chosen, photos);
}

TEST_F(AgentLinkFolderTest, AChosenFolderReachedThroughALinkIsRefused) {
    fs::create_directory_symlink(chosen, temp / "shortcut");
    // The last argument is left empty, so no photo folder takes part and the link alone causes the
    // refusal.
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { AgentLinkFolder::prepare(files, temp / "shortcut", {}); }),
              SelvarinAgentFailure::Case::invalid);
    // A relative path is the shared-folder refusal's own.
    EXPECT_EQ(failureCaseOf<LightroomLinkFailure>([&] { AgentLinkFolder::prepare(files, "relative/folder", {}); }),
              LightroomLinkFailure::Case::unsafeDestination);
    // The link root itself planted as a link to elsewhere.
    fs::create_directories(temp / "elsewhere");
    // The outer folder is a real directory, which leaves "v1" as the one part that is a link.
    fs::create_directories(chosen / "Selvarin-ChatGPT");
    fs::create_directory_symlink(temp / "elsewhere", chosen / "Selvarin-ChatGPT" / "v1");
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { AgentLinkFolder::prepare(files, chosen, {}); }),
              SelvarinAgentFailure::Case::invalid);
    // Had prepare followed the link, the requests, responses and jobs folders would now be here.
    EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
}

TEST_F(AgentLinkFolderTest, OneHolderOfTheLockAtATime) {
    AgentLinkFolder::prepare(files, chosen, {});
    const fs::path root = AgentLinkFolder::root(chosen);
    {
        // The lock lasts as long as this descriptor. The second attempt below comes from the same
        // process, so the lock must also exclude holders within one process.
        UniqueFd held = AgentLinkFolder::lock(files, root);
        EXPECT_TRUE(held.valid());
        EXPECT_EQ(modeOf(root / "receiver.lock"), 0600u);
        EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { AgentLinkFolder::lock(files, root); }),
                  SelvarinAgentFailure::Case::locked);
    }
    // Closing the first descriptor at the end of the scope is enough to free the lock. The file
    // stays empty, because holding it depends on the descriptor and not on its contents.
    UniqueFd again = AgentLinkFolder::lock(files, root);
    EXPECT_TRUE(again.valid());
    EXPECT_EQ(fs::file_size(root / "receiver.lock"), 0u);
}

TEST_F(AgentLinkFolderTest, ALockFilePlantedAsALinkOrAPipeIsRefused) {
    AgentLinkFolder::prepare(files, chosen, {});
    const fs::path root = AgentLinkFolder::root(chosen);
    testing::writeFile(temp / "victim", "keep");
    fs::create_symlink(temp / "victim", root / "receiver.lock");
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { AgentLinkFolder::lock(files, root); }),
              SelvarinAgentFailure::Case::invalid);
    // Removes the link itself and not its target; mkfifo would fail on a name that exists.
    fs::remove(root / "receiver.lock");
    ASSERT_EQ(::mkfifo((root / "receiver.lock").c_str(), 0600), 0);
    // Opening a pipe without a partner can block, so the call must come back with a failure. The
    // expected case is locked here, unlike the link above.
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { AgentLinkFolder::lock(files, root); }),
              SelvarinAgentFailure::Case::locked);
    // Neither attempt may have truncated or written to the file behind the link.
    EXPECT_EQ(testing::readFile(temp / "victim"), "keep");
}

}  // namespace
}  // namespace selvarin
