/*
 * Checks how the files in a mailbox folder become a snapshot, a map from receipt name to raw
 * bytes, and how one entry is split into fields. The fixture's tests write real files to a
 * temporary mailbox and read it again after each change; the field tests fill the map by hand and
 * touch no disk. Reading decides only which files count and which slot wins, so malformed bytes
 * can stand in a snapshot; it is fields() that refuses them.
 */
#include "lightroom/LightroomSyncReceipts.h"

#include "lightroom/LightroomFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::TempFolder;
using selvarin::testing::writeFile;

class LightroomSyncReceiptsTest : public ::testing::Test {
protected:
    platform::FileSystem& files = platform::realFileSystem();
    // Must stay declared before the mailbox, whose path is built from it: members are initialised
    // in the order of their declaration.
    TempFolder folder;
    // Lies below the temporary folder's root, so a test can put link targets and shortcuts beside
    // the mailbox instead of in it.
    fs::path mailbox = folder / "link" / "Selvarin-Lightroom-Auto" / "v2";
    void SetUp() override { fs::create_directories(mailbox); }

    LightroomSyncReceipts read() { return LightroomSyncReceipts::read(files, mailbox); }
};

TEST_F(LightroomSyncReceiptsTest, ReadsTheEightFilesAndNothingElse) {
    // Each file holds its own name, so bytes stored under the wrong key would show.
    for (const char* name : LightroomSyncReceipts::kFileNames) writeFile(mailbox / name, std::string(name) + "\n");
    writeFile(mailbox / "verified-x.tsv", "other\n");
    writeFile(mailbox / "notes.txt", "other\n");
    const LightroomSyncReceipts receipts = read();
    // The equal count, together with the lookup of every expected name below, proves that the two
    // extra files were left out.
    ASSERT_EQ(receipts.files.size(), LightroomSyncReceipts::kFileNames.size());
    for (const char* name : LightroomSyncReceipts::kFileNames)
        EXPECT_EQ(receipts.files.at(name), std::string(name) + "\n");
}

