/*
 * Exercises the lease that lets one application instance at a time publish to a Lightroom mailbox.
 * Most tests drive it through Instance, whose poll or publish makes the mailbox object claim the
 * lease before anything is written; others construct LightroomPublisherLease directly to see how
 * it refuses. Two mechanisms are covered: a flock, which ends with its descriptor, between
 * instances of one computer, and a timed record in the mailbox between computers on a network
 * share. The fixtures supply temporary folders and, for the share, hosts with settable clocks.
 * Refusals are checked twice over, by the failure raised and by the files that must not have
 * appeared or changed.
 */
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
#include <cmath>
#include <atomic>
#include <functional>
#include <thread>
#include <memory>
#include <utility>
#include <vector>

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

// Counts the entries of /proc/self/fd, so it works on Linux only. The directory iterator's own
// descriptor is counted too, which does no harm because callers only compare two such counts.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// One running instance of the application: its own preferences, bookmarks and mailbox object.
struct Instance {
    // The box is built from the preferences and bookmarks declared above it, so that member order
    // must stay: they are constructed before the box and destroyed after it.
    explicit Instance(const fs::path& link, platform::FileSystem& files = platform::realFileSystem(),
                      LightroomPublisherHost host = LightroomPublisherHost::thisComputer())
        : box{{files, preferences, bookmarks, std::move(host)}} {
        preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(link));
    }
    platform::InMemoryPreferenceStore preferences;
    FakeBookmarks bookmarks;
    LightroomAutoMailbox box;
    Uuid session = Uuid::random();

    // Runs the periodic path, which claims the lease and writes the control line. The time passed
    // here is fixed; the age of a lease follows the host's clock instead, which is why tests move
    // that clock and not this argument.
    LightroomSyncReceipts poll() { return LightroomPeriodicIO::poll(box, session, std::nullopt, testing::kNow); }
};

// Gives the case of a LightroomAutoFailure, or nothing when the call succeeds. An empty optional
// equals no case, so a call that wrongly succeeds fails the caller's EXPECT_EQ. Exceptions of
// other types pass through and fail the test.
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
    // Must stay the first member, since the paths below are built from it.
    TempFolder folder;
    fs::path link = folder / "link";
    // The same folder an Instance reaches from its bookmark of the link, so tests can inspect the
    // files directly.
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
    // A flock belongs to the open file description, not to the process, so two instances inside
    // this one test process exclude each other just as two processes would.
    EXPECT_EQ(autoFailureOf([&] { second.poll(); }), LightroomAutoFailure::Case::publisherBusy);
    EXPECT_EQ(autoFailureOf([&] { second.box.publish("D\n", second.session, Uuid::random(), mailbox); }),
              LightroomAutoFailure::Case::publisherBusy);
    // An unchanged control line shows that neither refused call got as far as writing.
    EXPECT_EQ(selvarin::testing::readFile(mailbox / "control.tsv"), firstControl);
    // The lock, the lease record, the control line and the clock line.
    EXPECT_EQ(selvarin::testing::countEntries(mailbox, ""), 4);
    EXPECT_STREQ(LightroomAutoFailure::publisherBusy().what(),
                 "別のSelvarinが連携中です。終了を待って自動で再接続します。");

    first.reset();  // the first instance quits
    // The very instance that was refused now succeeds, so a refusal is not remembered and a later
    // poll simply tries again.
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
        // Proves that the raw lock really blocks, so the success further down can be put down to
        // the closed descriptor.
        EXPECT_EQ(autoFailureOf([&] { blocked.poll(); }), LightroomAutoFailure::Case::publisherBusy);
        ::close(fd);
    }
    Instance next(link);
    // The lock file still exists here. Only a held flock counts, never the mere presence of the
    // file.
    EXPECT_NO_THROW(next.poll());
}

