// The import of a project's older records into the external data folder:
// a fixture in the older layout (the internal "Ostrelle/Projects" files and
// the photo folder's records folder) over photos whose capture time, camera
// model and serial the records name; refused on a photo that does not
// match, and never touching the older records.
#include "storage/switching/SwitchScene.h"

#include "model/MetadataReader.h"
#include "platform/InMemoryPreferenceStore.h"
#include "storage/PersistenceFakes.h"
#include "storage/failures/StorageFailure.h"
#include "storage/locations/AppPersistenceLocations.h"
#include "storage/switching/ExternalSnapshotImport.h"
#include "storage/switching/LegacyRecordMigration.h"
#include "store/opening/ProjectOpenDecision.h"
#include "support/FailureCase.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::treeBelow;
using testing::writeFile;

class AnyPhoto final : public PhotoAccessCheck {
public:
    bool permitsReading(const fs::path&) const override { return true; }
};

fixtures::PhotoFixtureOptions shot(const std::string& taken) {
    fixtures::PhotoFixtureOptions photo;
    photo.dateTimeOriginal = taken;
    photo.model = "ILCE-7M3";
    photo.bodySerialNumber = "4012345";
    return photo;
}

// The scene's project over real photos, its older records, and an external data folder in use without them.
struct MigrationScene : testing::SwitchScene {
    fs::path external;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::map<std::string, std::string> localBefore;
    std::map<std::string, std::string> recordsBefore;

    MigrationScene() : SwitchScene(testing::TempMedium::memory) {
        for (std::size_t i = 0; i < project.assets.size(); ++i) {
            AssetRecord& asset = project.assets[i];
            const fs::path file = photos / asset.currentRelativePath;
            fixtures::writeJpegFixture(file, shot("2024:05:0" + std::to_string(i + 1) + " 10:00:00"));
            const PhotoMetadata read = MetadataReader::read(file, AnyPhoto());
            asset.captureTime = read.captureTime;
            asset.cameraModel = read.cameraModel;
            asset.cameraSerial = read.cameraSerial;
            asset.byteSize = static_cast<std::int64_t>(fs::file_size(file));
        }
        // The older layout: the internal folder's files of the project, and the records folder.
        writeFile(localProjects() / (projectID() + ".recovery.json"), snapshotBytes());
        writeFile(localProjects() / (projectID() + ".p1.json"), "{}");
        writeFile(localProjects() / (projectID() + "-other.json"), "{}");
        writeFile(photos / project.recordsRelativePath / "project.json", "{\"older\":true}");
        writeFile(photos / project.recordsRelativePath / "判定一覧.csv", "a,b\r\n");
        access->addRoot(photos);
        external = emptyFolder("external", true);
        switcher->select(external, {}, false);
        localBefore = treeBelow(localProjects());
        recordsBefore = treeBelow(photos / project.recordsRelativePath);
    }

    PersistenceService::Services services() {
        return {std::make_shared<AppPersistenceLocations>(*storage), access,
                std::make_shared<platform::InMemoryPreferenceStore>(), &files};
    }

    fs::path migrate() {
        PersistenceService persistence(services());
        return LegacyRecordMigration::migrate({persistence, *storage, files, support}, {project, extra, history, photos},
                                              std::nullopt);
    }

    fs::path snapshot() const { return external / "Data/Projects" / (projectID() + ".recovery.json"); }
};

