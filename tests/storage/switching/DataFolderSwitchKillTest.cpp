// The switch of the data folder killed before each of its file calls in turn
// (every folder and file creation, write, sync, move, link and removal), in
// the three ways a folder is chosen: from local mode into an empty folder,
// from local mode into a folder that holds an earlier catalog, and from an
// external folder into an empty one. After each kill a new process chooses
// the folder once more, and that one retry succeeds: every record of the
// earlier catalog and of the folder left is in the new "Data" now in use
// (the open project's as the switch writes it), the earlier "Data" is kept
// beside it, no switch is left half made, and nothing outside the chosen
// folder changed. The next start settles such a switch without a retry too.
// The earlier catalog's case runs once more on a file system that cannot
// exchange two names, where the switch makes two moves instead.
// The same sweeps run with another process swapping the staging folder for
// a link at the move into place: whatever the kill, nothing left is a link
// as "Data", and the retry succeeds.
// Also: a folder replaced just before it is moved into place (by a link, or
// another folder) is refused, and one swapped in at the move itself is taken
// back out.
#include "storage/switching/SwitchScene.h"

#include "storage/failures/StorageFailure.h"
#include "storage/switching/DataFolderSwitchJournal.h"
#include "storage/switching/InterruptedStorageWork.h"
#include "support/FailureCase.h"
#include "support/ForwardingFileSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::SwitchScene;
using testing::treeBelow;
using testing::writeFile;

struct Arrival {
    const char* name;
    bool fromExternal;    // else from local mode
    bool earlierCatalog;  // the chosen folder holds one; else it is empty
    bool withoutExchange = false;  // a file system that cannot exchange two names (exFAT, say)
    bool swappedAtTheMove = false;  // another process swaps the staging folder for a link as it is moved into place
};

// The real file system, refusing the exchange of two names as one without it does.
class WithoutExchange final : public testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) override {
        if ((flags & RENAME_EXCHANGE) != 0) {
            errno = EINVAL;
            return -1;
        }
        return inner_.renameat2(fromDirectory, from, toDirectory, to, flags);
    }
};

platform::FileSystem& fileSystemFor(const Arrival& arrival) {
    static WithoutExchange withoutExchange(platform::realFileSystem());
    return arrival.withoutExchange ? static_cast<platform::FileSystem&>(withoutExchange) : platform::realFileSystem();
}

// Another process racing the switch: just before the first move of a staging
// folder to "Data" reaches the disk (the exchange, or the move to the free
// name), it moves that staging folder away to `outside` and leaves a link to
// it, or an empty folder of its own, under the staging name. Once armed, it
// acts once.
class SwappedAtTheMove final : public testing::ForwardingFileSystem {
public:
    enum class Swap { link, emptyFolder };
    using ForwardingFileSystem::ForwardingFileSystem;

    void arm(const fs::path& outside, Swap swap) {
        outside_ = outside;
        swap_ = swap;
        armed_ = true;
    }
    void disarm() { armed_ = false; }
    bool swapped() const { return swapped_; }
    fs::path movedStaging() const { return outside_ / "moved-staging"; }

    int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) override {
        if (armed_ && std::string_view(from).starts_with("Staging-") && std::string_view(to) == "Data") {
            armed_ = false;
            swapped_ = true;
            if (::renameat(fromDirectory, from, AT_FDCWD, movedStaging().c_str()) != 0) return -1;
            const int made = swap_ == Swap::link ? ::symlinkat(movedStaging().c_str(), fromDirectory, from)
                                                 : ::mkdirat(fromDirectory, from, 0700);
            if (made != 0) return -1;
        }
        return inner_.renameat2(fromDirectory, from, toDirectory, to, flags);
    }

private:
    fs::path outside_;
    Swap swap_ = Swap::link;
    bool armed_ = false;
    bool swapped_ = false;
};

void PrintTo(const Arrival& arrival, std::ostream* out) { *out << arrival.name; }

