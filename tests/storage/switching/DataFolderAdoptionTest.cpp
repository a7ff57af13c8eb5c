// The adoption of a restored catalog as the data folder: it proves the
// catalog again, saves the new choice and reads it back; while it runs
// every root request and a second adoption are refused; what it cannot
// prove leaves the earlier location in use, and a choice it cannot confirm
// blocks every location until the next launch.
#include "storage/backup/BackupFixtures.h"

#include "storage/LocationsFixtures.h"
#include "storage/backup/CatalogHandoff.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/failures/StorageFailure.h"
#include "storage/switching/DataFolderSwitch.h"
#include "support/FailureCase.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

// One project's catalog is exported and restored in the constructor, and the receipt of that
// restore is what each test adopts. `storage` holds pointers to `bookmarks` and `files` and a
// lambda that captures the scene, so it is declared after them to be destroyed first, and a scene
// must not be copied or moved.
struct AdoptionScene {
    testing::TempFolder temp{testing::fastTemporaryParent()};
    testing::CatalogFolder catalog{temp / "external", temp / "photos"};
    testing::FakeBookmarks bookmarks;
    testing::FaultInjectingFileSystem files{platform::realFileSystem()};
    fs::path support = temp / "support";
    std::unique_ptr<ExternalStorage> storage;
    std::optional<CatalogHandoff::Receipt> receipt;

    AdoptionScene() {
        catalog.addProject("案件A", 4, 1, 1);
        fs::create_directories(temp / "backups");
        fs::create_directories(temp / "restore");
        // The transfer uses the real file system, so faults set in `files` can reach only the
        // storage and the switch under test.
        CatalogTransfer transfer(platform::realFileSystem());
        const fs::path package = transfer.exportCatalog(catalog.root, temp / "backups");
        const CatalogTransfer::Preview preview = transfer.preview(package);
        receipt = CatalogHandoff::receipt(platform::realFileSystem(), preview,
                                          transfer.restore(preview, temp / "restore", {catalog.root}));
        relaunch();
    }

    // Stands for a new process: the new storage shares no memory with the old one and gets the
    // same support folder and bookmarks. References taken from the old `storage` are dangling
    // afterwards.
    void relaunch() {
        files.reset();
        ExternalStorage::Environment environment;
        environment.internalSupport = [this] { return support; };
        environment.bookmarks = &bookmarks;
        environment.files = &files;
        // With no figure reported, results do not depend on the free space of the machine running
        // the test.
        environment.freeSpace = [](const fs::path&) { return std::nullopt; };
        storage = std::make_unique<ExternalStorage>(environment);
    }

    // Each call builds its own DataFolderSwitch, so whatever refuses an adoption nested in another
    // must be kept outside that object. The receipt is read at the call, which lets a test alter
    // it first.
    void adopt(bool testOnly = false, const AtomicRecordCheckpointHook& checkpoint = {}) {
        DataFolderSwitch(*storage, files, bookmarks, [](const fs::path&) { return std::nullopt; })
            .adoptRestoredCatalog(*receipt, testOnly, checkpoint);
    }
    fs::path selectionFile() const { return support / ExternalStorage::kSelectionFile; }
};

std::optional<StorageFailure::Case> failureOf(const std::function<void()>& call) {
    return testing::failureCaseOf<StorageFailure>(call);
}

TEST(DataFolderAdoption, MakesTheRestoredCatalogTheSavedAndActiveDataFolder) {
    AdoptionScene scene;
    scene.adopt();
    EXPECT_EQ(scene.storage->root(false, 0), scene.receipt->root);
    scene.relaunch();
    EXPECT_EQ(scene.storage->root(false, 0), scene.receipt->root);
    EXPECT_EQ(scene.storage->selection()->catalogID, scene.receipt->manifest.catalogID);
}

