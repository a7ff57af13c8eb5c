/*
 * Runs PersistenceService and LocalViewResumeStore over AppPersistenceLocations with a real
 * ExternalStorage and resolver. The fixture shares one storage and one resolver between the
 * persistence services and the folder access, so a folder opened through the access side is found
 * when a save looks it up. One test saves with no external folder selected, the other after a
 * selection has been written, and both check where the files land and which saves are refused.
 */
#include "storage/locations/AppPersistenceLocations.h"

#include "storage/access/AccessGrantStore.h"
#include "storage/failures/AccessFailure.h"

#include "platform/InMemoryPreferenceStore.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/LocationsFixtures.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

// Persistence over the real external data folder service, fingerprints and
// folder contexts.
class AppPersistenceLocationsTest : public ::testing::Test {
protected:
    // storage is built from setup's environment, so setup has to be declared before it. access
    // holds plain pointers to other members of the fixture and is valid only as long as they are.
    AppPersistenceLocationsTest() : storage(setup.environment()) {
        access.resolver = resolver.get();
        access.storage = &storage;
        access.bookmarks = &setup.bookmarks;
        access.files = &platform::realFileSystem();
        access.grantsFile = setup.support / AccessGrantStore::kFile;
    }

    // The locations and preferences are new at each call, but the locations refer to the same
    // storage and the resolver is shared, so services from separate calls see the same open
    // folders and the same selection.
    PersistenceService::Services services() {
        return {std::make_shared<AppPersistenceLocations>(storage), resolver,
                std::make_shared<platform::InMemoryPreferenceStore>(), &platform::realFileSystem()};
    }

    testing::ExternalFolderSetup setup;
    ExternalStorage storage;
    std::shared_ptr<ProjectResourceResolver> resolver = std::make_shared<ProjectResourceResolver>();
    ProjectAccessServices access;
    fs::path root = setup.temp / "shoot";
    ProjectRecord project = testing::projectWithPhotos(root, {"00_全データ_shoot/a.jpg", "00_全データ_shoot/b.jpg"});
};

TEST_F(AppPersistenceLocationsTest, aPortableSaveRunsThroughTheOpenFolderContext) {
    const auto context = ProjectAccessCoordinator::selected(root, std::nullopt, access);
    // Ties the open folder to this project's ID. The copy with another ID, tried below, is refused
    // for the same folder.
    context->bind(project);
    PersistenceService service(services());
    service.savePortable(project, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(fs::exists(root / project.recordsRelativePath / "project.json"));
    service.saveRecovery(project, std::nullopt, std::nullopt);
    EXPECT_TRUE(fs::exists(PersistenceService::recoveryFile(setup.support / "Ostrelle" / "Projects", project.projectID)));

    ProjectRecord foreign = project;
    // Only the ID changes; the records path and photos stay those of the bound project.
    foreign.projectID = platform::Uuid::random();
    EXPECT_THROW(service.savePortable(foreign, std::nullopt, std::nullopt, std::nullopt), AccessFailure);
}

TEST_F(AppPersistenceLocationsTest, externalSnapshotsAreBoundToThePhotoFolderByItsFingerprint) {
    // From here on the data belongs in the external folder: recovery files go to Data/Projects and
    // view states to Data/Views, each named after the project ID.
    setup.writeSelection();
    PersistenceService service(services());
    service.saveRecovery(project, std::nullopt, std::nullopt);
    const auto stored = service.recovery(project);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->storageBinding);
    EXPECT_EQ(stored->storageBinding->projectID, project.projectID);
    EXPECT_TRUE(fs::exists(setup.external / "Data" / "Projects" / (project.projectID.text() + ".recovery.json")));

    LocalViewResumeStore views(services());
    views.saveChecked(LocalViewResume::forProject(project), project);
    EXPECT_TRUE(fs::exists(setup.external / "Data" / "Views" / (project.projectID.text() + ".json")));

    project.revision = 1;
    // The earlier save bound the project to the photo folder as it was then. Once a.jpg has other
    // content the folder no longer matches, and the next save fails with the case identity instead
    // of writing under the old binding.
    testing::writeFile(root / "00_全データ_shoot/a.jpg", "photo 00_全データ_shoot/a.jpg, replaced");
    project.assets[0].byteSize = 38;
    EXPECT_EQ(
        testing::failureCaseOf<StorageFailure>([&] { service.saveRecovery(project, std::nullopt, std::nullopt); }),
        StorageFailure::Case::identity);
}

}  // namespace
}  // namespace selvarin