// The folders that a switch writes below `data`, carried from the folder it leaves.
bool carried(const std::string& relative) {
    for (const char* folder : {"Projects/", "Views/", "Bindings/", "Selvarin/", "ExternalOutputs/"}) {
        if (relative.starts_with(folder)) return true;
    }
    return false;
}

struct KillScene : SwitchScene {
    fs::path from;  // the external folder left; empty from local mode
    fs::path to;
    fs::path outside;  // where a racing process moves the staging folder it swaps
    std::map<std::string, std::string> fromTree;
    std::map<std::string, std::string> localTree;
    std::map<std::string, std::string> photosTree;
    std::map<std::string, std::string> earlierData;  // the chosen folder's "Data" before the switch

    // `inner`: the file system below the scene's (fileSystemFor the arrival when none).
    explicit KillScene(const Arrival& arrival, platform::FileSystem* inner = nullptr)
        : SwitchScene(testing::TempMedium::memory, inner ? *inner : fileSystemFor(arrival)) {
        outside = emptyFolder("outside", true);
        const std::string other = platform::Uuid::random().text();
        if (arrival.fromExternal) {
            from = emptyFolder("from", true);
            select(from);
            // As commits there leave it: the open project's snapshot compact, and another project's records.
            writeFile(from / "Data/Projects" / (projectID() + ".recovery.json"), snapshotBytes());
            writeFile(from / "Data/Projects" / (other + ".recovery.json"), "{\"other\":true}");
            writeFile(from / "Data/Views" / (other + ".json"), "{\"view\":1}");
            writeFile(from / "Data/Bindings" / (other + ".json"), "{\"binding\":1}");
            restart();
        }
        to = emptyFolder("to", true);
        if (arrival.earlierCatalog) {
            // An earlier catalog of three other projects, from another computer.
            writeFile(to / ExternalStorage::kCatalogFile, ExternalStorage::encodeCatalogIdentity(platform::Uuid::random()));
            for (int i = 0; i < 3; ++i) {
                const std::string id = platform::Uuid::random().text();
                writeFile(to / "Data/Projects" / (id + ".recovery.json"), "{\"earlier\":" + std::to_string(i) + "}");
                writeFile(to / "Data/Views" / (id + ".json"), "{\"earlierView\":" + std::to_string(i) + "}");
            }
            writeFile(to / "Data/Backups/Recovery-1/判定一覧.csv", "a,b\r\n");
        }
        fromTree = treeBelow(from);
        localTree = treeBelow(localProjects());
        photosTree = treeBelow(photos);
        earlierData = treeBelow(to / "Data");
    }

    fs::path snapshotIn(const fs::path& data) const { return data / "Projects" / (projectID() + ".recovery.json"); }
    bool isOpenProjectsSnapshot(const std::string& relative) const {
        return relative == "Projects/" + projectID() + ".recovery.json";
    }
    fs::path journal() const { return support / DataFolderSwitchJournal::kFolder; }
    fs::path left() const { return from.empty() ? localProjects() : from; }
};

// A scene of `arrival` whose staging folder another process swaps for a
// link as it is moved into place, when the arrival says so.
struct RacedScene {
    explicit RacedScene(const Arrival& arrival) : racer(fileSystemFor(arrival)), scene(arrival, &racer) {
        if (arrival.swappedAtTheMove) racer.arm(scene.outside, SwappedAtTheMove::Swap::link);
    }
    SwappedAtTheMove racer;
    KillScene scene;
};

// The number of file calls of one whole switch of `arrival`, unkilled (one
// whose staging folder is swapped at the move fails as the swap is found).
std::size_t callsOfASwitch(const Arrival& arrival) {
    RacedScene counting(arrival);
    counting.scene.files.reset();
    if (arrival.swappedAtTheMove) {
        EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { counting.scene.select(counting.scene.to); }),
                  StorageFailure::Case::identity);
    } else {
        counting.scene.select(counting.scene.to);
    }
    return counting.scene.files.callCount();
}

class DataFolderSwitchKilledThenRetried : public ::testing::TestWithParam<Arrival> {};

