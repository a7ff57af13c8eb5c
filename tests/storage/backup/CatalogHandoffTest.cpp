// The hand-off of a restored catalog: the receipt of what it proved, the
// location rule shared with the adoption, and its refusals.
#include "storage/backup/CatalogHandoff.h"

#include "storage/backup/BackupFixtures.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::CatalogFolder;

// Restores a real catalog in a temporary folder and feeds it to CatalogHandoff::receipt, once as
// it stands and then with one thing wrong at a time. The scene's constructor runs the chain the
// receipt depends on: export, preview of the package, restore from that preview, so the preview
// and the restored folder belong together. The location rule is tested apart from this, on
// receipts filled in by hand with plain path texts. Expected refusals are compared by their
// failure case, so a refusal for another reason fails the test.
struct HandoffScene {
    // Declared first because the initializers of the members below build their paths from it.
    testing::TempFolder temp{testing::fastTemporaryParent()};
    CatalogFolder catalog{temp / "external", temp / "photos"};
    CatalogTransfer transfer{platform::realFileSystem()};
    CatalogTransfer::Preview preview;
    fs::path restored;

    HandoffScene() {
        catalog.addProject("案件A");
        catalog.addProject("案件B");
        fs::create_directories(temp / "backups");
        fs::create_directories(temp / "restore");
        // The export returns the package folder, and the preview of that folder is kept because
        // both the restore and the receipt take it.
        preview = transfer.preview(transfer.exportCatalog(catalog.root, temp / "backups"));
        restored = transfer.restore(preview, temp / "restore", {});
    }
};

TEST(CatalogHandoff, RecordsWhatItProvedOfTheRestoredCatalog) {
    HandoffScene scene;
    // The root is passed with a trailing slash. As paths, "x/" and "x" compare unequal, so the
    // equality below also shows that the receipt stores the root without the slash.
    const CatalogHandoff::Receipt receipt =
        CatalogHandoff::receipt(platform::realFileSystem(), scene.preview, scene.restored.string() + "/");
    EXPECT_EQ(receipt.root, scene.restored);
    EXPECT_EQ(receipt.identity, ExternalStorage::identity(scene.restored));
    EXPECT_EQ(receipt.backup, scene.preview.package);
    EXPECT_EQ(receipt.manifest, scene.preview.manifest);
    // The vectors compare in order, so the photo roots must follow the preview's summaries, which
    // need not be the order in which the projects were added.
    EXPECT_EQ(receipt.photoRoots,
              (std::vector<std::string>{scene.preview.summaries[0].photoRoot, scene.preview.summaries[1].photoRoot}));
}

TEST(CatalogHandoff, RefusesAFolderReachedThroughALinkBeforeReadingAnyFile) {
    HandoffScene scene;
    fs::create_directory_symlink(scene.temp / "restore", scene.temp / "linked");
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    // Here the link is a parent of the folder and the last component is a real directory; the
    // later call makes the last component itself the link.
    const fs::path throughLink = scene.temp / "linked" / scene.restored.filename();
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { CatalogHandoff::receipt(files, scene.preview, throughLink); }),
              AccessFailure::Case::invalidPath);
    // Nothing has gone through the wrapper, so the path was refused before any call on the file
    // system handed in.
    EXPECT_EQ(files.callCount(), 0u);
    fs::create_directory_symlink(scene.restored, scene.temp / "restore" / "again");
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>(
                  [&] { CatalogHandoff::receipt(files, scene.preview, scene.temp / "restore" / "again"); }),
              AccessFailure::Case::invalidPath);
}

TEST(CatalogHandoff, RefusesASyncedPlaceAndACatalogChangedSinceTheRestore) {
    HandoffScene scene;
    fs::create_directories(scene.restored / ".stfolder");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                  [&] { CatalogHandoff::receipt(platform::realFileSystem(), scene.preview, scene.restored); }),
              StorageFailure::Case::unsafeLocation);
    // Without this removal the next receipt would again meet the marker folder and could not show
    // the refusal of changed content.
    fs::remove(scene.restored / ".stfolder");
    const std::string view = "Data/Views/" + scene.catalog.projects.front().id() + ".json";
    // One trailing space leaves the JSON meaning the same, so the conflict comes from a difference
    // in bytes alone.
    testing::writeFile(scene.restored / view, testing::readFile(scene.restored / view) + " ");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                  [&] { CatalogHandoff::receipt(platform::realFileSystem(), scene.preview, scene.restored); }),
              StorageFailure::Case::conflict);
}

// One case of the location rule: a root, the photo folders it is held against, and whether it may
// be used.
struct Location {
    const char* name;
    std::string root;
    std::vector<std::string> photoRoots;
    bool accepted;
};

void PrintTo(const Location& c, std::ostream* out) { *out << c.name; }

class CatalogHandoffLocation : public ::testing::TestWithParam<Location> {};

TEST_P(CatalogHandoffLocation, RefusesARootThatIsOrLiesInACandidate) {
    // The identity keeps its default, since the accepted cases pass without one; the rule works on
    // the root, the package, the source catalog and the photo folders.
    CatalogHandoff::Receipt receipt;
    receipt.root = GetParam().root;
    receipt.backup = "/backups/Selvarin_Catalog_Backup_1";
    receipt.manifest.sourceCatalogPath = "/volumes/catalog";
    receipt.photoRoots = GetParam().photoRoots;
    if (GetParam().accepted) {
        EXPECT_NO_THROW(CatalogHandoff::validateLocation(receipt));
    } else {
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { CatalogHandoff::validateLocation(receipt); }),
                  AccessFailure::Case::invalidPath);
    }
}

// Containment goes by whole path components and in one direction: /photos/Photos2 shares the text
// of /photos/Photos but does not lie in it, and /photos may hold a photo folder. The
// /volumes/./catalog case passes because the texts are compared without normalizing them.
INSTANTIATE_TEST_SUITE_P(
    Rule, CatalogHandoffLocation,
    ::testing::Values(
        Location{"insideThePackage", "/backups/Selvarin_Catalog_Backup_1/restored", {}, false},
        Location{"theSourceCatalog", "/volumes/catalog", {}, false},
        Location{"insideTheSourceCatalog", "/volumes/catalog/Data/x", {}, false},
        Location{"aPhotoFolder", "/photos/Photos", {"/photos/Other", "/photos/Photos"}, false},
        Location{"insideAPhotoFolder", "/photos/Photos/restored", {"/photos/Photos"}, false},
        Location{"beside a photo folder of a longer name", "/photos/Photos2", {"/photos/Photos"}, true},
        Location{"holdingAPhotoFolder", "/photos", {"/photos/Photos"}, true},
        Location{"withoutProjects", "/restore/Selvarin_Restored_1", {}, true},
        Location{"comparedAsWritten", "/volumes/./catalog", {}, true}),
    [](const ::testing::TestParamInfo<Location>& info) {
        std::string name = info.param.name;
        // GoogleTest does not allow spaces in a parameterized test's name, so they are dropped
        // before the name is returned.
        std::erase(name, ' ');
        return name;
    });

}  // namespace
}  // namespace selvarin