TEST(DataFolderAdoption, WhileItRunsRootRequestsAndASecondAdoptionAreInterrupted) {
    AdoptionScene scene;
    std::optional<StorageFailure::Case> root;
    std::optional<StorageFailure::Case> second;
    scene.adopt(false, [&](const std::string&, AtomicRecordCheckpoint point) {
        // Once `second` holds a failure, later writes are not probed again. The nested adoption
        // gets no hook, so it cannot re-enter this one.
        if (point != AtomicRecordCheckpoint::beforeWrite || second) return;
        root = failureOf([&] { scene.storage->root(false, 0); });
        second = failureOf([&] { scene.adopt(); });
    });
    EXPECT_EQ(root, StorageFailure::Case::interrupted);
    EXPECT_EQ(second, StorageFailure::Case::interrupted);
    EXPECT_EQ(scene.storage->root(false, 0), scene.receipt->root) << "the first adoption was not disturbed";
}

TEST(DataFolderAdoption, WhatCannotBeProvedLeavesTheEarlierLocationAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(AdoptionScene&)> change;
        bool testOnly;
        std::optional<StorageFailure::Case> expected;  // none: the verification's own failure
    };
    // The testOnly row changes nothing on disk, so the flag alone must cause the refusal.
    // anotherIdentity alters only the receipt, not the folder. staleBookmark records the root as
    // moved to its own path: the location stays the same, and the bookmark must still be refused.
    const std::vector<Case> cases = {
        {"testOnly", [](AdoptionScene&) {}, true, StorageFailure::Case::bookmark},
        {"movedAway", [](AdoptionScene& s) { fs::rename(s.receipt->root, s.temp / "moved"); }, false, std::nullopt},
        {"anotherIdentity", [](AdoptionScene& s) { s.receipt->identity = "fsid-0000000000000001:1"; }, false,
         StorageFailure::Case::identity},
        {"staleBookmark",
         [](AdoptionScene& s) { s.bookmarks.moved[s.receipt->root.string()] = s.receipt->root.string(); }, false,
         StorageFailure::Case::bookmark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdoptionScene scene;
        c.change(scene);
        if (c.expected) {
            EXPECT_EQ(failureOf([&] { scene.adopt(c.testOnly); }), c.expected);
        } else {
            EXPECT_ANY_THROW(scene.adopt(c.testOnly));
        }
        // No folder was chosen before in these scenes, so the earlier location is local mode and
        // no selection file may appear.
        EXPECT_FALSE(fs::exists(scene.selectionFile()));
        EXPECT_TRUE(scene.storage->mode().local());
    }
}

TEST(DataFolderAdoption, ARestoredFolderWithoutDataIsNotAdopted) {
    AdoptionScene scene;
    // Only "Data" is taken away; unlike in the movedAway case, the restored root itself still
    // exists.
    fs::rename(scene.receipt->root / "Data", scene.temp / "Data-elsewhere");
    EXPECT_ANY_THROW(scene.adopt());
    EXPECT_FALSE(fs::exists(scene.selectionFile()));
    EXPECT_TRUE(scene.storage->mode().local());
}

TEST(DataFolderAdoption, AChoiceWhoseSyncIsNotConfirmedBlocksEveryLocationUntilTheNextLaunch) {
    // The selection file's folder sync after its rename fails: the new choice is in place, unconfirmed.
    AdoptionScene uncertain;
    EXPECT_EQ(failureOf([&] {
                  uncertain.adopt(false, [&](const std::string& name, AtomicRecordCheckpoint point) {
                      if (name == "ExternalStorage-v1.json" && point == AtomicRecordCheckpoint::afterRename) {
                          // Setting the fault at this checkpoint lets the syncs before the rename
                          // pass, so the file already has its final name when the error comes. The
                          // name check keeps other records from setting it.
                          uncertain.files.failCallOf(testing::FileCall::fsync, 1, EIO);
                      }
                  });
              }),
              StorageFailure::Case::unconfirmed);
    // The failed adoption must not fall back to local mode, since the file on disk already names
    // the new folder. The relaunched storage reads that file and takes the restored root.
    EXPECT_FALSE(uncertain.storage->mode().local());
    EXPECT_ANY_THROW(uncertain.storage->root(false, 0));
    uncertain.relaunch();
    EXPECT_EQ(uncertain.storage->root(false, 0), uncertain.receipt->root);
}

}  // namespace
}  // namespace selvarin
