// A switch of the data folder from the test's disk to a second file system
// (/dev/shm) and back, the process killed before each of its file calls in
// turn: afterwards the records are whole in exactly one place that a new
// process takes as its data folder, or in both, and then choosing the
// folder again either completes the switch (the same records) or offers the
// conflict (records that changed meanwhile) without replacing what the
// chosen folder holds; the folder left is never changed.
#include "storage/switching/SwitchScene.h"

#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::SwitchScene;
using testing::treeBelow;

struct Direction {
    const char* name;
    bool fromMemory;  // the folder left lies on /dev/shm, the one chosen on the disk; else the reverse
};

void PrintTo(const Direction& d, std::ostream* out) { *out << d.name; }

// An external data folder in use with the project's records, and an empty folder on the other file system.
struct CrashScene : SwitchScene {
    fs::path from;
    fs::path to;
    std::map<std::string, std::string> fromTree;

    explicit CrashScene(const Direction& direction) {
        from = emptyFolder("from", direction.fromMemory);
        to = emptyFolder("to", !direction.fromMemory);
        select(from);
        restart();
        fromTree = treeBelow(from);
    }

    fs::path snapshotIn(const fs::path& folder) const {
        return folder / "Data/Projects" / (projectID() + ".recovery.json");
    }
};

class DataFolderSwitchKilled : public ::testing::TestWithParam<Direction> {};

TEST_P(DataFolderSwitchKilled, AtEveryCallLeavesTheRecordsWholeInOnePlaceOrInBothWithTheConflictOffered) {
    std::size_t calls = 0;
    {
        CrashScene counting(GetParam());
        counting.select(counting.to);
        calls = counting.files.callCount();
    }
    ASSERT_GT(calls, 20u);
    std::size_t inBoth = 0;
    for (std::size_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call) + " of " + std::to_string(calls));
        CrashScene scene(GetParam());
        scene.files.stopFrom(call);
        try {
            scene.select(scene.to);
            // Only a kill after the new choice is saved and installed lets the switch return:
            // what comes after (the earlier "Data"'s kept name) is left to the next switch.
            EXPECT_EQ(scene.storage->root(false, 0), scene.to);
        } catch (const std::exception&) {
            // Killed.
        }
        scene.restart();  // a new process

        EXPECT_EQ(treeBelow(scene.from), scene.fromTree) << "the folder left is never changed";
        const fs::path active = scene.storage->root(false, 0);
        ASSERT_TRUE(active == scene.from || active == scene.to) << active;
        EXPECT_EQ(testing::readSnapshot(scene.snapshotIn(active)).project, scene.project);
        if (active == scene.to) continue;

        // The previous folder stays in use. Whatever the chosen folder holds is whole or absent.
        const bool both = fs::exists(scene.snapshotIn(scene.to));
        if (both) {
            ++inBoth;
            EXPECT_EQ(testing::readSnapshot(scene.snapshotIn(scene.to)).project, scene.project);
            // A change made meanwhile: choosing the folder again offers the conflict, nothing is replaced.
            const std::string held = testing::readFile(scene.snapshotIn(scene.to));
            ProjectRecord changed = scene.project;
            changed.revision += 1;
            const DataFolderSwitch::OpenRecords records{&changed, &scene.extra, &scene.history, nullptr};
            EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.switcher->select(scene.to, records, false); }),
                      StorageFailure::Case::conflict);
            // The half-made "Data" the kill left was put back under its staging name first; it keeps its bytes.
            std::size_t keeping = 0;
            for (const auto& entry : fs::directory_iterator(scene.to)) {
                const std::string name = entry.path().filename().string();
                if (name != "Data" && !name.starts_with("Staging-")) continue;
                const fs::path kept = entry.path() / "Projects" / (scene.projectID() + ".recovery.json");
                if (fs::exists(kept) && testing::readFile(kept) == held) ++keeping;
            }
            EXPECT_GE(keeping, 1u) << "the snapshot held was replaced";
        }
        // The same records: choosing the folder again completes the switch.
        scene.select(scene.to);
        EXPECT_EQ(scene.storage->root(false, 0), scene.to);
        EXPECT_EQ(testing::readSnapshot(scene.snapshotIn(scene.to)).project, scene.project);
        EXPECT_EQ(treeBelow(scene.from), scene.fromTree);
    }
    EXPECT_GT(inBoth, 0u) << "some kill falls after the new Data is in place";
}

INSTANTIATE_TEST_SUITE_P(ToTheSecondFileSystemAndBack, DataFolderSwitchKilled,
                         ::testing::Values(Direction{"diskToMemory", false}, Direction{"memoryToDisk", true}),
                         [](const ::testing::TestParamInfo<Direction>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
