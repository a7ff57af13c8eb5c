// A publish with each of its file-system calls failed in turn: the pointer
// "current.txt" always names a decision file that is there whole (the
// previous hand-over's or the new one's), no temporary file stays, and a
// publish that reports success has put the new hand-over in place.
#include "lightroom/LightroomAutoMailbox.h"

#include "lightroom/LightroomFixtures.h"
#include "platform/Error.h"
#include "platform/InMemoryPreferenceStore.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;
using selvarin::testing::FaultCase;
using selvarin::testing::FaultInjectingFileSystem;
using selvarin::testing::readFile;
using selvarin::testing::TempFolder;
using testing::FakeBookmarks;

const Uuid kSession = Uuid::random();
const Uuid kFirst = Uuid::random();
const Uuid kSecond = Uuid::random();
const std::string kFirstDocument = "SELVARIN_LIGHTROOM\t1\nFIRST\n";
const std::string kSecondDocument = "SELVARIN_LIGHTROOM\t1\nSECOND\n";

// A mailbox that holds a first hand-over and an older decision file, ready for a second.
struct PublishScene {
    explicit PublishScene(platform::FileSystem& files) : box{{files, preferences, bookmarks}} {
        fs::create_directories(link);
        preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(link));
        root = box.root();
        box.publish("OLDER\n", kSession, Uuid::random(), root);
        box.publish(kFirstDocument, kSession, kFirst, root);
    }
    void publishSecond() { box.publish(kSecondDocument, kSession, kSecond, root); }

    TempFolder folder;
    fs::path link = folder / "link";
    platform::InMemoryPreferenceStore preferences;
    FakeBookmarks bookmarks;
    LightroomAutoMailbox box;
    fs::path root;
};

TEST(LightroomPublishFaults, everyFailedCallLeavesThePointerOnAWholeDecisionFile) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
    std::vector<selvarin::testing::FileCall> calls;
    {
        PublishScene counting(files);
        files.reset();
        counting.publishSecond();
        calls = files.calls();
    }
    std::printf("[ calls    ] publish: %zu\n", calls.size());
    ASSERT_GT(calls.size(), 0u);

    for (const FaultCase& fault : selvarin::testing::everyFault(calls)) {
        SCOPED_TRACE(fault.describe());
        files.reset();
        PublishScene scene(files);
        fault.arm(files);
        std::optional<std::string> thrown;
        try {
            scene.publishSecond();
        } catch (const Error& error) {
            thrown = error.message();
        }
        EXPECT_TRUE(files.faultDelivered());

        const std::string current = readFile(scene.root / "current.txt");
        const bool moved = current == kSession.text() + "\t" + kSecond.text() + "\n";
        EXPECT_TRUE(moved || current == kSession.text() + "\t" + kFirst.text() + "\n") << current;
        const Uuid named = moved ? kSecond : kFirst;
        EXPECT_EQ(readFile(scene.root / (named.text() + ".tsv")), moved ? kSecondDocument : kFirstDocument);
        if (!thrown) EXPECT_TRUE(moved) << "a failed publish was reported as success";
        EXPECT_EQ(selvarin::testing::countEntries(scene.root, ".selvarin-record-"), 0);
    }
}

}  // namespace
}  // namespace selvarin::lightroom