TEST_F(LightroomPublisherLeaseTest, TheLockIsTakenOnceForAMailboxHoweverItIsReached) {
    fs::create_directory_symlink(mailbox, folder / "shortcut");
    // Wraps the real file system to record its calls, so the flocks can be counted below.
    FaultInjectingFileSystem files(platform::realFileSystem());
    Instance instance(link, files);
    instance.box.requirePublisher(mailbox);
    instance.box.requirePublisher(mailbox);
    instance.box.requirePublisher(folder / "shortcut");
    instance.box.requirePublisher(mailbox.string() + "/");
    const auto calls = files.calls();
    // Four requests under three spellings of one folder must give one flock. Treating a spelling
    // as a new mailbox would open the file again, and that second lock would collide with the
    // instance's own first one.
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

    // The move fails because the other instance holds the target. The new lease has to be won
    // before the old one is given up, or this refusal would leave the instance with neither.
    EXPECT_EQ(autoFailureOf([&] { mine.box.requirePublisher(otherMailbox); }),
              LightroomAutoFailure::Case::publisherBusy);
    EXPECT_EQ(mine.box.publisherRoot(), mailbox.string());
    Instance third(link);
    // Checks the lock itself, not just the remembered path: a third instance is still kept out of
    // the old mailbox.
    EXPECT_EQ(autoFailureOf([&] { third.poll(); }), LightroomAutoFailure::Case::publisherBusy);
}

TEST_F(LightroomPublisherLeaseTest, MovingToAFreeMailboxLetsGoOfTheOldOne) {
    const fs::path otherLink = folder / "other";
    fs::create_directories(otherLink / "Selvarin-Lightroom-Auto" / "v2");
    Instance mine(link);
    mine.poll();
    // Points the remembered folder elsewhere while the instance keeps running, so its next poll
    // finds the new mailbox and moves there.
    mine.preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(otherLink));
    mine.poll();
    Instance next(link);
    // The first instance is still alive at this point, so the old lock was freed by the move and
    // not by its destruction.
    EXPECT_NO_THROW(next.poll());
}

TEST_F(LightroomPublisherLeaseTest, ALockFileThatIsNotOursIsRefusedAndNoFailureKeepsADescriptor) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& mailbox)> arrange;
        bool foreignOwner;
        // Takes the base exception because the cases end in different types: AccessFailure for a
        // refused path, PosixError for a system error passed on.
        std::function<void(const std::exception&)> check;
    };
    // ASSERT_NE leaves only this lambda, which must return void for it to compile. It guards the
    // dereference on the next line.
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
             // Opening a directory for writing fails with EISDIR, and that code has to reach the
             // caller unchanged.
             EXPECT_EQ(system->code(), EISDIR);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a lock file, link or directory from one cannot
        // influence the next.
        TempFolder fresh;
        const fs::path m = fresh / "link" / "Selvarin-Lightroom-Auto" / "v2";
        fs::create_directories(m);
        c.arrange(m);
        testing::ForeignOwnerFileSystem foreign(platform::realFileSystem());
        platform::FileSystem& files =
            c.foreignOwner ? static_cast<platform::FileSystem&>(foreign) : platform::realFileSystem();
        // Taken after the fixtures are set up, so only what the lease opens can change the count.
        const std::size_t before = openDescriptors();
        try {
            const LightroomPublisherLease lease(files, m, LightroomPublisherHost::thisComputer(), Uuid::random());
            ADD_FAILURE() << "locked";
        } catch (const std::exception& error) {
            c.check(error);
        }
        // No destructor runs for an object whose constructor throws, so whatever the lease had
        // opened by then must be closed by its parts. This holds for each way of failing.
        EXPECT_EQ(openDescriptors(), before);
        // The link in the second case dangles. Creating the lock file through it would have made
        // this target.
        EXPECT_FALSE(fs::exists(m.parent_path() / "target"));
    }
}

TEST_F(LightroomPublisherLeaseTest, ALeaseKnowsItsMailboxByTheFolderItReallyIs) {
    const LightroomPublisherLease lease(platform::realFileSystem(), mailbox.string() + "/",
                                        LightroomPublisherHost::thisComputer(), Uuid::random());
    // The trailing slash given above is gone, so the root can be compared with other spellings of
    // the same folder.
    EXPECT_EQ(lease.root(), mailbox.string());
    EXPECT_GE(lease.descriptor(), 0);
}