TEST_P(DataFolderSwitchKilledThenRetried, KeepsEveryRecordOfBothCatalogsInUseAndChangesNothingElse) {
    const std::size_t calls = callsOfASwitch(GetParam());
    ASSERT_GT(calls, 20u);
    std::size_t leftHalfMade = 0;
    for (std::size_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call) + " of " + std::to_string(calls));
        RacedScene raced(GetParam());
        KillScene& scene = raced.scene;
        scene.files.stopFrom(call);
        try {
            scene.select(scene.to);
        } catch (const std::exception&) {
            // Killed (or, past the swap, refused): the process is gone.
        }
        scene.restart();  // a new process
        raced.racer.disarm();
        if (!DataFolderSwitchJournal::entries(scene.files, scene.support).empty()) ++leftHalfMade;

        // The one retry: the same folder chosen again with the same records.
        ASSERT_NO_THROW(scene.select(scene.to));
        ASSERT_EQ(scene.storage->root(false, 0), scene.to);
        const fs::path data = scene.to / "Data";
        const std::map<std::string, std::string> now = treeBelow(data);
        EXPECT_EQ(testing::readSnapshot(scene.snapshotIn(data)).project, scene.project);
        // Every record of the earlier catalog, and every carried record of the folder left, is in use.
        for (const auto& [relative, bytes] : scene.earlierData) {
            const auto found = now.find(relative);
            ASSERT_NE(found, now.end()) << "dropped from use: " << relative;
            EXPECT_EQ(found->second, bytes) << relative;
        }
        for (const auto& [relative, bytes] : scene.fromTree) {
            if (!relative.starts_with("Data/")) continue;
            const std::string inData = relative.substr(5);
            if (!carried(inData) || scene.isOpenProjectsSnapshot(inData)) continue;
            const auto found = now.find(inData);
            ASSERT_NE(found, now.end()) << "not carried: " << inData;
            EXPECT_EQ(found->second, bytes) << inData;
        }
        // The earlier "Data" is kept whole beside the new one.
        if (!scene.earlierData.empty()) {
            bool kept = false;
            for (const auto& entry : fs::directory_iterator(scene.to)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("Data-before-") && treeBelow(entry.path()) == scene.earlierData) kept = true;
            }
            EXPECT_TRUE(kept) << "no Data-before- folder holds the earlier Data";
        }
        // No switch is left half made, and the chosen folder holds only what a switch makes there.
        EXPECT_TRUE(DataFolderSwitchJournal::entries(scene.files, scene.support).empty());
        for (const auto& entry : fs::directory_iterator(scene.to)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == ExternalStorage::kCatalogFile || name == "Data" || name == "PreviewCache" ||
                        name.starts_with("Staging-") || name.starts_with("Data-before-"))
                << name;
        }
        // Nothing outside the chosen folder changed.
        EXPECT_EQ(treeBelow(scene.from), scene.fromTree);
        EXPECT_EQ(treeBelow(scene.localProjects()), scene.localTree);
        EXPECT_EQ(treeBelow(scene.photos), scene.photosTree);
    }
    EXPECT_GT(leftHalfMade, 0u) << "some kill falls between the moves";
}

