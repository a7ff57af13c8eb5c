// A record written again and again with a kept file: the previous copy that
// a write replaces is kept under a temporary name and written over by the
// write after it, never while anything has it open or while it has another
// name; every write still leaves the whole new record and its previous copy,
// with each file-system call failed in turn.
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/RecordSpare.h"

#include "platform/LateRelease.h"
#include "platform/PosixError.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::countEntries;
using testing::FaultCase;
using testing::FaultInjectingFileSystem;
using testing::readFile;
using testing::TempFolder;

constexpr const char* kTemporary = ".selvarin-record-";

ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_ino;
}

// The one temporary file in `folder`, or an empty path.
fs::path onlyTemporary(const fs::path& folder) {
    fs::path found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(kTemporary)) {
            if (!found.empty()) return {};
            found = entry.path();
        }
    }
    return found;
}

// The content of the nth write: lengths differ, so that a file written over
// must also be cut to its new length.
std::string version(int n) {
    return "{\"version\":" + std::to_string(n) + ",\"pad\":\"" + std::string(4000 - 300 * (n % 5), 'x') + "\"}";
}

// One write of `bytes` to `to` below `under`, keeping `spare`.
void writeRecord(platform::FileSystem& files, const std::string& bytes, const fs::path& to, const fs::path& under,
                 RecordSpare& spare, const AtomicRecordCheckpointHook& hook = {}) {
    const std::string_view piece(bytes);
    AtomicRecordWriter::write(files, std::span<const std::string_view>(&piece, 1), to, under, true, spare, hook);
}

class RecordSpareTest : public ::testing::Test {
protected:
    TempFolder folder;
    RecordSpare spare;
    fs::path root() const { return folder / "root"; }
    fs::path records() const { return root() / "records"; }
    fs::path target() const { return records() / "A.recovery.json"; }
    fs::path previousCopy() const { return records() / "A.recovery.previous.json"; }

    void write(platform::FileSystem& files, const std::string& bytes, const fs::path& to,
               const AtomicRecordCheckpointHook& hook = {}) {
        writeRecord(files, bytes, to, root(), spare, hook);
    }
    void write(int n) { write(platform::realFileSystem(), version(n), target()); }
};

TEST_F(RecordSpareTest, TheReplacedPreviousCopyIsWrittenOverByTheWriteAfterIt) {
    std::vector<ino_t> inodes;  // the target's file after each write
    for (int n = 1; n <= 5; ++n) {
        write(n);
        inodes.push_back(inodeOf(target()));
        EXPECT_EQ(readFile(target()), version(n));
        if (n > 1) EXPECT_EQ(readFile(previousCopy()), version(n - 1));
    }
    // Write 3 replaced write 1's file as the previous copy and kept it; write
    // 4 wrote into it. Write 4 kept write 2's file, and write 5 wrote into that.
    EXPECT_EQ(inodes[3], inodes[0]);
    EXPECT_EQ(inodes[4], inodes[1]);
    EXPECT_NE(inodes[2], inodes[0]);
    EXPECT_TRUE(spare.holds());
    // Beside the record and its previous copy lies only the kept file.
    EXPECT_EQ(countEntries(records(), kTemporary), 1);
    EXPECT_EQ(inodeOf(onlyTemporary(records())), inodes[2]);
    // Its new content is in place at the target's checkpoints, in the usual order.
    std::vector<std::string> steps;
    write(platform::realFileSystem(), version(6), target(), [&](const std::string& name, AtomicRecordCheckpoint point) {
        steps.push_back(name + ":" + std::to_string(static_cast<int>(point)));
    });
    EXPECT_EQ(inodeOf(target()), inodes[2]);
    EXPECT_EQ(readFile(target()), version(6));
    const std::vector<std::string> expected{
        "A.recovery.previous.json:0", "A.recovery.previous.json:1", "A.recovery.previous.json:2",
        "A.recovery.previous.json:3", "A.recovery.json:0",          "A.recovery.json:1",
        "A.recovery.json:2",          "A.recovery.json:3"};
    EXPECT_EQ(steps, expected);
}

TEST_F(RecordSpareTest, AFileThatAnythingHasOpenOrThatHasAnotherNameKeepsItsContent) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "another name" : "open for reading");
        TempFolder here;
        RecordSpare own;
        const fs::path to = here / "records" / "A.recovery.json";
        const auto put = [&](int n) { writeRecord(platform::realFileSystem(), version(n), to, here.path(), own); };
        put(1);
        // A reader that opened the record's first file and is still reading it.
        const int reader = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        put(2);
        put(3);
        ASSERT_TRUE(own.holds());
        const fs::path kept = onlyTemporary(here / "records");
        ASSERT_FALSE(kept.empty());
        const fs::path other = here / "records" / "elsewhere.json";
        if (linked) {
            ::close(reader);
            fs::create_hard_link(kept, other);
        }
        put(4);
        EXPECT_EQ(readFile(to), version(4));
        EXPECT_EQ(readFile(to.parent_path() / "A.recovery.previous.json"), version(3));
        if (linked) {
            EXPECT_EQ(readFile(other), version(1));
        } else {
            std::string seen(version(1).size() + 16, '\0');
            const ssize_t got = ::pread(reader, seen.data(), seen.size(), 0);
            ::close(reader);
            ASSERT_GE(got, 0);
            seen.resize(static_cast<std::size_t>(got));
            EXPECT_EQ(seen, version(1));
        }
        // The file refused is let go; the one write 4 replaced is kept instead.
        EXPECT_TRUE(own.holds());
        EXPECT_TRUE(own.wanted());
        EXPECT_EQ(countEntries(here / "records", kTemporary), 1);
    }
}

