#include "lightroom/LightroomPublisherLease.h"

#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomAutoMailbox.h"
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomPeriodicIO.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <memory>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;
using selvarin::testing::FaultInjectingFileSystem;
using selvarin::testing::FileCall;
using selvarin::testing::modeOf;
using selvarin::testing::TempFolder;
using selvarin::testing::writeFile;
using testing::FakeBookmarks;

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// One running instance of the application: its own preferences, bookmarks and mailbox object.
struct Instance {
    explicit Instance(const fs::path& link, platform::FileSystem& files = platform::realFileSystem())
        : box{{files, preferences, bookmarks}} {
        preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(link));
    }
    platform::InMemoryPreferenceStore preferences;
    FakeBookmarks bookmarks;
    LightroomAutoMailbox box;
    Uuid session = Uuid::random();

    LightroomSyncReceipts poll() { return LightroomPeriodicIO::poll(box, session, std::nullopt, testing::kNow); }
};

std::optional<LightroomAutoFailure::Case> autoFailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LightroomAutoFailure& failure) {
        return failure.which();
    }
    return std::nullopt;
}

class LightroomPublisherLeaseTest : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path link = folder / "link";
    fs::path mailbox = link / "Selvarin-Lightroom-Auto" / "v2";
    void SetUp() override { fs::create_directories(mailbox); }
};

TEST_F(LightroomPublisherLeaseTest, ASecondInstanceIsRefusedAndWritesNothingUntilTheFirstQuits) {
    auto first = std::make_unique<Instance>(link);
    first->poll();
    EXPECT_EQ(modeOf(mailbox / "publisher.lock"), 0600u);
    EXPECT_EQ(fs::file_size(mailbox / "publisher.lock"), 0u);
    const std::string firstControl = selvarin::testing::readFile(mailbox / "control.tsv");

    Instance second(link);
    EXPECT_EQ(autoFailureOf([&] { second.poll(); }), LightroomAutoFailure::Case::publisherBusy);
    EXPECT_EQ(autoFailureOf([&] { second.box.publish("D\n", second.session, Uuid::random(), mailbox); }),
              LightroomAutoFailure::Case::publisherBusy);
    EXPECT_EQ(selvarin::testing::readFile(mailbox / "control.tsv"), firstControl);
    EXPECT_EQ(selvarin::testing::countEntries(mailbox, ""), 2);  // the lock and the control line
    EXPECT_STREQ(LightroomAutoFailure::publisherBusy().what(),
                 "別のSelvarinが連携中です。終了を待って自動で再接続します。");

    first.reset();  // the first instance quits
    second.poll();
    EXPECT_NE(selvarin::testing::readFile(mailbox / "control.tsv").find(second.session.text()), std::string::npos);
}

TEST_F(LightroomPublisherLeaseTest, ALockLeftByACrashedHolderIsTakenAtOnce) {
    {
        // The crashed instance: its lock went with its descriptor; the file stays.
        const int fd = ::open((mailbox / "publisher.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        Instance blocked(link);
        EXPECT_EQ(autoFailureOf([&] { blocked.poll(); }), LightroomAutoFailure::Case::publisherBusy);
        ::close(fd);
    }
    Instance next(link);
    EXPECT_NO_THROW(next.poll());
}

TEST_F(LightroomPublisherLeaseTest, TheLockIsTakenOnceForAMailboxHoweverItIsReached) {
    fs::create_directory_symlink(mailbox, folder / "shortcut");
    FaultInjectingFileSystem files(platform::realFileSystem());
    Instance instance(link, files);
    instance.box.requirePublisher(mailbox);
    instance.box.requirePublisher(mailbox);
    instance.box.requirePublisher(folder / "shortcut");
    instance.box.requirePublisher(mailbox.string() + "/");
    const auto calls = files.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), FileCall::flock), 1);
    EXPECT_EQ(instance.box.publisherRoot(), mailbox.string());
}

