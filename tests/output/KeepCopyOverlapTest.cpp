// The keep-copy run writes and syncs each journal save's temporary while the
// folder sync of the save before is still under way on a second thread, and
// publishes the save only once that sync is done. So while a folder sync is
// held, the next save is written but nothing is renamed; and a folder sync
// that fails is the run's error, with the journal as that save left it,
// nothing published after it and no temporary left behind.
#include "output/LocalOperationJournal.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "support/ForwardingFileSystem.h"
#include "support/HangGuard.h"
#include "platform/JsonTree.h"
#include "storage/failures/AtomicPublicationUncertain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ShootRig;

// Passes every call to the rig's file system, and watches the syncs of the
// journal folder: the `nth` is failed with `error` or, when `hold` is set,
// held until the run has written and synced a temporary there after the
// `nth` save was published. A sync on the run's own thread is not held
// (nothing else could write the next save meanwhile), and a run that waits
// for the held sync before it writes the next save lets it go only at the
// hang guard. Notes what the run did in that folder by the time the held
// sync ends.
class JournalFolderSyncs final : public testing::ForwardingFileSystem {
public:
    JournalFolderSyncs(platform::FileSystem& inner, fs::path folder, int nth, int error, bool hold)
        : ForwardingFileSystem(inner), folder_(std::move(folder)), nth_(nth), error_(error), hold_(hold) {}

    struct Seen {
        bool temporaryWritten = false;  // the next save's temporary synced before the held sync ended
        bool published = false;         // a rename in the folder while the sync was held
        bool syncedOnAnotherThread = false;
        int syncs = 0;
    };
    Seen seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

    int fsync(int fd) override {
        if (inJournalFolder(fd)) {
            std::unique_lock lock(mutex_);
            ++seen_.syncs;
            if (seen_.syncs == nth_) {
                seen_.syncedOnAnotherThread = std::this_thread::get_id() != creator_;
                if (!hold_) {
                    errno = error_;
                    return -1;
                }
                if (seen_.syncedOnAnotherThread) {
                    holding_ = true;
                    changed_.wait_for(lock, testing::kHangGuard, [&] { return nextWritten_; });
                    holding_ = false;
                }
                seen_.temporaryWritten = nextWritten_;
            }
        } else if (isTemporary(fd)) {
            const std::lock_guard lock(mutex_);
            if (publishes_ >= nth_) nextWritten_ = true;
            changed_.notify_all();
        }
        return inner_.fsync(fd);
    }
    int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) override {
        if (inJournalFolder(toDirectory)) {
            const std::lock_guard lock(mutex_);
            if (holding_) seen_.published = true;
            const std::string name = to;
            if (name.ends_with(".json") && !name.ends_with(".previous.json")) ++publishes_;
        }
        return inner_.renameat(fromDirectory, from, toDirectory, to);
    }

private:
    static fs::path pathOf(int fd) {
        std::error_code error;
        return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    }
    bool inJournalFolder(int fd) const {
        struct stat status {};
        return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && pathOf(fd) == folder_;
    }
    bool isTemporary(int fd) const {
        const fs::path path = pathOf(fd);
        return path.parent_path() == folder_ && path.filename().string().starts_with(".selvarin-record-");
    }

    const fs::path folder_;
    const int nth_;
    const int error_;
    const bool hold_;
    const std::thread::id creator_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    int publishes_ = 0;         // saves renamed over the journal file
    bool nextWritten_ = false;  // a temporary synced after the `nth` save was published
    Seen seen_;
};

class KeepCopyOverlap : public ::testing::Test {
protected:
    ShootRig rig;

    void SetUp() override {
        rig.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        rig.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05"});
    }

    OutputPlan plan() { return OutputService(rig.services()).makePlan(rig.project, OutputMode::both, {}); }
    fs::path journalFolder() {
        fs::create_directories(rig.journalFolder());
        return fs::canonical(rig.journalFolder());
    }
};

TEST_F(KeepCopyOverlap, TheNextSaveIsWrittenWhileAFolderSyncIsHeldButNothingIsPublishedUntilItEnds) {
    const OutputPlan planned = plan();
    ASSERT_EQ(planned.items.size(), 5u);
    // The third save's folder sync: the first file's copied step, followed by
    // its verified step with no file work between them.
    JournalFolderSyncs files(rig.files, journalFolder(), 3, 0, true);
    OutputServices services = rig.services();
    services.files = &files;
    ProjectRecord result = rig.project;
    OutputService(services).execute(planned, result);

    const auto seen = files.seen();
    EXPECT_TRUE(seen.syncedOnAnotherThread);
    EXPECT_TRUE(seen.temporaryWritten) << "the next save waited for the folder sync before it was written";
    EXPECT_FALSE(seen.published) << "a save was published before the one before it was durable";
    EXPECT_EQ(seen.syncs, static_cast<int>(7 * planned.items.size() + 2));
    for (const auto& item : planned.items)
        EXPECT_EQ(testing::fileBytes(rig.root / rig.project.selectedRelativePath / item.destinationName),
                  testing::fileBytes(rig.root / item.source));
    EXPECT_TRUE(rig.temporaries().empty());
}

// Every folder sync of the journal failed in turn.
TEST_F(KeepCopyOverlap, AFailedFolderSyncIsTheRunsErrorWithNothingPublishedAfterIt) {
    const OutputPlan planned = plan();
    const std::size_t saves = 7 * planned.items.size() + 2;
    for (std::size_t at = 1; at <= saves; ++at) {
        SCOPED_TRACE("sync " + std::to_string(at));
        ShootRig run;
        fs::copy(rig.root, run.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        run.project = rig.project;
        run.project.projectRootPath = run.root.string();
        fs::create_directories(run.journalFolder());
        JournalFolderSyncs files(run.files, fs::canonical(run.journalFolder()), static_cast<int>(at), EIO, false);
        OutputServices services = run.services();
        services.files = &files;
        std::vector<OutputTransactionJournal> published;
        services.journalSaved = [&](const OutputTransactionJournal& journal) { published.push_back(journal); };
        ProjectRecord result = run.project;
        EXPECT_THROW(OutputService(services).execute(planned, result), AtomicPublicationUncertain);
        EXPECT_TRUE(files.seen().syncedOnAnotherThread);

        // The save whose sync failed is the last one published, and the disk
        // holds no file work of a later step.
        ASSERT_EQ(published.size(), at);
        const auto discovery =
            LocalOperationJournal::discoverOutputTransactions(run.services(), run.project.projectID, false);
        ASSERT_EQ(discovery.journals.size(), 1u);
        const OutputTransactionJournal& found = discovery.journals[0];
        EXPECT_EQ(found.steps, published.back().steps);
        EXPECT_EQ(found.phase, published.back().phase);
        for (std::size_t i = 0; i < found.steps.size(); ++i) {
            const auto& step = found.steps[i];
            const bool staged = fs::exists(run.root / step.stagingRelativePath);
            const bool placed = fs::exists(run.root / step.destinationRelativePath);
            // A copy gets its staging name only once its copying step is durable.
            if (step.phase < OutputTransactionPhase::copied) EXPECT_FALSE(staged) << "step " << i;
            if (step.phase < OutputTransactionPhase::placing) EXPECT_FALSE(placed) << "step " << i;
            if (placed) {
                ASSERT_TRUE(step.sha256);
                EXPECT_EQ(testing::sha256Hex(testing::fileBytes(run.root / step.destinationRelativePath)),
                          *step.sha256);
            }
        }
        EXPECT_TRUE(run.temporaries().empty());
    }
}

}  // namespace
}  // namespace selvarin
