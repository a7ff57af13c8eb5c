// The switch of the data folder: a new empty folder, a catalog folder, the
// same folder again, one external folder to another, and the refusals that
// leave everything as it was.
#include "storage/switching/SwitchScene.h"

#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::SwitchScene;
using testing::treeBelow;
using testing::writeFile;

// Returns an optional, so a call that raises no such failure yields a value that is unequal to
// every case, and the `EXPECT_EQ` checks below fail instead of passing by accident.
std::optional<StorageFailure::Case> storageFailureOf(const std::function<void()>& call) {
    return testing::failureCaseOf<StorageFailure>(call);
}
std::optional<AccessFailure::Case> accessFailureOf(const std::function<void()>& call) {
    return testing::failureCaseOf<AccessFailure>(call);
}

// Lists one level only, dot files and folders included. The sort is needed because a directory
// iterator gives entries in no defined order, while the tests compare with fixed lists. A missing
// folder makes the iterator throw.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DataFolderSwitch, AnEmptyFolderBecomesACatalogHoldingTheOpenProjectAndTheOldPlaceKeepsEverything) {
    SwitchScene scene;
    const auto localBefore = treeBelow(scene.localProjects());
    const fs::path chosen = scene.emptyFolder("chosen", true);
    // A folder holding only this Finder file still counts as empty. The refusals test below puts
    // `notes.txt` in a folder instead and gets a conflict.
    testing::writeFile(chosen / ".DS_Store", "x");
    LocalViewResume view = LocalViewResume::forProject(scene.project);
    auto records = scene.records();
    // The records hold only a pointer, so `view` has to outlive the `select` call.
    records.view = &view;
    scene.switcher->select(chosen, records, false);

    const auto selection = scene.storage->selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->path, chosen.string());
    // The catalog file is a bare JSON value, the UUID itself, and it must equal the ID kept in the
    // selection: this pair ties the folder to the choice.
    EXPECT_EQ(platform::JsonReader(platform::parseJson(readFile(chosen / "SelvarinCatalog.json"))).asUuid(),
              selection->catalogID);
    EXPECT_TRUE(fs::is_directory(chosen / "PreviewCache"));
    EXPECT_EQ(scene.storage->root(false, 0), chosen);
    EXPECT_EQ(AppStorageLocations::projects(*scene.storage), chosen / "Data" / "Projects");

    // The snapshot is pretty printed with the binding of the photo folder and the view.
    const fs::path snapshotFile = chosen / "Data/Projects" / (scene.projectID() + ".recovery.json");
    const RecoverySnapshot snapshot = testing::readSnapshot(snapshotFile);
    EXPECT_EQ(snapshot.project, scene.project);
    ASSERT_TRUE(snapshot.storageBinding);
    EXPECT_EQ(snapshot.storageBinding->projectID, scene.project.projectID);
    EXPECT_TRUE(snapshot.localViewResume);
    // A line break followed by two spaces and a quote occurs only in indented JSON, so compact
    // output would fail here.
    EXPECT_NE(readFile(snapshotFile).find("\n  \""), std::string::npos);
    EXPECT_TRUE(fs::exists(chosen / "Data/Views" / (scene.projectID() + ".json")));
    // The project's local files are kept in "Backups", the other project's are not.
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(chosen / "Data/Backups")) backups.push_back(entry.path());
    // An assertion rather than an expectation, because the next lines index `backups[0]`.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(namesIn(backups[0]), std::vector<std::string>{scene.projectID() + ".recovery.json"});
    EXPECT_EQ(readFile(backups[0] / (scene.projectID() + ".recovery.json")), scene.snapshotBytes());
    // The exact list also proves that no staging folder is left behind after a successful switch.
    EXPECT_EQ(namesIn(chosen), (std::vector<std::string>{".DS_Store", "Data", "PreviewCache", "SelvarinCatalog.json"}));

    EXPECT_EQ(treeBelow(scene.localProjects()), localBefore);
    // A new process finds the choice.
    scene.restart();
    EXPECT_EQ(scene.storage->root(false, 0), chosen);
}

TEST(DataFolderSwitch, WithoutAProjectOnlyTheCopiedTreesAreStaged) {
    SwitchScene scene;
    const fs::path chosen = scene.emptyFolder("chosen");
    scene.switcher->select(chosen, {}, false);
    EXPECT_EQ(treeBelow(chosen / "Data"), (std::map<std::string, std::string>{}));
    EXPECT_TRUE(fs::is_directory(chosen / "Data"));
}