// The mailbox folder swapped for a link to a folder outside (after the
// mailbox was found): the lease follows no link on the way, so it refuses
// before it makes anything there, and nothing else is written either.
TEST_F(LightroomPublisherLeaseTest, AMailboxFolderSwappedForALinkIsRefusedBeforeAnythingIsMadeOutside) {
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    Instance instance(link);
    // Found while the mailbox is still a real folder, so the calls below carry a path that was
    // good when it was looked up.
    const fs::path root = instance.box.root();
    // Removes only an empty folder, so this step also relies on finding the root having written
    // nothing there.
    fs::remove(mailbox);
    fs::create_directory_symlink(outside, mailbox);

    // True only for AccessFailure with invalidPath. A call that succeeds or fails in any other way
    // gives false, so the expectations below pin down the exact refusal.
    const auto refused = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const AccessFailure& failure) {
            return failure.which() == AccessFailure::Case::invalidPath;
        } catch (...) {
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { instance.box.requirePublisher(root); }));
    EXPECT_TRUE(refused([&] { instance.box.writeControl(instance.session, testing::kNow, std::nullopt, root); }));
    EXPECT_TRUE(refused([&] { instance.box.publish("D\n", instance.session, Uuid::random(), root); }));
    EXPECT_TRUE(refused([&] {
        const LightroomPublisherLease lease(platform::realFileSystem(), root, LightroomPublisherHost::thisComputer(),
                                            Uuid::random());
    }));
    EXPECT_EQ(selvarin::testing::countEntries(outside, ""), 0);
    // A refused lease must not be remembered, or later calls would take the instance for the
    // publisher.
    EXPECT_FALSE(instance.box.publisherRoot());
}

// One computer of several that reach the mailbox on a network share: its own
// name, its own local folder for locks, and a wall clock the test sets.
struct Computer {
    Computer(const std::string& name, const fs::path& locks) {
        host.computer = name;
        host.lockFolder = locks;
        // Makes every path count as a network share, so the temporary folder takes the share's
        // route: locks in the local folder, the record in the mailbox.
        host.sharedMount = [](const fs::path&) { return true; };
        // Captures this object's address, so instances given a copy of the host see later changes
        // of the clock. The Computer must therefore outlive them and must not be copied or moved.
        host.now = [this] { return clock; };
    }
    LightroomPublisherHost host;
    platform::Date clock = testing::kNow;
};

class LightroomPublisherAcrossComputersTest : public LightroomPublisherLeaseTest {
protected:
    // The lock folders are only named here, not created; taking a lease makes the folder.
    Computer first{"computer-a", folder / "locks-a"};
    Computer second{"computer-b", folder / "locks-b"};
    fs::path record = mailbox / "publisher-lease.tsv";

    // Gives an empty string while there is no control line, so callers can compare or search
    // without checking for the file first.
    std::string control() { return fs::exists(mailbox / "control.tsv") ? selvarin::testing::readFile(mailbox / "control.tsv") : ""; }
};

TEST_F(LightroomPublisherAcrossComputersTest, AnotherComputersLiveLeaseRefusesUntilItAgesOrEnds) {
    auto a = std::make_unique<Instance>(link, platform::realFileSystem(), first.host);
    a->poll();
    const auto written = LightroomPublisherRecord::parse(selvarin::testing::readFile(record));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->computer, "computer-a");
    // On the share nothing is locked: the lock of each computer is its own.
    EXPECT_FALSE(fs::exists(mailbox / "publisher.lock"));
    EXPECT_EQ(selvarin::testing::countEntries(folder / "locks-a", ""), 1);

    Instance b(link, platform::realFileSystem(), second.host);
    const std::string before = control();
    EXPECT_EQ(autoFailureOf([&] { b.poll(); }), LightroomAutoFailure::Case::publisherBusy);
    EXPECT_EQ(autoFailureOf([&] { b.box.publish("D\n", b.session, Uuid::random(), mailbox); }),
              LightroomAutoFailure::Case::publisherBusy);
    EXPECT_EQ(control(), before);
    EXPECT_EQ(selvarin::testing::countEntries(mailbox, ""), 3);  // the record, the control and the clock line

    // The first computer goes on renewing its lease with every control line.
    first.clock = first.clock.addingSeconds(20);
    // Renews the record at 20 s. The second computer then looks at 40 s and finds it 20 s old,
    // still inside the 30 s limit. Without the renewal it would be 40 s old and the mailbox would
    // change hands.
    a->poll();
    second.clock = second.clock.addingSeconds(40);
    EXPECT_EQ(autoFailureOf([&] { b.poll(); }), LightroomAutoFailure::Case::publisherBusy);

    // It quits: its record goes with it, and the second one takes over at once.
    a.reset();
    // Destroying the instance removes the record, so the takeover below needs no further move of
    // the clock.
    EXPECT_FALSE(fs::exists(record));
    b.poll();
    EXPECT_NE(control().find(b.session.text()), std::string::npos);
}

