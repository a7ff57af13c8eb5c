// The keep-copy run hashes and copies its files a few ahead of their turn on
// worker threads. What goes wrong there must reach the run as the error of
// that file at its turn, with the journal, the staging folder and the kept
// folder as they are when the same file fails in turn; and a run that stops
// leaves none of the copies made ahead behind.
#include "model/OLError.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "support/ForwardingFileSystem.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "support/SimulatedCrash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ShootRig;

// Passes every call to the rig's file system, but fails the `nth` opening of
// the file named `name` with `error`, noting the thread it failed on.
class FailNthOpen final : public testing::ForwardingFileSystem {
public:
    FailNthOpen(platform::FileSystem& inner, std::string name, int nth, int error)
        : ForwardingFileSystem(inner), name_(std::move(name)), nth_(nth), error_(error) {}

    bool failedOnAnotherThread() const {
        const std::lock_guard lock(mutex_);
        return failed_ && failedOn_ != std::this_thread::get_id();
    }

    int openat(int directory, const char* name, int flags, mode_t mode) override {
        {
            const std::lock_guard lock(mutex_);
            if (name_ == name && ++seen_ == nth_) {
                failed_ = true;
                failedOn_ = std::this_thread::get_id();
                errno = error_;
                return -1;
            }
        }
        return inner_.openat(directory, name, flags, mode);
    }

private:
    const std::string name_;
    const int nth_;
    const int error_;
    mutable std::mutex mutex_;
    int seen_ = 0;
    bool failed_ = false;
    std::thread::id failedOn_;
};

// Eight RAW+JPEG shots, every file kept: sixteen files, so that several are
// always being made ready ahead of the one the run is at.
class KeepCopyAhead : public ::testing::Test {
protected:
    ShootRig rig;

    void SetUp() override {
        for (int shot = 1; shot <= 8; ++shot) {
            const std::string second = std::to_string(10 + shot);
            rig.addShot({.stem = "DSC0000" + std::to_string(shot), .capture = "2024:05:01 10:00:" + second});
        }
    }