TEST(LegacyRecordMigration, CopiesEveryOlderRecordIntoABackupAndImportsTheRecordsUnchanged) {
    MigrationScene scene;
    const fs::path backup = scene.migrate();
    EXPECT_EQ(backup.parent_path(), scene.external / "Data/Backups");
    EXPECT_TRUE(backup.filename().string().starts_with("Legacy-"));
    EXPECT_EQ(treeBelow(backup),
              (std::map<std::string, std::string>{
                  {"Local/" + scene.projectID() + ".p1.json", "{}"},
                  {"Local/" + scene.projectID() + ".recovery.json", scene.snapshotBytes()},
                  {"PhotoRecords/project.json", "{\"older\":true}"},
                  {"PhotoRecords/判定一覧.csv", "a,b\r\n"}}));
    const RecoverySnapshot imported = testing::readSnapshot(scene.snapshot());
    EXPECT_EQ(imported.project, scene.project);
    EXPECT_EQ(imported.v12, scene.history);
    ASSERT_TRUE(imported.storageBinding);
    EXPECT_NE(readFile(scene.snapshot()).find("\n  \""), std::string::npos) << "the first snapshot is pretty printed";
    EXPECT_EQ(treeBelow(scene.localProjects()), scene.localBefore);
    EXPECT_EQ(treeBelow(scene.photos / scene.project.recordsRelativePath), scene.recordsBefore);

    // A second import of the same project is refused and changes nothing.
    const std::string held = readFile(scene.snapshot());
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.migrate(); }), StorageFailure::Case::conflict);
    EXPECT_EQ(readFile(scene.snapshot()), held);
}

TEST(LegacyRecordMigration, APhotoThatDoesNotMatchItsRecordStopsItBeforeAnythingIsWritten) {
    struct Mismatch {
        const char* name;
        std::function<void(MigrationScene&)> change;
    };
    const std::vector<Mismatch> cases = {
        {"anotherCaptureTime",
         [](MigrationScene& s) {
             fixtures::writeJpegFixture(s.photos / s.project.assets[1].currentRelativePath, shot("2023:01:01 08:00:00"));
         }},
        {"anotherSerial", [](MigrationScene& s) { s.project.assets[0].cameraSerial = "9999999"; }},
        {"aModelThePhotoLacks",
         [](MigrationScene& s) {
             fixtures::PhotoFixtureOptions bare = shot("2024:05:01 10:00:00");
             bare.model.reset();
             fixtures::writeJpegFixture(s.photos / s.project.assets[0].currentRelativePath, bare);
         }},
        {"anUnreadablePhoto",
         [](MigrationScene& s) { writeFile(s.photos / s.project.assets[0].currentRelativePath, "not a photo"); }},
    };
    for (const Mismatch& c : cases) {
        SCOPED_TRACE(c.name);
        MigrationScene scene;
        c.change(scene);
        EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.migrate(); }), StorageFailure::Case::identity);
        EXPECT_FALSE(fs::exists(scene.external / "Data/Backups"));
        EXPECT_FALSE(fs::exists(scene.snapshot()));
        EXPECT_EQ(treeBelow(scene.localProjects()), scene.localBefore);
    }
}

TEST(LegacyRecordMigration, AssetsWithoutARawCaptureTimeAreNotCheckedAtAll) {
    MigrationScene scene;
    for (AssetRecord& asset : scene.project.assets) {
        asset.captureTime.raw.reset();
        asset.cameraModel = "another camera";
    }
    writeFile(scene.photos / scene.project.assets[0].currentRelativePath, "no longer a photo");
    EXPECT_NO_THROW(LegacyRecordMigration::checkPhotos(scene.project, scene.photos));
}

// The next open of the scene's photo folder, as a new process makes it: no
// access context, so the records are found by the folder's path.
ProjectOpenOutcome openAgain(MigrationScene& scene) {
    ProjectOpenRequest request;
    request.folder = scene.photos;
    request.cancellation = std::make_shared<ProjectScanCancellation>();
    const PersistenceService::Services persistence = scene.services();
    ScanServices scan;
    scan.access = scene.access.get();
    ProjectOpenOutcome outcome;
    // The open runs off the main thread, as the application runs it.
    std::thread worker([&] { outcome = ProjectOpenDecision::run(request, persistence, scan, [](const char*) {}); });
    worker.join();
    return outcome;
}

