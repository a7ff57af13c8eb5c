/*
 * Exercises the publishing side of the mailbox on real files in temporary folders, with
 * preferences and folder bookmarks kept in memory. A test stores a bookmark, obtains the checked
 * mailbox path from root() and passes that path back to the calls that write or read there. A
 * publish leaves a decision file named after its token and a pointer to it, and thins out older
 * files by modification time, so the tests set these times by hand instead of waiting. Refusals
 * are compared by their message text. The last test needs no folder and sorts failures into those
 * worth a retry and the rest.
 */
#include "lightroom/LightroomAutoMailbox.h"

#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomPeriodicIO.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;
using selvarin::testing::modeOf;
using selvarin::testing::readFile;
using selvarin::testing::TempFolder;
using selvarin::testing::writeFile;
using testing::FakeBookmarks;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// Ages a file: its modification time `age` seconds before the others'.
void age(const fs::path& file, int age) {
    // The first entry is the access time, the second the modification time. Both count back from a
    // fixed moment in 2023, so an age of 30 gives 1699999970 and is older than an age of 10; a
    // file that was not aged carries the current clock and is newer than either.
    const struct timespec times[2] = {{1700000000 - age, 0}, {1700000000 - age, 0}};
    // Without AT_SYMLINK_NOFOLLOW a link's target would be aged and the link would keep its fresh
    // time. A failed assertion leaves this helper, but the calling test runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class LightroomAutoMailboxTest : public ::testing::Test {
protected:
    platform::FileSystem& files = platform::realFileSystem();
    TempFolder folder;
    fs::path link = folder / "link";
    fs::path mailbox = link / "Selvarin-Lightroom-Auto" / "v2";
    platform::InMemoryPreferenceStore preferences;
    FakeBookmarks bookmarks;
    // Declared after the store and the bookmarks because it works on those very objects: a later
    // choose() takes effect at the next root() without the box being told.
    LightroomAutoMailbox box{{files, preferences, bookmarks}};
    Uuid session = Uuid::random();

    void SetUp() override {
        fs::create_directories(link);
        choose(link);
    }
    void choose(const fs::path& chosen) {
        preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(chosen));
    }
    template <class F>
    static std::string messageOf(F&& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return error.what();
        }
        // Reached when the call returns normally; the text matches no expected message, so a
        // missing refusal fails the comparison legibly.
        return "(no failure)";
    }
};

TEST_F(LightroomAutoMailboxTest, TheFirstRootMakesTheMailboxPrivateAndLaterOnesKeepTheAccess) {
    EXPECT_EQ(box.root(), mailbox);
    EXPECT_EQ(modeOf(mailbox), 0700u);
    EXPECT_EQ(modeOf(link / "Selvarin-Lightroom-Auto"), 0700u);
    EXPECT_EQ(box.root(), mailbox);
    // Two calls of root() but one resolution: the second is served from the access already held.
    EXPECT_EQ(bookmarks.resolutions, 1);
}

TEST_F(LightroomAutoMailboxTest, AnotherStoredFolderIsResolvedAndReplacesTheAccessOnlyOnceItPassed) {
    ASSERT_EQ(box.root(), mailbox);
    const fs::path second = folder / "second";
    fs::create_directories(second);
    choose(second);
    EXPECT_EQ(box.root(), second / "Selvarin-Lightroom-Auto" / "v2");
    EXPECT_EQ(bookmarks.resolutions, 2);

    // A refused folder (the application's own data) leaves the access to the
    // second one in place: going back to it needs no new resolution.
    const fs::path own = fs::path(std::getenv("SELVARIN_HOME")) / "data" / "refused-link";
    // The folder has to exist, so that its place and not its absence is the reason for the
    // refusal.
    fs::create_directories(own);
    choose(own);
    EXPECT_EQ(messageOf([&] { box.root(); }), LightroomLinkFailure::unsafeDestination().message());
    choose(second);
    EXPECT_EQ(box.root(), second / "Selvarin-Lightroom-Auto" / "v2");
    // The third resolution is that of the refused folder. Had the refusal dropped the access to
    // the second folder, going back to it would have made four.
    EXPECT_EQ(bookmarks.resolutions, 3);
    EXPECT_FALSE(fs::exists(own / "Selvarin-Lightroom-Auto"));
}