    OutputPlan plan() { return OutputService(rig.services()).makePlan(rig.project, OutputMode::both, {}); }
    fs::path staging(const OutputPlan& planned) {
        return rig.root / rig.project.recordsRelativePath / OutputService::kStagingFolder /
               planned.generationID.text();
    }
    std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> out;
        if (!fs::exists(folder)) return out;
        for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

struct AheadFailure {
    const char* name;
    friend void PrintTo(const AheadFailure& c, std::ostream* os) { *os << c.name; }
    int opening;  // 1: the source's hashing, 2: its copy
    OutputTransactionPhase failingPhase;
    bool digestJournaled;
};

class KeepCopyAheadFailure : public KeepCopyAhead, public ::testing::WithParamInterface<AheadFailure> {};

TEST_P(KeepCopyAheadFailure, IsTheRunsErrorAtThatFilesTurnWithNothingHalfWrittenCounted) {
    const AheadFailure failure = GetParam();
    const OutputPlan planned = plan();
    ASSERT_EQ(planned.items.size(), 16u);
    const std::size_t failing = 9;
    const std::string sourceName = fs::path(planned.items[failing].source).filename().string();
    FailNthOpen files(rig.files, sourceName, failure.opening, EIO);
    OutputServices services = rig.services();
    services.files = &files;

    ProjectRecord result = rig.project;
    try {
        OutputService(services).execute(planned, result);
        FAIL() << "the run went through";
    } catch (const platform::PosixError& error) {
        EXPECT_EQ(failure.opening, 2) << error.message();
        EXPECT_EQ(error.code(), EIO);
    } catch (const AccessFailure& error) {
        // The hasher reports a source it cannot open as out of reach.
        EXPECT_EQ(failure.opening, 1) << error.message();
        EXPECT_EQ(error, AccessFailure::authorization());
    }
    EXPECT_TRUE(files.failedOnAnotherThread()) << "the failure was not met ahead of the run";

    const auto discovery = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false);
    ASSERT_EQ(discovery.journals.size(), 1u);
    const OutputTransactionJournal& journal = discovery.journals[0];
    for (std::size_t i = 0; i < journal.steps.size(); ++i) {
        const auto& step = journal.steps[i];
        const bool placed = fs::exists(rig.root / step.destinationRelativePath);
        if (i < failing) {
            EXPECT_EQ(step.phase, OutputTransactionPhase::historyConfirmed) << "step " << i;
            ASSERT_TRUE(placed) << "step " << i;
            EXPECT_EQ(testing::fileBytes(rig.root / step.destinationRelativePath),
                      testing::fileBytes(rig.root / planned.items[i].source));
        } else {
            EXPECT_FALSE(placed) << "step " << i;
            EXPECT_EQ(step.phase, i == failing ? failure.failingPhase : OutputTransactionPhase::planned) << "step " << i;
            EXPECT_EQ(step.sha256.has_value(), i == failing && failure.digestJournaled) << "step " << i;
        }
    }
    EXPECT_EQ(journal.phase, failure.failingPhase == OutputTransactionPhase::copying
                                 ? OutputTransactionPhase::copying
                                 : OutputTransactionPhase::historyConfirmed);
    // Nothing of the failing file or of those after it: no staged copy, no temporary.
    EXPECT_TRUE(namesIn(staging(planned)).empty());
    EXPECT_TRUE(rig.temporaries().empty());
    // Only the files placed before carry a record, and the history lists them alone.
    std::size_t records = 0;
    for (const auto& asset : result.assets) records += asset.outputRecords.size();
    EXPECT_EQ(records, failing);
    const platform::Json history = platform::parseJson(
        testing::fileBytes(rig.root / rig.project.recordsRelativePath / OutputService::kHistoryFile));
    EXPECT_EQ(history["generations"].back()["items"].size(), failing);
}

INSTANTIATE_TEST_SUITE_P(Failures, KeepCopyAheadFailure,
                         ::testing::Values(AheadFailure{"Hashing", 1, OutputTransactionPhase::planned, false},
                                           AheadFailure{"Copying", 2, OutputTransactionPhase::copying, true}),
                         [](const ::testing::TestParamInfo<AheadFailure>& info) { return info.param.name; });

// Stops a run at one journal save, as a crash there would.
using Crash = testing::SimulatedCrash;

// A run stopped while copies wait ahead of it under temporary names: none of
// them stays, and the staging folder holds no file of a step not yet copied.
TEST_F(KeepCopyAhead, ARunStoppedWithCopiesWaitingAheadLeavesNoneOfThem) {
    const OutputPlan planned = plan();
    const fs::path folder = staging(planned);
    const auto temporariesInStaging = [&] {
        std::size_t count = 0;
        for (const auto& name : namesIn(folder)) count += name.starts_with(".selvarin-copy-");
        return count;
    };
    OutputServices services = rig.services();
    std::size_t saves = 0;
    std::size_t waiting = 0;
    services.journalSaved = [&](const OutputTransactionJournal& journal) {
        // The third file's copying: the copies of the next files are made ahead meanwhile.
        if (++saves < 1 + 7 * 2 + 1) return;
        ASSERT_EQ(journal.steps[2].phase, OutputTransactionPhase::copying);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (temporariesInStaging() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waiting = temporariesInStaging();
        throw Crash{};
    };
    ProjectRecord result = rig.project;
    EXPECT_THROW(OutputService(services).execute(planned, result), Crash);
    EXPECT_GE(waiting, 2u) << "no copy was waiting ahead when the run stopped";
    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_TRUE(rig.temporaries().empty());
    EXPECT_EQ(namesIn(rig.root / rig.project.selectedRelativePath).size(), 2u);
}

}  // namespace
}  // namespace selvarin