TEST(DataFolderSwitch, RefusalsBeforeAnythingIsWrittenLeaveTheFolderAsItWas) {
    SwitchScene scene;
    const fs::path full = scene.emptyFolder("full");
    writeFile(full / "notes.txt", "mine");
    EXPECT_EQ(storageFailureOf([&] { scene.select(full); }), StorageFailure::Case::conflict);
    EXPECT_EQ(namesIn(full), std::vector<std::string>{"notes.txt"});

    const fs::path empty = scene.emptyFolder("empty");
    // The same folder serves all the refusals that follow, so each one must leave it empty for the
    // next. Only the last argument differs from a normal choice here, and it alone leads to the
    // bookmark failure.
    EXPECT_EQ(storageFailureOf([&] { scene.switcher->select(empty, scene.records(), true); }),
              StorageFailure::Case::bookmark);
    scene.bookmarks.refuseAccess = true;
    EXPECT_EQ(accessFailureOf([&] { scene.select(empty); }), AccessFailure::Case::authorization);
    // Each obstacle is removed before the next is set up, so that every refusal has a single
    // cause.
    scene.bookmarks.refuseAccess = false;
    scene.freeBytes = 1000;
    EXPECT_EQ(storageFailureOf([&] { scene.select(empty); }), StorageFailure::Case::capacity);
    scene.freeBytes.reset();
    EXPECT_EQ(storageFailureOf([&] { scene.select(scene.disk / "missing"); }), StorageFailure::Case::disconnected);
    EXPECT_TRUE(namesIn(empty).empty());
    EXPECT_FALSE(scene.storage->selection());
}

TEST(DataFolderSwitch, ThePhotoFolderAFolderInItOrOneHoldingItIsRefusedEvenWhenEmpty) {
    SwitchScene scene;
    fs::create_directories(scene.photos / "inner");
    // The three relations to the photo folder: the same folder, one inside it and one above it.
    // The disk folder is not empty, yet the expected case is `invalidPath` and not `conflict`, so
    // the path has to be judged before the contents.
    for (const fs::path& folder : {scene.photos, scene.photos / "inner", scene.disk.path()}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(accessFailureOf([&] { scene.select(folder); }), AccessFailure::Case::invalidPath);
    }
    EXPECT_FALSE(fs::exists(scene.photos / "inner/SelvarinCatalog.json"));
}

TEST(DataFolderSwitch, TheSelectedFolderChosenAgainOnlyRenewsItsBookmarkAndAnotherFolderAtItsPathIsRefused) {
    SwitchScene scene;
    const fs::path chosen = scene.emptyFolder("chosen");
    scene.select(chosen);
    const auto dataBefore = treeBelow(chosen / "Data");
    const auto first = *scene.storage->selection();
    // The restart makes the second choice work from the stored selection instead of from what the
    // first one left in memory.
    scene.restart();
    scene.select(chosen);
    EXPECT_EQ(treeBelow(chosen / "Data"), dataBefore);
    EXPECT_EQ(scene.storage->selection()->catalogID, first.catalogID);

    // Another folder at the same path: a new inode.
    fs::rename(chosen, scene.disk / "moved");
    // The old folder was renamed and not deleted, so its inode stays in use and the new folder
    // cannot be given the same number. With the catalog file copied over, the catalog ID matches
    // too, and only the folder's own identity can cause the refusal.
    fs::create_directories(chosen);
    fs::copy_file(scene.disk / "moved/SelvarinCatalog.json", chosen / "SelvarinCatalog.json");
    EXPECT_EQ(storageFailureOf([&] { scene.select(chosen); }), StorageFailure::Case::identity);
}