// The plug-in works on the computer that runs Lightroom Classic, so the link
// folder may lie where both computers reach it: a folder a sync tool keeps
// the same on both, or (judged the same way) a network share.
TEST_F(LightroomAutoMailboxTest, ALinkFolderBothComputersReachIsAccepted) {
    const fs::path syncthing = folder / "synced";
    // One folder is marked by the directory its sync tool keeps inside, the other by its name
    // alone.
    fs::create_directories(syncthing / ".stfolder");
    const fs::path dropbox = folder / "Dropbox" / "Lightroom";
    fs::create_directories(dropbox);
    for (const fs::path& chosen : {syncthing, dropbox}) {
        SCOPED_TRACE(chosen.string());
        choose(chosen);
        const fs::path root = box.root();
        EXPECT_EQ(root, chosen / "Selvarin-Lightroom-Auto" / "v2");
        box.publish("D\n", session, Uuid::random(), root);
        box.writeControl(session, testing::kNow, std::nullopt, root);
        EXPECT_TRUE(fs::exists(root / "control.tsv"));
        // Plays the plug-in's answer, to show that a file the box did not write is read back as a
        // receipt.
        writeFile(root / "ack.tsv", "A\n");
        EXPECT_EQ(LightroomSyncReceipts::read(platform::realFileSystem(), root).files.count("ack.tsv"), 1u);
    }
}

TEST(LightroomAutoMailboxRootTest, RootRefusesEachUnusableFolderWithItsMessage) {
    // What a case may disturb. The store and the bookmarks are references, so a change made
    // through them reaches the box built on the same objects.
    struct Setting {
        fs::path link;
        platform::InMemoryPreferenceStore& preferences;
        FakeBookmarks& bookmarks;
    };
    struct Case {
        const char* name;
        std::function<void(Setting&)> arrange;
        std::string message;
    };
    const std::string refusedPath = AccessFailure::invalidPath().message();
    const Case cases[] = {
        {"no folder stored", [](Setting& s) { s.preferences.removeValue(LightroomAutoMailbox::kFolderBookmarkKey); },
         "保存済みの連携フォルダへのアクセス権を確認してください。"},
        {"a stale bookmark", [](Setting& s) { s.bookmarks.markStale(s.link); },
         "保存済みの連携フォルダへのアクセス権を確認してください。"},
        {"a bookmark that no longer resolves", [](Setting& s) { s.bookmarks.markGone(s.link); },
         "ブックマークのフォルダが見つかりません"},
        {"access refused", [](Setting& s) { s.bookmarks.refuseAccess(s.link); },
         "この場所へのアクセスを確認できません。案件フォルダを選び直してください。履歴と判定は保持しています。"},
        {"a link where the mailbox folder belongs",
         [](Setting& s) {
             // The link leads to a real folder, so the refusal is due to its being a link and not
             // to a dangling target.
             fs::create_directories(s.link.parent_path() / "other");
             fs::create_directory_symlink(s.link.parent_path() / "other", s.link / "Selvarin-Lightroom-Auto");
         },
         refusedPath},
        {"a file where the mailbox folder belongs",
         [](Setting& s) { writeFile(s.link / "Selvarin-Lightroom-Auto", "x"); }, refusedPath},
        {"a link folder in the application's own data",
         [](Setting& s) {
             const fs::path own = fs::path(std::getenv("SELVARIN_HOME")) / "data" / "link-inside";
             fs::create_directories(own);
             s.preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(own));
         },
         LightroomLinkFailure::unsafeDestination().message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        platform::InMemoryPreferenceStore preferences;
        FakeBookmarks bookmarks;
        Setting setting{folder / "link", preferences, bookmarks};
        fs::create_directories(setting.link);
        preferences.setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(setting.link));
        LightroomAutoMailbox box{{platform::realFileSystem(), preferences, bookmarks}};
        // Runs after a valid bookmark was stored and before the first root(), so each case departs
        // from a working setup.
        c.arrange(setting);
        std::string message = "(no failure)";
        try {
            box.root();
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        // Matters for the link case, where a mailbox made through the link would appear in
        // "other". In the remaining cases that folder does not exist and the check holds by
        // itself.
        EXPECT_FALSE(fs::exists(folder / "other" / "v2"));
    }
}

