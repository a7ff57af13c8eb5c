// The atomic record writer with each of its file-system calls failed in turn:
// the target holds its old content or the new one complete, the previous copy
// its old content or the target's old one, no temporary file stays, and every
// failure is thrown as a typed error. The previous copy is made by a hard link
// and, on a file system that refuses links, by a copy: both ways are failed
// call by call.
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/AtomicRecordWriterPending.h"

#include "platform/PosixError.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::countEntries;
using testing::FaultCase;
using testing::FaultInjectingFileSystem;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

struct Scenario {
    const char* name;
    bool previous;
    bool oldPreviousCopy;  // a previous copy is already there
    bool linksRefused = false;  // the file system makes no hard links (EPERM)
    bool halves = false;        // written through prepare, publish and syncFolder
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class AtomicRecordWriterFaults : public ::testing::TestWithParam<Scenario> {
protected:
    // Sets up the old state in a fresh folder and writes the new content through `files`.
    // Returns the error thrown, if any.
    struct Run {
        TempFolder folder;
        fs::path records() const { return folder / "root" / "records"; }
        fs::path target() const { return records() / "A.recovery.json"; }
        fs::path previousCopy() const { return records() / "A.recovery.previous.json"; }
    };

    void prepare(const Run& run) const {
        writeFile(run.target(), "old content");
        if (GetParam().oldPreviousCopy) writeFile(run.previousCopy(), "older content");
    }

    void write(const Run& run, FaultInjectingFileSystem& files) const {
        if (!GetParam().halves) {
            AtomicRecordWriter::write(files, "new content", run.target(), run.folder / "root", GetParam().previous);
            return;
        }
        AtomicRecordWriter::PendingRecord record =
            AtomicRecordWriter::prepare(files, "new content", run.target(), run.folder / "root", GetParam().previous);
        record.publish();
        record.syncFolder();
    }
};

TEST_P(AtomicRecordWriterFaults, everyFailedCallKeepsOldOrNewAndIsThrown) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
    if (GetParam().linksRefused) files.refuseEvery(testing::FileCall::linkat, EPERM);
    std::size_t count = 0;
    std::vector<testing::FileCall> calls;
    {
        Run counting;
        prepare(counting);
        write(counting, files);
        calls = files.calls();
        count = calls.size();
        ASSERT_EQ(readFile(counting.target()), "new content");
    }
    const auto made = [&](testing::FileCall kind) { return std::count(calls.begin(), calls.end(), kind) > 0; };
    if (GetParam().previous) {
        // The calls of the way the previous copy is made are among those failed below.
        EXPECT_TRUE(made(testing::FileCall::linkat));
        EXPECT_EQ(made(testing::FileCall::read), GetParam().linksRefused);
    }
    ::testing::Test::RecordProperty("calls", static_cast<int>(count));
    std::printf("[ calls    ] atomic record write (%s): %zu\n", GetParam().name, count);
    ASSERT_GT(count, 0u);