// The next start settles a switch left between its moves without any
// retry: undone while the saved choice names another folder (the chosen
// folder's "Data" is again the earlier one, or there is none), finished when
// it names the chosen folder (its "Data" in use, the earlier one kept beside it).
TEST_P(DataFolderSwitchKilledThenRetried, TheNextStartUndoesOrFinishesASwitchLeftBetweenItsMoves) {
    const std::size_t calls = callsOfASwitch(GetParam());
    std::size_t settled = 0;
    std::size_t swapped = 0;
    for (std::size_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call) + " of " + std::to_string(calls));
        RacedScene raced(GetParam());
        KillScene& scene = raced.scene;
        scene.files.stopFrom(call);
        try {
            scene.select(scene.to);
        } catch (const std::exception&) {
            // Killed.
        }
        scene.restart();
        const fs::path data = scene.to / "Data";
        if (raced.racer.swapped()) {
            ++swapped;
            // The staging folder that was swapped away is left as it was moved.
            EXPECT_FALSE(fs::is_symlink(scene.outside / "moved-staging"));
        }
        if (DataFolderSwitchJournal::entries(scene.files, scene.support).empty()) {
            // Nothing left to settle: a swapped-in link was already moved back out.
            EXPECT_FALSE(fs::is_symlink(data));
            continue;
        }
        ++settled;
        InterruptedStorageWork::settle(*scene.storage, scene.files, scene.bookmarks);
        EXPECT_TRUE(DataFolderSwitchJournal::entries(scene.files, scene.support).empty());
        EXPECT_FALSE(fs::is_symlink(data)) << "a link swapped in at the move stays in place";
        const bool chosen = scene.storage->selection() && scene.storage->selection()->path == scene.to.string();
        if (GetParam().swappedAtTheMove) EXPECT_FALSE(chosen) << "a swapped-in folder is never chosen";
        if (chosen) {
            EXPECT_EQ(testing::readSnapshot(scene.snapshotIn(data)).project, scene.project);
            if (!scene.earlierData.empty()) {
                std::size_t kept = 0;
                for (const auto& entry : fs::directory_iterator(scene.to)) {
                    const std::string name = entry.path().filename().string();
                    if (name.starts_with("Data-before-") && treeBelow(entry.path()) == scene.earlierData) ++kept;
                    EXPECT_FALSE(name.starts_with("Staging-") && treeBelow(entry.path()) == scene.earlierData) << name;
                }
                EXPECT_EQ(kept, 1u);
            }
        } else if (scene.earlierData.empty()) {
            EXPECT_FALSE(fs::exists(data)) << "the new Data stays in place while another folder is in use";
        } else {
            EXPECT_EQ(treeBelow(data), scene.earlierData);
        }
        EXPECT_EQ(treeBelow(scene.from), scene.fromTree);
        EXPECT_EQ(treeBelow(scene.localProjects()), scene.localTree);
    }
    EXPECT_GT(settled, 0u);
    if (GetParam().swappedAtTheMove) EXPECT_GT(swapped, 0u) << "some kill falls after the swap";
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, DataFolderSwitchKilledThenRetried,
    ::testing::Values(Arrival{"localToEmptyFolder", false, false}, Arrival{"localToEarlierCatalog", false, true},
                      Arrival{"externalToEmptyFolder", true, false},
                      Arrival{"localToEarlierCatalogWithoutExchange", false, true, true},
                      Arrival{"localToEmptyFolderSwappedAtTheMove", false, false, false, true},
                      Arrival{"localToEarlierCatalogSwappedAtTheMove", false, true, false, true},
                      Arrival{"localToEarlierCatalogWithoutExchangeSwappedAtTheMove", false, true, true, true}),
    [](const ::testing::TestParamInfo<Arrival>& info) { return std::string(info.param.name); });