// The migration killed before each of its file calls in turn: the next open
// offers the migration again (or, once the snapshot stood in the external
// folder, opens the project from it), never the record recovery; accepting
// the offer completes it; the older records are never changed.
TEST(LegacyRecordMigration, KilledAtAnyCallIsOfferedAgainAtTheNextOpen) {
    // The older layout as an open finds it: the project's portable record in
    // its records folder, and no stand-in file of another project beside its local records.
    const auto withPortableRecord = [](MigrationScene& scene) {
        writeFile(scene.photos / scene.project.recordsRelativePath / "project.json",
                  PersistenceService::portableBytes(scene.project.toJson(PersistenceService::coding())));
        for (const auto& [name, bytes] : scene.localBefore) {
            if (!name.starts_with(scene.projectID())) fs::remove(scene.localProjects() / name);
        }
        scene.localBefore = treeBelow(scene.localProjects());
        scene.recordsBefore = treeBelow(scene.photos / scene.project.recordsRelativePath);
    };
    std::size_t calls = 0;
    {
        MigrationScene counting;
        withPortableRecord(counting);
        counting.files.reset();
        counting.migrate();
        calls = counting.files.callCount();
    }
    ASSERT_GT(calls, 20u);
    std::size_t offered = 0;
    for (std::size_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call) + " of " + std::to_string(calls));
        MigrationScene scene;
        withPortableRecord(scene);
        scene.files.stopFrom(call);
        try {
            scene.migrate();
        } catch (const std::exception&) {
            // Killed: the process is gone.
        }
        scene.restart();

        ProjectOpenOutcome next = openAgain(scene);
        if (next.migration) {
            ++offered;
            EXPECT_EQ(next.migration->project, scene.project);
            EXPECT_NO_THROW(scene.migrate()) << "accepting the offer again";
            next = openAgain(scene);
        }
        ASSERT_TRUE(next.opened) << (next.error ? describeError(next.error) : std::string("no outcome"));
        EXPECT_EQ(next.opened->project.projectID, scene.project.projectID);
        EXPECT_EQ(next.opened->project.assets, scene.project.assets);
        EXPECT_EQ(treeBelow(scene.localProjects()), scene.localBefore);
        EXPECT_EQ(treeBelow(scene.photos / scene.project.recordsRelativePath), scene.recordsBefore);
    }
    EXPECT_GT(offered, calls / 2) << "most kills fall before the snapshot is in place";
}

TEST(ExternalSnapshotImport, IsRefusedInLocalModeAndForCompanionRecordsOfAnotherProject) {
    MigrationScene scene;
    PersistenceService persistence(scene.services());
    ProjectExtensionRecord foreign = scene.extra;
    foreign.projectID = platform::Uuid::random();
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] {
                  ExternalSnapshotImport::importExternalSnapshot(persistence, scene.project, foreign, scene.history,
                                                                 std::nullopt);
              }),
              StorageFailure::Case::identity);
    scene.freeBytes = 3 * 1024;  // less than three times the snapshot, more than the minimum
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] {
                  ExternalSnapshotImport::importExternalSnapshot(persistence, scene.project, scene.extra,
                                                                 scene.history, std::nullopt);
              }),
              StorageFailure::Case::capacity);
    EXPECT_FALSE(fs::exists(scene.snapshot()));

    fs::remove(scene.support / ExternalStorage::kSelectionFile);
    scene.restart();
    PersistenceService local(scene.services());
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] {
                  ExternalSnapshotImport::importExternalSnapshot(local, scene.project, scene.extra, scene.history,
                                                                 std::nullopt);
              }),
              StorageFailure::Case::identity);
}

TEST(ExternalSnapshotImport, KeepsAViewOfThisProjectAndDropsOneOfAnother) {
    MigrationScene scene;
    PersistenceService persistence(scene.services());
    LocalViewResume other = LocalViewResume::forProject(scene.project);
    other.rootPath = "/elsewhere";
    ExternalSnapshotImport::importExternalSnapshot(persistence, scene.project, scene.extra, scene.history, other);
    EXPECT_FALSE(testing::readSnapshot(scene.snapshot()).localViewResume);

    MigrationScene second;
    PersistenceService again(second.services());
    ExternalSnapshotImport::importExternalSnapshot(again, second.project, second.extra, second.history,
                                                   LocalViewResume::forProject(second.project));
    EXPECT_TRUE(testing::readSnapshot(second.snapshot()).localViewResume);
}

}  // namespace
}  // namespace selvarin