TEST_F(LightroomPublisherAcrossComputersTest, ALeaseLeftByAComputerThatWentAwayAgesOut) {
    Instance a(link, platform::realFileSystem(), first.host);
    a.poll();
    Instance b(link, platform::realFileSystem(), second.host);
    // One second short of the limit the lease still refuses. One second later its age equals the
    // limit and it no longer counts, so the bound is exclusive.
    second.clock = second.clock.addingSeconds(LightroomPublisherRecord::kRecordSeconds - 1);
    EXPECT_EQ(autoFailureOf([&] { b.poll(); }), LightroomAutoFailure::Case::publisherBusy);
    second.clock = second.clock.addingSeconds(1);
    b.poll();
    EXPECT_EQ(LightroomPublisherRecord::parse(selvarin::testing::readFile(record))->computer, "computer-b");

    // The first computer's next control line finds the other lease and lets its own go.
    first.clock = second.clock;
    // The first computer still has its own local lock, which the second never touches. Only the
    // record in the mailbox can tell it that the lease is lost.
    EXPECT_EQ(autoFailureOf([&] { a.poll(); }), LightroomAutoFailure::Case::publisherBusy);
    EXPECT_FALSE(a.box.publisherRoot());
    EXPECT_EQ(control().find(a.session.text()), std::string::npos);
}

// The first computer's link was off for a while (no control lines, so no
// renewals) and the second took the mailbox over: the first one's next
// hand-over writes nothing there.
TEST_F(LightroomPublisherAcrossComputersTest, AHandOverAfterAnotherComputerTookTheMailboxWritesNothing) {
    Instance a(link, platform::realFileSystem(), first.host);
    a.poll();
    // The first instance wrote its record at the starting time and has not renewed it, so to the
    // second computer it is past the limit.
    second.clock = second.clock.addingSeconds(LightroomPublisherRecord::kRecordSeconds + 1);
    Instance b(link, platform::realFileSystem(), second.host);
    b.poll();
    first.clock = second.clock;
    const Uuid token = Uuid::random();
    EXPECT_EQ(autoFailureOf([&] { a.box.publish("D\n", a.session, token, mailbox); }),
              LightroomAutoFailure::Case::publisherBusy);
    EXPECT_FALSE(fs::exists(mailbox / (token.text() + ".tsv")));
    // The second instance has only polled, so a pointer file here could come only from the refused
    // hand-over.
    EXPECT_FALSE(fs::exists(mailbox / "current.txt"));
    EXPECT_FALSE(a.box.publisherRoot());
}

TEST_F(LightroomPublisherAcrossComputersTest, InstancesOfOneComputerMeetAtItsOwnLock) {
    Instance a(link, platform::realFileSystem(), first.host);
    a.poll();
    Instance alsoA(link, platform::realFileSystem(), first.host);
    // A record naming the same computer does not refuse by itself, so it is the flock in the
    // shared lock folder that keeps the second instance out.
    EXPECT_EQ(autoFailureOf([&] { alsoA.poll(); }), LightroomAutoFailure::Case::publisherBusy);
}

// This computer's lock folder (for a mailbox on a share) replaced by a link,
// to a folder or to nothing, or by a file: the lease is refused with the path
// refusal the mailbox folder gets, and nothing is made where the link leads.
TEST_F(LightroomPublisherAcrossComputersTest, ALockFolderReplacedByALinkOrAFileIsRefusedAsAPath) {
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    const fs::path locks = folder / "locks-a";
    const std::vector<std::pair<const char*, std::function<void()>>> replacements = {
        {"a link to a folder", [&] { fs::create_directory_symlink(outside, locks); }},
        {"a link to nothing", [&] { fs::create_directory_symlink(folder / "none", locks); }},
        {"a file", [&] { selvarin::testing::writeFile(locks, "x"); }},
    };
    for (const auto& [name, replace] : replacements) {
        SCOPED_TRACE(name);
        // Clears the previous replacement, since each one is made at the same path. For a link
        // this removes the link and leaves its target alone.
        fs::remove_all(locks);
        replace();
        try {
            const LightroomPublisherLease lease(platform::realFileSystem(), mailbox, first.host, Uuid::random());
            ADD_FAILURE() << "the lease was taken";
        } catch (const AccessFailure& failure) {
            EXPECT_EQ(failure.which(), AccessFailure::Case::invalidPath);
            EXPECT_STREQ(failure.what(), AccessFailure::invalidPath().what());
        } catch (const std::exception& other) {
            ADD_FAILURE() << "refused with: " << other.what();
        }
        EXPECT_EQ(selvarin::testing::countEntries(outside, ""), 0);
        // The refusal must come before the record is written, or a lease nobody holds would keep
        // other computers waiting.
        EXPECT_FALSE(fs::exists(record));
    }
}

