// The atomic record writer with each of its file-system calls failed in turn:
// the target holds its old content or the new one complete, the previous copy
// its old content or the target's old one, no temporary file stays, and every
// failure is thrown as a typed error.
#include "storage/files/AtomicRecordWriter.h"

#include "platform/PosixError.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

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
        AtomicRecordWriter::write(files, "new content", run.target(), run.folder / "root", GetParam().previous);
    }
};

TEST_P(AtomicRecordWriterFaults, everyFailedCallKeepsOldOrNewAndIsThrown) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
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
                                           Scenario{"withoutPreviousBesideAnOlderCopy", false, true}),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