// A plug-in from version 13 on writes each receipt into two slots in turn,
// so that one is there while the other is replaced; earlier ones write the
// receipt's own name. The one written last, by the time it carries, counts.
TEST_F(LightroomSyncReceiptsTest, OfAReceiptsSlotsAndItsOwnNameTheOneWrittenLastIsRead) {
    // The time stands in the fourth field; only this differs between the receipts built here.
    const auto ack = [](const char* written) {
        return std::string("SELVARIN_AUTO_ACK\t1\tT\t") + written + "\tapplied\t1\t0\t-\n";
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::optional<std::string> read;
    };
    // The half-written slot is cut after 25 bytes, in the middle of its time: it ends in "30."
    // with no line feed. It therefore loses to the complete slot with 28.000, although its time
    // would have been later. Where no candidate is readable, the bytes "x" are still kept, so a
    // damaged receipt differs from a missing one.
    const Case cases[] = {
        {"the newer slot", {{"ack.1.tsv", ack("30.000")}, {"ack.2.tsv", ack("20.000")}, {"ack.tsv", ack("10.000")}},
         ack("30.000")},
        {"the second slot newer", {{"ack.1.tsv", ack("30.000")}, {"ack.2.tsv", ack("32.000")}}, ack("32.000")},
        {"a slot half written", {{"ack.1.tsv", ack("30.000").substr(0, 25)}, {"ack.2.tsv", ack("28.000")}},
         ack("28.000")},
        {"one slot alone", {{"ack.2.tsv", ack("28.000")}}, ack("28.000")},
        {"the own name of an older plug-in", {{"ack.tsv", ack("10.000")}}, ack("10.000")},
        {"nothing readable", {{"ack.1.tsv", "x"}}, std::string("x")},
        {"none", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one mailbox, so files of the case before must go first; removing a
        // missing file is no error.
        for (const char* name : {"ack.tsv", "ack.1.tsv", "ack.2.tsv"}) fs::remove(mailbox / name);
        for (const auto& [name, bytes] : c.files) writeFile(mailbox / name, bytes);
        const LightroomSyncReceipts receipts = read();
        if (c.read) {
            ASSERT_EQ(receipts.files.count("ack.tsv"), 1u);
            EXPECT_EQ(receipts.files.at("ack.tsv"), *c.read);
        } else {
            EXPECT_EQ(receipts.files.count("ack.tsv"), 0u);
        }
        // Whichever slot wins, it is stored under the receipt's own name, so callers never meet a
        // slot name.
        EXPECT_EQ(receipts.files.count("ack.1.tsv") + receipts.files.count("ack.2.tsv"), 0u);
    }
}

// The application's own files have no slots.
TEST_F(LightroomSyncReceiptsTest, TheApplicationsOwnFilesAreReadByTheirNamesAlone) {
    // Neither control.tsv nor current.txt exists here, so a slot taken in their place would make
    // the snapshot non-empty.
    writeFile(mailbox / "control.1.tsv", "SELVARIN_AUTO_CONTROL\n");
    writeFile(mailbox / "current.1.txt", "x\n");
    EXPECT_TRUE(read().files.empty());
}

TEST_F(LightroomSyncReceiptsTest, AFileIsReadOnlyBelowSixtyFourKibibytes) {
    // 64 KiB is 65536 bytes: one byte less is read, exactly that many is not.
    writeFile(mailbox / "ack.tsv", std::string(65535, 'a'));
    writeFile(mailbox / "runtime-state.tsv", std::string(65536, 'a'));
    const LightroomSyncReceipts receipts = read();
    EXPECT_EQ(receipts.files.count("ack.tsv"), 1u);
    EXPECT_EQ(receipts.files.count("runtime-state.tsv"), 0u);
}

// Each of these is simply absent from the snapshot, and the others are still read.
TEST_F(LightroomSyncReceiptsTest, AReceiptThatIsNotAPlainFileOfThisUserIsAbsent) {
    writeFile(folder / "elsewhere.tsv", "SELVARIN_AUTO_ACK\n");
    // The target is a plain file of this user, so it is the link itself that is refused.
    fs::create_symlink(folder / "elsewhere.tsv", mailbox / "ack.tsv");
    fs::create_directory(mailbox / "runtime-state.tsv");
    ASSERT_EQ(::mkfifo((mailbox / "sync-progress.tsv").c_str(), 0600), 0);  // would block a plain read
    writeFile(mailbox / "delivery-ack.tsv", "fine\n");
    const LightroomSyncReceipts receipts = read();
    EXPECT_EQ(receipts.files.size(), 1u);
    EXPECT_EQ(receipts.files.count("delivery-ack.tsv"), 1u);

    // The same mailbox seen with another owner: now even delivery-ack.tsv, read a moment ago, is
    // left out.
    testing::ForeignOwnerFileSystem foreign(files);
    EXPECT_TRUE(LightroomSyncReceipts::read(foreign, mailbox).files.empty());
}

// On a network share the files' owner is the share's (a mount option, the
// server's account of the other computer's user): there the receipts are
// read whoever owns them; links, folders and pipes are still refused.
TEST_F(LightroomSyncReceiptsTest, OnASharedMountAReceiptOfAnyOwnerIsRead) {
    writeFile(mailbox / "ack.tsv", "A\n");
    fs::create_directory(mailbox / "runtime-state.tsv");
    testing::ForeignOwnerFileSystem foreign(files);
    // Without the shared-mount flag the foreign owner still refuses everything; only the flag
    // differs in the next read.
    EXPECT_TRUE(LightroomSyncReceipts::read(foreign, mailbox, false).files.empty());
    const LightroomSyncReceipts receipts = LightroomSyncReceipts::read(foreign, mailbox, true);
    EXPECT_EQ(receipts.files.size(), 1u);
    EXPECT_EQ(receipts.files.count("ack.tsv"), 1u);
}

TEST_F(LightroomSyncReceiptsTest, AMailboxReachedThroughALinkGivesNoReceipts) {
    writeFile(mailbox / "ack.tsv", "x\n");
    fs::create_directory_symlink(mailbox, folder / "shortcut");
    EXPECT_TRUE(LightroomSyncReceipts::read(files, folder / "shortcut").files.empty());
    // This path leads back to the same folder but is refused for its ".." component.
    EXPECT_TRUE(LightroomSyncReceipts::read(files, mailbox.string() + "/../v2").files.empty());
    EXPECT_TRUE(LightroomSyncReceipts::read(files, folder / "missing").files.empty());
    // The direct path still gives the receipt, so the empty results above come from the paths and
    // not from the mailbox's contents.
    EXPECT_EQ(read().files.size(), 1u);
}

TEST(LightroomSyncReceiptsFieldsTest, OnlyOneCleanLineGivesFields) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::vector<std::string>> fields;
    };
    // A line must be valid UTF-8, end in its only line feed and hold no carriage return. Tabs
    // separate without merging, so "a\t\n" gives two fields, the second empty, and a lone line
    // feed gives one empty field.
    const Case cases[] = {
        {"three fields", "a\tb\tc\n", std::vector<std::string>{"a", "b", "c"}},
        {"adjacent tabs keep an empty field", "a\t\tc\n", std::vector<std::string>{"a", "", "c"}},
        {"trailing tab", "a\t\n", std::vector<std::string>{"a", ""}},
        {"only a line feed", "\n", std::vector<std::string>{""}},
        {"multi-byte text", "写真\t1\n", std::vector<std::string>{"写真", "1"}},
        {"carriage return line end", "a\tb\r\n", std::nullopt},
        {"carriage return inside", "a\rb\n", std::nullopt},
        {"two lines", "a\nb\n", std::nullopt},
        {"no final line feed", "a\tb", std::nullopt},
        {"empty", "", std::nullopt},
        {"not UTF-8", "a\xFF\n", std::nullopt},
    };
    for (const auto& c : cases) {
        LightroomSyncReceipts receipts;
        receipts.files["ack.tsv"] = c.bytes;
        EXPECT_EQ(receipts.fields("ack.tsv"), c.fields) << c.name;
    }
    // A receipt missing from the snapshot gives the same answer as a malformed one.
    EXPECT_EQ(LightroomSyncReceipts{}.fields("ack.tsv"), std::nullopt);
}

TEST(LightroomSyncReceiptsFieldsTest, SnapshotsAreEqualOnlyWithTheSameFilesAndBytes) {
    LightroomSyncReceipts a;
    a.files["ack.tsv"] = "x\n";
    LightroomSyncReceipts b = a;
    EXPECT_EQ(a, b);
    b.files["ack.tsv"] = "y\n";
    EXPECT_NE(a, b);
    // Starts again from equal snapshots, so that the added file is the only difference.
    b = a;
    b.files["control.tsv"] = "x\n";
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace selvarin::lightroom