TEST_F(RecordSpareTest, AKeptFileThatWasSweptAwayIsReplacedByANewFile) {
    for (int n = 1; n <= 3; ++n) write(n);
    const fs::path kept = onlyTemporary(records());
    ASSERT_FALSE(kept.empty());
    fs::remove(kept);
    write(4);
    EXPECT_EQ(readFile(target()), version(4));
    EXPECT_EQ(readFile(previousCopy()), version(3));
    EXPECT_EQ(countEntries(records(), kTemporary), 1);
}

TEST_F(RecordSpareTest, AWriteOfAnotherRecordOrTheSparesEndLetsTheKeptFileGo) {
    for (int n = 1; n <= 3; ++n) write(n);
    ASSERT_EQ(countEntries(records(), kTemporary), 1);
    write(platform::realFileSystem(), version(7), records() / "B.recovery.json");
    EXPECT_EQ(readFile(records() / "B.recovery.json"), version(7));
    EXPECT_EQ(countEntries(records(), kTemporary), 0);
    EXPECT_EQ(readFile(target()), version(3));

    write(4);  // keeps write 3's previous copy again
    ASSERT_TRUE(spare.holds());
    ASSERT_EQ(countEntries(records(), kTemporary), 1);
    { RecordSpare gone = std::move(spare); }
    platform::settleLateReleases();
    EXPECT_EQ(countEntries(records(), kTemporary), 0);
    EXPECT_EQ(readFile(target()), version(4));
    EXPECT_EQ(readFile(previousCopy()), version(3));
}

TEST_F(RecordSpareTest, AFileSystemThatCannotTellWhoHasAFileOpenFreesReplacedCopiesAsUsual) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
    files.refuseEvery(testing::FileCall::soleOpen, ENOSYS);
    for (int n = 1; n <= 6; ++n) {
        write(files, version(n), target());
        EXPECT_EQ(readFile(target()), version(n));
        if (n > 1) EXPECT_EQ(readFile(previousCopy()), version(n - 1));
    }
    EXPECT_FALSE(spare.wanted());
    EXPECT_FALSE(spare.holds());
    EXPECT_EQ(countEntries(records(), kTemporary), 0);
}

// The write that writes over a kept file, each of its calls failed in turn
// (and every write cut short): the record holds its old content or the new
// one whole, its previous copy the content before, nothing is left beside
// them but at most the one kept file, and the next write succeeds.
TEST_F(RecordSpareTest, EveryFailedCallOfAWriteOverTheKeptFileKeepsOldOrNewWhole) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
    const auto nth = [&](int n, RecordSpare& own, const fs::path& base) {
        writeRecord(files, version(n), base / "records" / "A.recovery.json", base, own);
    };
    const auto prepare = [&](RecordSpare& own, const fs::path& base) {
        for (int n = 1; n <= 3; ++n) nth(n, own, base);
    };
    const auto fourth = [&](RecordSpare& own, const fs::path& base) { nth(4, own, base); };
    std::vector<testing::FileCall> calls;
    {
        TempFolder counting;
        RecordSpare own;
        prepare(own, counting.path());
        files.reset();
        fourth(own, counting.path());
        calls = files.calls();
        ASSERT_EQ(readFile(counting / "records" / "A.recovery.json"), version(4));
    }
    // The kept file was written over: no file was made for the new content.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), testing::FileCall::soleOpen), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), testing::FileCall::ftruncate), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), testing::FileCall::fsync), 1);  // the folder's

    for (const FaultCase& fault : testing::everyFault(calls)) {
        SCOPED_TRACE(fault.describe());
        TempFolder run;
        RecordSpare own;
        files.reset();
        prepare(own, run.path());
        fault.arm(files);
        std::optional<std::string> thrown;
        bool uncertain = false;
        try {
            fourth(own, run.path());
        } catch (const AtomicPublicationUncertain&) {
            thrown = "uncertain";
            uncertain = true;
        } catch (const platform::PosixError& error) {
            thrown = error.message();
        }
        EXPECT_TRUE(files.faultDelivered());
        files.reset();
        const fs::path to = run / "records" / "A.recovery.json";
        const fs::path copy = run / "records" / "A.recovery.previous.json";
        const std::string target = readFile(to);
        if (!thrown) {
            // A call whose failure only costs the kept file: a new file was made.
            EXPECT_EQ(target, version(4));
            EXPECT_EQ(readFile(copy), version(3));
            EXPECT_LE(countEntries(run / "records", kTemporary), 1);
        } else {
            if (uncertain) {
                EXPECT_TRUE(target == version(3) || target == version(4)) << target;
            } else {
                EXPECT_EQ(target, version(3));
            }
            const std::string previous = readFile(copy);
            EXPECT_TRUE(previous == version(2) || previous == version(3)) << previous;
            // A write that failed before it took the kept file leaves it kept;
            // nothing else of a failed write stays.
            platform::settleLateReleases();
            EXPECT_EQ(countEntries(run / "records", kTemporary), own.holds() ? 1 : 0);
        }
        const std::string before = readFile(to);
        nth(5, own, run.path());
        EXPECT_EQ(readFile(to), version(5));
        EXPECT_EQ(readFile(copy), before);
        EXPECT_LE(countEntries(run / "records", kTemporary), 1);
    }
}

}  // namespace
}  // namespace selvarin