    for (const FaultCase& fault : testing::everyFault(calls)) {
        SCOPED_TRACE(fault.describe());
        Run run;
        prepare(run);
        fault.arm(files);
        std::optional<std::string> thrown;
        bool uncertain = false;
        try {
            write(run, files);
        } catch (const AtomicPublicationUncertain&) {
            thrown = "uncertain";
            uncertain = true;
        } catch (const platform::PosixError& error) {
            thrown = error.message();
        }
        EXPECT_TRUE(files.faultDelivered());
        const std::string target = readFile(run.target());
        if (fault.error == 0) {
            // A short write is continued, never taken for the whole.
            EXPECT_FALSE(thrown) << *thrown;
            EXPECT_EQ(target, "new content");
        } else {
            EXPECT_TRUE(thrown) << "a failed call was reported as success";
            // Before a rename the old file stays. After one (the previous copy's
            // or the target's) the outcome is uncertain, and each file is whole.
            if (uncertain) {
                EXPECT_TRUE(target == "old content" || target == "new content") << target;
            } else {
                EXPECT_EQ(target, "old content");
            }
        }
        const std::optional<std::string> copyBefore =
            GetParam().oldPreviousCopy ? std::optional<std::string>("older content") : std::nullopt;
        const std::optional<std::string> copy =
            fs::exists(run.previousCopy()) ? std::optional<std::string>(readFile(run.previousCopy())) : std::nullopt;
        if (!GetParam().previous) {
            EXPECT_EQ(copy, copyBefore);
        } else if (!thrown || target == "new content") {
            EXPECT_EQ(copy, "old content");
        } else {
            EXPECT_TRUE(copy == copyBefore || copy == "old content") << copy.value_or("(none)");
        }
        EXPECT_EQ(countEntries(run.records(), ".selvarin-record-"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, AtomicRecordWriterFaults,
                         ::testing::Values(Scenario{"withoutPrevious", false, false},
                                           Scenario{"withPrevious", true, false},
                                           Scenario{"withPreviousOverAnOlderCopy", true, true},
                                           Scenario{"withoutPreviousBesideAnOlderCopy", false, true},
                                           Scenario{"withPreviousWhereLinksAreRefused", true, false, true},
                                           Scenario{"withPreviousOverAnOlderCopyWhereLinksAreRefused", true, true,
                                                    true},
                                           Scenario{"inTwoHalvesWithoutPrevious", false, false, false, true},
                                           Scenario{"inTwoHalvesWithPreviousOverAnOlderCopy", true, true, false, true},
                                           Scenario{"inTwoHalvesWithPreviousWhereLinksAreRefused", true, false, true,
                                                    true}),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Where links are made the previous copy is the old file itself (its data was
// synced when it was published); where they are refused it is a new file with
// the same bytes. Either way a later write never changes it.
TEST(AtomicRecordWriterPreviousCopy, isTheOldFileItselfOrACopyWhereLinksAreRefused) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "links refused" : "links made");
        TempFolder folder;
        const fs::path root = folder / "root";
        const fs::path target = root / "A.recovery.json";
        const fs::path previousCopy = root / "A.recovery.previous.json";
        FaultInjectingFileSystem files{platform::realFileSystem()};
        if (refused) files.refuseEvery(testing::FileCall::linkat, EPERM);
        AtomicRecordWriter::write(files, "one", target, root, true);
        struct stat old {};
        ASSERT_EQ(::stat(target.c_str(), &old), 0);

        AtomicRecordWriter::write(files, "two", target, root, true);
        struct stat copy {};
        ASSERT_EQ(::stat(previousCopy.c_str(), &copy), 0);
        EXPECT_EQ(copy.st_ino == old.st_ino, !refused);
        EXPECT_EQ(copy.st_nlink, 1u);
        EXPECT_EQ(copy.st_mode & 07777, 0600u);
        EXPECT_EQ(readFile(previousCopy), "one");

        AtomicRecordWriter::write(files, "three", target, root, true);
        EXPECT_EQ(readFile(target), "three");
        EXPECT_EQ(readFile(previousCopy), "two");
        EXPECT_EQ(countEntries(root, ".selvarin-record-"), 0);
    }
}

// A link refused for any other reason than the file system's is a failed write.
TEST(AtomicRecordWriterPreviousCopy, aLinkThatFailsOtherwiseIsThrownAndChangesNothing) {
    TempFolder folder;
    const fs::path root = folder / "root";
    const fs::path target = root / "A.recovery.json";
    writeFile(target, "old");
    FaultInjectingFileSystem files{platform::realFileSystem()};
    files.failCallOf(testing::FileCall::linkat, 1, EDQUOT);
    EXPECT_THROW(AtomicRecordWriter::write(files, "new", target, root, true), platform::PosixError);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(fs::exists(root / "A.recovery.previous.json"));
    EXPECT_EQ(countEntries(root, ".selvarin-record-"), 0);
}

}  // namespace
}  // namespace selvarin