TEST_F(LightroomAutoMailboxTest, AtomicWritesAPrivateFileAndNeverReplacesALinkOrAFolder) {
    const fs::path root = box.root();
    box.atomic("one\n", "control.tsv", root);
    box.atomic("two\n", "control.tsv", root);
    EXPECT_EQ(readFile(mailbox / "control.tsv"), "two\n");
    EXPECT_EQ(modeOf(mailbox / "control.tsv"), 0600u);

    writeFile(folder / "target.txt", "kept");
    fs::create_symlink(folder / "target.txt", mailbox / "current.txt");
    fs::create_directory(mailbox / "folder.tsv");
    const std::string refused = AccessFailure::invalidPath().message();
    EXPECT_EQ(messageOf([&] { box.atomic("x", "current.txt", root); }), refused);
    EXPECT_EQ(messageOf([&] { box.atomic("x", "folder.tsv", root); }), refused);
    // A name has to be one plain path component: the empty name, the folder itself, its parent and
    // a path into a subfolder are refused.
    for (const char* name : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(messageOf([&] { box.atomic("x", name, root); }), refused) << "\"" << name << "\"";
    }
    // Excludes both ways of going wrong: a rename over the name would have removed the link, and a
    // write through it would have changed the target.
    EXPECT_TRUE(fs::is_symlink(mailbox / "current.txt"));
    EXPECT_EQ(readFile(folder / "target.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(mailbox / "folder.tsv"));
}

TEST_F(LightroomAutoMailboxTest, PublishWritesTheDocumentThenThePointerToIt) {
    const fs::path root = box.root();
    const Uuid token = Uuid::random();
    box.publish("DOCUMENT\n", session, token, root);
    EXPECT_EQ(readFile(mailbox / (token.text() + ".tsv")), "DOCUMENT\n");
    // The pointer is one line of two IDs with a tab between them, the session first; the token
    // after it names the decision file to open.
    EXPECT_EQ(readFile(mailbox / "current.txt"), session.text() + "\t" + token.text() + "\n");
    EXPECT_EQ(modeOf(mailbox / (token.text() + ".tsv")), 0600u);
}

// Of three older files aged 30, 20 and 10 seconds, the one aged 10 stays beside the new one and
// the other two go.
TEST_F(LightroomAutoMailboxTest, APublishKeepsOnlyTheNewestOlderDecisionFile) {
    const fs::path root = box.root();
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
    writeFile(mailbox / (a.text() + ".tsv"), "A");
    writeFile(mailbox / (b.text() + ".tsv"), "B");
    // A lower-case name reads as a UUID too.
    std::string lower = c.text();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    writeFile(mailbox / (lower + ".tsv"), "C");
    age(mailbox / (a.text() + ".tsv"), 30);
    age(mailbox / (b.text() + ".tsv"), 20);
    age(mailbox / (lower + ".tsv"), 10);
    // Never decision files: another extension, a stem that is no UUID, a
    // "verified-" file with no UUID, and the receipts.
    const std::set<std::string> others = {a.text() + ".TSV", "notes.tsv", "verified-notes.tsv",
                                          a.text() + ".txt", "ack.tsv",   "runtime-state.tsv"};
    // At 100 seconds these are older than the three decision files, so a rule that went by age
    // without checking names would remove them first. The ".TSV" name needs a file system that
    // tells upper and lower case apart.
    for (const auto& name : others) {
        writeFile(mailbox / name, "x");
        age(mailbox / name, 100);
    }

    box.publish("D\n", session, d, root);
    std::set<std::string> expected = others;
    // The files of "a" and "b" are missing from this list on purpose. Comparing the full listing
    // also shows that no temporary file of the writes stays behind.
    expected.insert({lower + ".tsv", d.text() + ".tsv", "current.txt", "publisher.lock", "publisher-lease.tsv"});
    EXPECT_EQ(namesIn(mailbox), expected);
}

TEST_F(LightroomAutoMailboxTest, PruningRemovesLinksThemselvesAndNeverAFolder) {
    const fs::path root = box.root();
    const Uuid folderName = Uuid::random(), linked = Uuid::random(), newest = Uuid::random();
    fs::create_directory(mailbox / (folderName.text() + ".tsv"));
    writeFile(mailbox / (folderName.text() + ".tsv") / "inside", "kept");
    writeFile(folder / "target.tsv", "kept");
    fs::create_symlink(folder / "target.tsv", mailbox / (linked.text() + ".tsv"));
    writeFile(mailbox / (newest.text() + ".tsv"), "N");
    // Ageing comes after the file inside was written, since creating an entry renews the folder's
    // own modification time.
    age(mailbox / (folderName.text() + ".tsv"), 30);
    age(mailbox / (linked.text() + ".tsv"), 20);

    // The regular file was not aged, so it is the newest and takes the one place kept for an older
    // decision file. That leaves the link and the folder as candidates for removal, and the folder
    // stays although it is the oldest.
    box.publish("T\n", session, Uuid::random(), root);
    EXPECT_TRUE(fs::exists(mailbox / (folderName.text() + ".tsv") / "inside"));
    EXPECT_FALSE(fs::is_symlink(mailbox / (linked.text() + ".tsv")));
    EXPECT_EQ(readFile(folder / "target.tsv"), "kept");
    EXPECT_TRUE(fs::exists(mailbox / (newest.text() + ".tsv")));
}

TEST_F(LightroomAutoMailboxTest, APublishKeepsTheTwoNewestOtherVerifiedFilesAndTheTokensOwn) {
    const fs::path root = box.root();
    const Uuid token = Uuid::random();
    std::vector<Uuid> verified;
    for (int i = 0; i < 4; ++i) {
        verified.push_back(Uuid::random());
        const fs::path file = mailbox / ("verified-" + verified.back().text() + ".tsv");
        writeFile(file, "v");
        // Gives ages of 40, 30, 20 and 10, so verified[3] and verified[2] are the two that stay.
        age(file, 40 - 10 * i);  // V4 newest
    }
    writeFile(mailbox / ("verified-" + token.text() + ".tsv"), "own");
    // The oldest of the five verified files, yet it survives: the published token's own file is
    // exempt from the age order and does not use up one of the two places.
    age(mailbox / ("verified-" + token.text() + ".tsv"), 100);
    // A link with a verified file's name is not a verified file: it is left alone.
    fs::create_symlink(folder.path(), mailbox / ("verified-" + Uuid::random().text() + ".tsv"));

    box.publish("T\n", session, token, root);
    EXPECT_TRUE(fs::exists(mailbox / ("verified-" + token.text() + ".tsv")));
    EXPECT_TRUE(fs::exists(mailbox / ("verified-" + verified[3].text() + ".tsv")));
    EXPECT_TRUE(fs::exists(mailbox / ("verified-" + verified[2].text() + ".tsv")));
    EXPECT_FALSE(fs::exists(mailbox / ("verified-" + verified[1].text() + ".tsv")));
    EXPECT_FALSE(fs::exists(mailbox / ("verified-" + verified[0].text() + ".tsv")));
    // verified, link, decision file, pointer, lock and lease record
    EXPECT_EQ(namesIn(mailbox).size(), 3u + 1u + 1u + 3u);
}

// Shows the order inside a publish: the document is on disk before the pointer is touched. A
// failure in between therefore leaves a decision file that no pointer names, and not a pointer to
// a missing file.
TEST_F(LightroomAutoMailboxTest, ALinkNamedCurrentFailsThePublishAfterTheDocumentAndIsLeftAlone) {
    const fs::path root = box.root();
    writeFile(folder / "target.txt", "kept");
    fs::create_symlink(folder / "target.txt", mailbox / "current.txt");
    const Uuid token = Uuid::random();
    EXPECT_EQ(messageOf([&] { box.publish("D\n", session, token, root); }), AccessFailure::invalidPath().message());
    EXPECT_EQ(readFile(mailbox / (token.text() + ".tsv")), "D\n");
    EXPECT_TRUE(fs::is_symlink(mailbox / "current.txt"));
    EXPECT_EQ(readFile(folder / "target.txt"), "kept");
}

TEST_F(LightroomAutoMailboxTest, APollWritesTheControlLineAndReadsTheReceiptsAfterIt) {
    const Uuid project = Uuid::random();
    const platform::Date now = platform::Date::fromSecondsSinceReferenceDate(788918400.5);
    writeFile(mailbox / "ack.tsv", "SELVARIN_AUTO_ACK\n");
    const LightroomSyncReceipts receipts = LightroomPeriodicIO::poll(box, session, project, now);
    // The time is in seconds since the reference date with three decimals. The last field carries
    // the project's ID, or the word "paused" when the poll is given no project, as in the second
    // call below.
    const std::string expected =
        "SELVARIN_AUTO_CONTROL\t1\t" + session.text() + "\t788918400.500\t" + project.text() + "\n";
    EXPECT_EQ(readFile(mailbox / "control.tsv"), expected);
    // Had the folder been read before the write, this first poll would have found no "control.tsv"
    // and at() would throw.
    EXPECT_EQ(receipts.files.at("control.tsv"), expected);
    EXPECT_EQ(receipts.files.at("ack.tsv"), "SELVARIN_AUTO_ACK\n");

    LightroomPeriodicIO::poll(box, session, std::nullopt, now);
    EXPECT_EQ(readFile(mailbox / "control.tsv"),
              "SELVARIN_AUTO_CONTROL\t1\t" + session.text() + "\t788918400.500\tpaused\n");
}

TEST(LightroomAutoFailureTest, OnlyABusyPublisherAndBusySystemCallsAreWorthARetry) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool transient;
    };
    // The answer follows the cause and not the type: EAGAIN and EBUSY count as passing, EACCES and
    // ENOSPC do not, though the same class carries them. The null pointer in the last row has to
    // give false without being rethrown, which would be undefined.
    const Case cases[] = {
        {"another publisher", std::make_exception_ptr(LightroomAutoFailure::publisherBusy()), true},
        {"no folder", std::make_exception_ptr(LightroomAutoFailure::folderRequired()), false},
        {"would block", std::make_exception_ptr(platform::PosixError(EAGAIN, "flock")), true},
        {"busy", std::make_exception_ptr(platform::PosixError(EBUSY, "rename")), true},
        {"permission denied", std::make_exception_ptr(platform::PosixError(EACCES, "open")), false},
        {"no space", std::make_exception_ptr(platform::PosixError(ENOSPC, "write")), false},
        {"unsafe place", std::make_exception_ptr(LightroomLinkFailure::unsafeDestination()), false},
        {"something else", std::make_exception_ptr(std::runtime_error("x")), false},
        {"nothing", std::exception_ptr(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(LightroomAutoFailure::isTransient(c.error), c.transient) << c.name;
    // Two failures made separately compare equal when they are of the same kind.
    EXPECT_EQ(LightroomAutoFailure::folderRequired(), LightroomAutoFailure::folderRequired());
    EXPECT_FALSE(LightroomAutoFailure::folderRequired() == LightroomAutoFailure::publisherBusy());
}

}  // namespace
}  // namespace selvarin::lightroom