TEST_F(LightroomPublisherLeaseTest, ALeaseRecordOfACrashedInstanceOfThisComputerIsTakenOverAtOnce) {
    const LightroomPublisherHost here = LightroomPublisherHost::thisComputer();
    // Written with the current time, so its age alone would make it live. It is taken over because
    // it names this computer and no instance holds the lock.
    selvarin::testing::writeFile(mailbox / "publisher-lease.tsv",
                                 LightroomPublisherRecord{here.computer, Uuid::random(), platform::Date::now()}.line());
    Instance next(link);
    EXPECT_NO_THROW(next.poll());
}

TEST(LightroomPublisherRecordTest, ReadsOnlyItsOwnLine) {
    const Uuid instance = Uuid::random();
    const LightroomPublisherRecord record{"computer-a", instance, testing::kNow};
    const auto read = LightroomPublisherRecord::parse(record.line());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->computer, "computer-a");
    EXPECT_EQ(read->instance, instance);
    // The line keeps the time to the millisecond, so it reads back rounded: 1.23456 s would return
    // as 1.235 s.
    EXPECT_EQ(read->written, platform::Date::fromSecondsSinceReferenceDate(std::round(
                                 testing::kNow.secondsSinceReferenceDate() * 1000) / 1000));
    const std::string id = instance.text();
    // Each line spoils one part: the final newline, the version, the computer's name (a space),
    // the instance, the time and the number of fields.
    for (const std::string& bad :
         {std::string("SELVARIN_PUBLISHER_LEASE\t1\tcomputer-a\t") + id + "\t1.000",  // no LF
          std::string("SELVARIN_PUBLISHER_LEASE\t2\tcomputer-a\t") + id + "\t1.000\n",
          std::string("SELVARIN_PUBLISHER_LEASE\t1\tcomputer a\t") + id + "\t1.000\n",
          std::string("SELVARIN_PUBLISHER_LEASE\t1\tcomputer-a\tnot-a-uuid\t1.000\n"),
          std::string("SELVARIN_PUBLISHER_LEASE\t1\tcomputer-a\t") + id + "\tsoon\n",
          std::string("SELVARIN_PUBLISHER_LEASE\t1\tcomputer-a\t") + id + "\t1.000\textra\n"}) {
        EXPECT_FALSE(LightroomPublisherRecord::parse(bad)) << bad;
    }
    // The limit applies in both directions, because computers' clocks can differ: 29.9 s either
    // side is live, 30 s is not. A record stamped far in the future therefore cannot hold the
    // mailbox until that time comes.
    EXPECT_TRUE(record.liveAt(testing::kNow.addingSeconds(29.9)));
    EXPECT_FALSE(record.liveAt(testing::kNow.addingSeconds(30)));
    EXPECT_TRUE(record.liveAt(testing::kNow.addingSeconds(-29.9)));
    EXPECT_FALSE(record.liveAt(testing::kNow.addingSeconds(-30)));
}

// Threads of one instance asking at once take the lock once between them: a
// second lease of the same process would be refused by the first one's lock.
TEST_F(LightroomPublisherLeaseTest, ThreadsOfOneInstanceShareOneLease) {
    FaultInjectingFileSystem files(platform::realFileSystem());
    Instance instance(link, files);
    std::vector<std::thread> threads;
    // Exceptions are counted inside the threads, since one that left a thread function would end
    // the whole test program.
    std::atomic<int> refused{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                try {
                    // Eight threads with ten rounds make 80 calls, and each asks for the root and
                    // the lease anew.
                    instance.box.writeControl(instance.session, testing::kNow, std::nullopt, instance.box.root());
                } catch (const std::exception&) {
                    ++refused;
                }
            }
        });
    }
    // Joining first means the counters below are read after all threads have finished.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refused, 0);
    const auto calls = files.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), FileCall::flock), 1);
    // The root is kept after the first lookup, so the 80 calls resolve the bookmark once between
    // them.
    EXPECT_EQ(instance.bookmarks.resolutions, 1);
}

}  // namespace
}  // namespace selvarin::lightroom