TEST(DataFolderSwitch, FromOneExternalFolderToAnotherTheRecordsComeAlongAndAnEarlierDataIsKeptBeside) {
    SwitchScene scene;
    const fs::path first = scene.emptyFolder("first");
    scene.select(first);
    writeFile(first / "Data/Bindings/b.json", "{\"b\":1}");
    // Lies directly in "Data" and merely begins like the "RecoveryPending" folder; it must stay
    // behind, while `Bindings/b.json` is carried over.
    writeFile(first / "Data/RecoveryPendingless.txt", "not carried");

    // The second folder is an earlier catalog with a "Data" of its own.
    const fs::path second = scene.emptyFolder("second", true);
    // Gives both folders the same view files: equal bytes under an equal name are no conflict.
    scene.switcher->copyTree(first / "Data/Views", second / "Data/Views");
    // Without a catalog file the second folder would be one with foreign contents, which is
    // refused.
    writeFile(second / "SelvarinCatalog.json", ExternalStorage::encodeCatalogIdentity(platform::Uuid::random()));
    writeFile(second / "Data/Selvarin/own.json", "{}");
    const auto earlier = treeBelow(second / "Data");
    const auto firstBefore = treeBelow(first);
    scene.select(second);

    EXPECT_EQ(scene.storage->root(false, 0), second);
    EXPECT_EQ(readFile(second / "Data/Bindings/b.json"), "{\"b\":1}");
    // The new "Data" is a union: `b.json` comes from the first folder and `own.json` from the
    // second one's earlier data.
    EXPECT_EQ(readFile(second / "Data/Selvarin/own.json"), "{}");
    EXPECT_FALSE(fs::exists(second / "Data/RecoveryPendingless.txt"));
    std::vector<std::string> kept;
    for (const std::string& name : namesIn(second)) {
        if (name.starts_with("Data-before-")) kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(treeBelow(second / kept[0]), earlier);
    EXPECT_EQ(treeBelow(first), firstBefore);
}

TEST(DataFolderSwitch, DifferingRecordsOrAProjectThatDiffersAreAConflictAndLeaveOnlyAStagingFolder) {
    SwitchScene scene;
    const fs::path first = scene.emptyFolder("first");
    scene.select(first);
    const fs::path second = scene.emptyFolder("second");
    writeFile(second / "SelvarinCatalog.json", ExternalStorage::encodeCatalogIdentity(platform::Uuid::random()));
    // The same relative path with different bytes, 1 here and 2 in the first folder. Neither may
    // win, so the switch stops and both stay.
    writeFile(second / "Data/Views/same.json", "{\"v\":1}");
    writeFile(first / "Data/Views/same.json", "{\"v\":2}");
    EXPECT_EQ(storageFailureOf([&] { scene.select(second); }), StorageFailure::Case::conflict);
    EXPECT_EQ(scene.storage->root(false, 0), first);
    EXPECT_EQ(readFile(second / "Data/Views/same.json"), "{\"v\":1}");

    // From local mode the chosen folder's snapshot of the project must agree in all three records.
    SwitchScene local;
    const fs::path catalog = local.emptyFolder("catalog");
    local.select(catalog);
    // Goes back to local mode without touching the catalog folder: the selection file is removed,
    // and the restart drops what the running storage still holds.
    const auto forget = [&] {
        fs::remove(local.support / ExternalStorage::kSelectionFile);
        local.restart();
    };
    forget();
    local.select(catalog);  // the same records: allowed, the catalog keeps its ID
    forget();
    local.history.fastBestMode = !local.history.fastBestMode;  // only the history differs
    EXPECT_EQ(storageFailureOf([&] { local.select(catalog); }), StorageFailure::Case::conflict);
    // `forget` had already restored local mode, so this shows that the refused choice did not
    // select the catalog.
    EXPECT_TRUE(local.storage->mode().local());
}

TEST(DataFolderSwitch, ALinkOrAPipeInACopiedTreeIsRefused) {
    SwitchScene scene;
    const fs::path first = scene.emptyFolder("first");
    scene.select(first);
    fs::create_directories(first / "Data/Views");
    fs::create_symlink(scene.photos / "a.jpg", first / "Data/Views/link.json");
    const fs::path second = scene.emptyFolder("second");
    EXPECT_EQ(accessFailureOf([&] { scene.select(second); }), AccessFailure::Case::invalidPath);
    // With the link gone, the pipe alone must cause the second refusal.
    fs::remove(first / "Data/Views/link.json");
    // Opening a pipe for reading blocks until a writer appears, so the kind of file has to be
    // checked before it is opened, or the switch would hang.
    ASSERT_EQ(::mkfifo((first / "Data/Views/pipe").c_str(), 0600), 0);
    EXPECT_EQ(accessFailureOf([&] { scene.select(second); }), AccessFailure::Case::invalidPath);
    EXPECT_EQ(scene.storage->root(false, 0), first);
}

TEST(DataFolderSwitch, APendingRecoveryInTheOldFolderStopsTheSwitchBeforeAnyStaging) {
    SwitchScene scene;
    const fs::path first = scene.emptyFolder("first");
    scene.select(first);
    writeFile(first / "Data/RecoveryPending" / (scene.projectID() + ".json"), "{}");
    const fs::path second = scene.emptyFolder("second");
    EXPECT_ANY_THROW(scene.select(second));
    // Only staging folders are ruled out; other entries in the second folder would not fail the
    // test.
    for (const std::string& name : namesIn(second)) EXPECT_FALSE(name.starts_with("Staging-")) << name;
}

TEST(DataFolderSwitch, SwitchingAwayFromADisconnectedFolderFailsWithItsRootsFailure) {
    SwitchScene scene;
    const fs::path first = scene.emptyFolder("first");
    scene.select(first);
    // Renaming makes the selected path vanish, which stands for a disk being unplugged.
    fs::rename(first, scene.disk / "unplugged");
    const fs::path second = scene.emptyFolder("second");
    EXPECT_EQ(storageFailureOf([&] { scene.select(second); }), StorageFailure::Case::disconnected);
    // The new folder's catalog file is written before the old root is resolved, so it remains
    // after the failure, but there is neither a "Data" nor a staging folder.
    EXPECT_EQ(namesIn(second), std::vector<std::string>{"SelvarinCatalog.json"});
}

}  // namespace
}  // namespace selvarin