TEST_F(LightroomPublisherLeaseTest, MovingToAMailboxLockedByAnotherInstanceKeepsTheOldLock) {
    const fs::path otherLink = folder / "other";
    const fs::path otherMailbox = otherLink / "Selvarin-Lightroom-Auto" / "v2";
    fs::create_directories(otherMailbox);
    Instance mine(link);
    Instance theirs(otherLink);
    mine.poll();
    theirs.poll();

    EXPECT_EQ(autoFailureOf([&] { mine.box.requirePublisher(otherMailbox); }),
              LightroomAutoFailure::Case::publisherBusy);
    EXPECT_EQ(mine.box.publisherRoot(), mailbox.string());
    Instance third(link);
    EXPECT_EQ(autoFailureOf([&] { third.poll(); }), LightroomAutoFailure::Case::publisherBusy);
}

TEST_F(LightroomPublisherLeaseTest, MovingToAFreeMailboxLetsGoOfTheOldOne) {
    const fs::path otherLink = folder / "other";
    fs::create_directories(otherLink / "Selvarin-Lightroom-Auto" / "v2");
    Instance mine(link);
    mine.poll();
    mine.preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(otherLink));
    mine.poll();
    Instance next(link);
    EXPECT_NO_THROW(next.poll());
}

TEST_F(LightroomPublisherLeaseTest, ALockFileThatIsNotOursIsRefusedAndNoFailureKeepsADescriptor) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& mailbox)> arrange;
        bool foreignOwner;
        std::function<void(const std::exception&)> check;
    };
    const auto refusedPath = [](const std::exception& error) {
        const auto* access = dynamic_cast<const AccessFailure*>(&error);
        ASSERT_NE(access, nullptr) << error.what();
        EXPECT_EQ(access->which(), AccessFailure::Case::invalidPath);
    };
    const Case cases[] = {
        {"another user's lock file", [](const fs::path& m) { writeFile(m / "publisher.lock", ""); }, true, refusedPath},
        {"a link at the lock file",
         [](const fs::path& m) { fs::create_symlink(m.parent_path() / "target", m / "publisher.lock"); }, false,
         refusedPath},
        {"a folder at the lock file", [](const fs::path& m) { fs::create_directory(m / "publisher.lock"); }, false,
         [](const std::exception& error) {
             const auto* system = dynamic_cast<const platform::PosixError*>(&error);
             ASSERT_NE(system, nullptr) << error.what();
             EXPECT_EQ(system->code(), EISDIR);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder fresh;
        const fs::path m = fresh / "link" / "Selvarin-Lightroom-Auto" / "v2";
        fs::create_directories(m);
        c.arrange(m);
        testing::ForeignOwnerFileSystem foreign(platform::realFileSystem());
        platform::FileSystem& files =
            c.foreignOwner ? static_cast<platform::FileSystem&>(foreign) : platform::realFileSystem();
        const std::size_t before = openDescriptors();
        try {
            const LightroomPublisherLease lease(files, m);
            ADD_FAILURE() << "locked";
        } catch (const std::exception& error) {
            c.check(error);
        }
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_FALSE(fs::exists(m.parent_path() / "target"));
    }
}

TEST_F(LightroomPublisherLeaseTest, ALeaseKnowsItsMailboxByTheFolderItReallyIs) {
    fs::create_directory_symlink(mailbox, folder / "shortcut");
    const LightroomPublisherLease lease(platform::realFileSystem(), folder / "shortcut");
    EXPECT_EQ(lease.root(), mailbox.string());
    EXPECT_GE(lease.descriptor(), 0);
}

// Threads of one instance asking at once take the lock once between them: a
// second lease of the same process would be refused by the first one's lock.
TEST_F(LightroomPublisherLeaseTest, ThreadsOfOneInstanceShareOneLease) {
    FaultInjectingFileSystem files(platform::realFileSystem());
    Instance instance(link, files);
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                try {
                    instance.box.writeControl(instance.session, testing::kNow, std::nullopt, instance.box.root());
                } catch (const std::exception&) {
                    ++refused;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refused, 0);
    const auto calls = files.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), FileCall::flock), 1);
    EXPECT_EQ(instance.bookmarks.resolutions, 1);
}

}  // namespace
}  // namespace selvarin::lightroom