// A folder replaced after the switch made or copied it and before it is
// moved into place is refused: the live "Data" never becomes a link or a
// folder the switch did not build, and the earlier one stays where it was.
TEST(DataFolderSwitchPlacing, RefusesAFolderReplacedBeforeItIsMovedIntoPlace) {
    struct Race {
        const char* name;
        bool earlierCatalog;
        std::function<void(const fs::path& to, const std::string& staging, const fs::path& outside)> replace;
    };
    const std::vector<Race> races = {
        {"stagingSwappedForALink", false,
         [](const fs::path& to, const std::string& staging, const fs::path& outside) {
             fs::rename(to / staging, outside / "moved-staging");
             fs::create_directory_symlink(outside / "moved-staging", to / staging);
         }},
        {"stagingReplacedByACopy", false,
         [](const fs::path& to, const std::string& staging, const fs::path&) {
             fs::rename(to / staging, to / "elsewhere");
             fs::create_directory(to / staging);
         }},
        {"dataSwappedForALink", true,
         [](const fs::path& to, const std::string&, const fs::path& outside) {
             fs::rename(to / "Data", outside / "moved-data");
             fs::create_directory_symlink(outside / "moved-data", to / "Data");
         }},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        KillScene scene(Arrival{race.name, false, race.earlierCatalog});
        const fs::path& outside = scene.outside;
        bool replaced = false;
        const AtomicRecordCheckpointHook checkpoint = [&](const std::string& name, AtomicRecordCheckpoint point) {
            // The journal is the last record written before the moves.
            if (replaced || point != AtomicRecordCheckpoint::afterRename || !name.starts_with("Staging-")) return;
            replaced = true;
            race.replace(scene.to, name.substr(0, name.size() - 5), outside);
        };
        EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                      [&] { scene.switcher->select(scene.to, scene.records(), false, checkpoint); }),
                  StorageFailure::Case::identity);
        ASSERT_TRUE(replaced);
        EXPECT_FALSE(scene.storage->selection());
        if (race.earlierCatalog) {
            // Nothing was moved: the link still stands as "Data", the earlier Data where it was put.
            EXPECT_TRUE(fs::is_symlink(scene.to / "Data"));
            EXPECT_EQ(treeBelow(outside / "moved-data"), scene.earlierData);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(scene.to / "Data"))) << "moved into place";
        }
        EXPECT_TRUE(DataFolderSwitchJournal::entries(scene.files, scene.support).empty());
    }
}

// A folder swapped in for the staging folder at the very move into place
// (after every check before it passed) is found as "Data" and moved back out:
// the earlier "Data" is in place again (or none, as before), nothing is
// chosen, and the switch fails with the identity refusal.
TEST(DataFolderSwitchPlacing, TakesBackAFolderSwappedInAtTheMove) {
    struct Race {
        const char* name;
        bool earlierCatalog;
        bool withoutExchange;
        SwappedAtTheMove::Swap swap;
    };
    const std::vector<Race> races = {
        {"aLinkForTheOnlyData", false, false, SwappedAtTheMove::Swap::link},
        {"aLinkExchangedWithTheEarlierData", true, false, SwappedAtTheMove::Swap::link},
        {"aLinkMovedInAfterTheEarlierDataWithoutExchange", true, true, SwappedAtTheMove::Swap::link},
        {"anotherFolderExchangedWithTheEarlierData", true, false, SwappedAtTheMove::Swap::emptyFolder},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        const Arrival arrival{race.name, false, race.earlierCatalog, race.withoutExchange};
        SwappedAtTheMove racer(fileSystemFor(arrival));
        KillScene scene(arrival, &racer);
        racer.arm(scene.outside, race.swap);

        EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.select(scene.to); }),
                  StorageFailure::Case::identity);
        ASSERT_TRUE(racer.swapped());
        EXPECT_FALSE(scene.storage->selection());
        const fs::path data = scene.to / "Data";
        EXPECT_FALSE(fs::is_symlink(data));
        if (race.earlierCatalog) {
            EXPECT_EQ(treeBelow(data), scene.earlierData);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
        }
        // What was swapped in went back under the staging name; the staging
        // folder taken away keeps what the switch built in it.
        std::size_t staging = 0;
        for (const auto& entry : fs::directory_iterator(scene.to)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("Staging-")) continue;
            ++staging;
            EXPECT_EQ(fs::is_symlink(entry.path()), race.swap == SwappedAtTheMove::Swap::link) << name;
        }
        EXPECT_EQ(staging, 1u);
        EXPECT_TRUE(fs::exists(scene.snapshotIn(racer.movedStaging())));
        EXPECT_TRUE(DataFolderSwitchJournal::entries(scene.files, scene.support).empty());

        // A new start finds nothing to settle, and choosing the folder again succeeds.
        scene.restart();
        InterruptedStorageWork::settle(*scene.storage, scene.files, scene.bookmarks);
        EXPECT_EQ(treeBelow(data), scene.earlierData);
        ASSERT_NO_THROW(scene.select(scene.to));
        EXPECT_EQ(testing::readSnapshot(scene.snapshotIn(data)).project, scene.project);
    }
}

}  // namespace
}  // namespace selvarin
