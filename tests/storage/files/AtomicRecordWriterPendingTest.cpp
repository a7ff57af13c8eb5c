// The record write in two halves: between them the target and its previous
// copy are as they were and the new bytes wait, already synced, under a
// temporary name no reader takes; a record dropped there leaves nothing; the
// halves in order leave what one write leaves; and the next record may be
// prepared while the one before still waits for its folder sync.
#include "storage/files/AtomicRecordWriterPending.h"

#include "platform/LateRelease.h"
#include "platform/PosixError.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "support/HeldFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::countEntries;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

class AtomicRecordWriterPending : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path root = folder / "root";
    fs::path records = root / "records";
    fs::path target = records / "A.json";
    fs::path previousCopy = records / "A.previous.json";

    AtomicRecordWriter::PendingRecord prepare(const std::string& bytes) {
        return AtomicRecordWriter::prepare(platform::realFileSystem(), bytes, target, root, true);
    }
    // The one temporary in the records folder, read.
    std::string temporaryBytes() {
        for (const auto& entry : fs::directory_iterator(records))
            if (entry.path().filename().string().starts_with(".selvarin-record-")) return readFile(entry.path());
        return "(none)";
    }
};

// A stop between the two halves, as a crash there would leave it.
TEST_F(AtomicRecordWriterPending, BetweenTheHalvesTheOldRecordStandsAndTheNewWaitsUnderATemporaryName) {
    writeFile(target, "old");
    writeFile(previousCopy, "older");
    {
        AtomicRecordWriter::PendingRecord record = prepare("new");
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(readFile(previousCopy), "older");
        EXPECT_EQ(countEntries(records, ".selvarin-record-"), 1);
        EXPECT_EQ(temporaryBytes(), "new");
        for (const auto& entry : fs::directory_iterator(records)) {
            struct stat status {};
            ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
            if (entry.path().filename().string().starts_with(".selvarin-record-"))
                EXPECT_EQ(status.st_mode & 07777, 0600u);
        }
    }  // dropped unpublished
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(previousCopy), "older");
    EXPECT_EQ(countEntries(records, ".selvarin-record-"), 0);
}

TEST_F(AtomicRecordWriterPending, TheHalvesInOrderLeaveWhatOneWriteLeaves) {
    // The first record: no previous copy. The second is prepared after the
    // first is published and before its folder is synced.
    AtomicRecordWriter::PendingRecord first = prepare("one");
    first.publish();
    EXPECT_EQ(readFile(target), "one");
    EXPECT_FALSE(fs::exists(previousCopy));
    AtomicRecordWriter::PendingRecord second = prepare("two");
    first.syncFolder();
    EXPECT_EQ(readFile(target), "one");
    second.publish();
    second.syncFolder();
    EXPECT_EQ(readFile(target), "two");
    EXPECT_EQ(readFile(previousCopy), "one");
    EXPECT_EQ(countEntries(records, ".selvarin-record-"), 0);

    // A published record dropped leaves the names as they are.
    { AtomicRecordWriter::PendingRecord third = prepare("three"); third.publish(); }
    EXPECT_EQ(readFile(target), "three");
    EXPECT_EQ(readFile(previousCopy), "two");
    EXPECT_EQ(countEntries(records, ".selvarin-record-"), 0);
}

TEST_F(AtomicRecordWriterPending, ATargetThatStopsBeingAFileBetweenTheHalvesIsRefusedAndNothingStays) {
    writeFile(target, "old");
    AtomicRecordWriter::PendingRecord record = prepare("new");
    fs::remove(target);
    fs::create_directory(target);
    EXPECT_THROW(record.publish(), AccessFailure);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_FALSE(fs::exists(previousCopy));
    EXPECT_EQ(countEntries(records, ".selvarin-record-"), 0);
}

TEST_F(AtomicRecordWriterPending, PublishingTwiceOrSyncingFirstIsRefused) {
    AtomicRecordWriter::PendingRecord record = prepare("new");
    EXPECT_THROW(record.syncFolder(), platform::PosixError);
    record.publish();
    EXPECT_THROW(record.publish(), platform::PosixError);
    EXPECT_EQ(readFile(target), "new");
}

TEST_F(AtomicRecordWriterPending, PrepareRefusesWhatWriteRefuses) {
    EXPECT_THROW(AtomicRecordWriter::prepare(platform::realFileSystem(), "x", folder / "elsewhere" / "A.json", root,
                                             true),
                 AccessFailure);
    fs::create_directories(target);
    EXPECT_THROW(prepare("x"), AccessFailure);
    EXPECT_EQ(countEntries(records, ".selvarin-record-"), 0);
}

// The previous copy that publish replaces is let go once the folder is synced,
// or when the record is dropped before that.
TEST_F(AtomicRecordWriterPending, TheReplacedPreviousCopyIsLetGoAfterTheFolderSyncOrWhenDropped) {
    writeFile(target, "old");
    writeFile(previousCopy, "older");
    {
        AtomicRecordWriter::PendingRecord record = prepare("new");
        record.publish();
        EXPECT_TRUE(testing::holdsUnnamedFile(previousCopy));
        record.syncFolder();
        platform::settleLateReleases();
        EXPECT_FALSE(testing::holdsUnnamedFile(previousCopy));
    }
    {
        AtomicRecordWriter::PendingRecord record = prepare("newer");
        record.publish();
        EXPECT_TRUE(testing::holdsUnnamedFile(previousCopy));
    }  // dropped before its folder sync
    platform::settleLateReleases();
    EXPECT_FALSE(testing::holdsUnnamedFile(previousCopy));
    EXPECT_EQ(readFile(target), "newer");
    EXPECT_EQ(readFile(previousCopy), "new");
}

}  // namespace
}  // namespace selvarin
