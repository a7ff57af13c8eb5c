#include "support/FailureCase.h"
#include "storage/LocationsFixtures.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectV12Record.h"
#include "model/RecoverySnapshot.h"
#include "platform/JsonTree.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/access/SourceFingerprint.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace selvarin {
namespace {

using testing::ExternalFolderSetup;
using testing::projectWithPhotos;
using testing::TempFolder;
using testing::writeFile;

template <class Call>
std::optional<StorageFailure::Case> storageFailureOf(Call&& call) {
    return testing::failureCaseOf<StorageFailure>(std::forward<Call>(call));
}

std::string fingerprintOf(const ProjectRecord& project) { return SourceFingerprint::binding(project).fingerprint; }

void setModificationTime(const std::filesystem::path& file, const struct timespec& time) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct timespec modificationTime(const std::filesystem::path& file) {
    struct stat status {};
    ::lstat(file.c_str(), &status);
    return status.st_mtim;
}

// The hashed text built independently: one line per asset in the order of its id text.
std::string expectedFingerprint(const ProjectRecord& project) {
    std::vector<const AssetRecord*> ordered;
    for (const AssetRecord& asset : project.assets) ordered.push_back(&asset);
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->id.text() < b->id.text(); });
    std::string text;
    for (const AssetRecord* asset : ordered) {
        struct stat status {};
        ::lstat((std::filesystem::path(project.projectRootPath) / asset->currentRelativePath).c_str(), &status);
        if (!text.empty()) text += "\n";
        text += asset->id.text() + "|" + asset->currentRelativePath + "|" + std::to_string(status.st_ino) + "|" +
                std::to_string(status.st_size) + "|" + std::to_string(status.st_mtim.tv_sec) + ":" +
                std::to_string(status.st_mtim.tv_nsec) + "|" + std::to_string(status.st_ctim.tv_sec) + ":" +
                std::to_string(status.st_ctim.tv_nsec);
    }
    return platform::sha256Hex(text);
}

TEST(SourceFingerprint, TheBindingNamesTheProjectTheFolderAndTheFiles) {
    TempFolder temp;
    const ProjectRecord project = projectWithPhotos(temp / "shoot", {"a.jpg", "day2/b.jpg"});
    const StorageBinding binding = SourceFingerprint::binding(project);
    EXPECT_EQ(binding.version, 1);
    EXPECT_EQ(binding.projectID, project.projectID);
    EXPECT_EQ(binding.photoRootIdentity, ExternalStorage::identity(temp / "shoot"));
    EXPECT_EQ(binding.fingerprint.size(), 64u);

    EXPECT_EQ(binding.fingerprint, expectedFingerprint(project));
}

TEST(SourceFingerprint, AProjectOfManyFoldersIsHashedTheSameWay) {
    TempFolder temp;
    std::vector<std::string> paths;
    for (int i = 0; i < 150; ++i) paths.push_back("f" + std::to_string(i % 75) + "/sub/p" + std::to_string(i) + ".jpg");
    const ProjectRecord project = projectWithPhotos(temp / "shoot", paths);
    EXPECT_EQ(fingerprintOf(project), expectedFingerprint(project));
}

TEST(SourceFingerprint, ChangesWhenAPhotoIsTouchedAndNotOtherwise) {
    TempFolder temp;
    ProjectRecord project = projectWithPhotos(temp / "shoot", {"a.jpg", "b.jpg", "c.jpg"});
    const std::string before = fingerprintOf(project);

    // Reading files, reordering assets and adding unrelated files change nothing.
    (void)testing::readFile(temp / "shoot" / "a.jpg");
    std::reverse(project.assets.begin(), project.assets.end());
    writeFile(temp / "shoot" / "notes.txt", "not a photo of the project");
    EXPECT_EQ(fingerprintOf(project), before);

    // One nanosecond later is another fingerprint.
    struct timespec time = modificationTime(temp / "shoot" / "b.jpg");
    time.tv_nsec = (time.tv_nsec + 1) % 1000000000;
    setModificationTime(temp / "shoot" / "b.jpg", time);
    const std::string touched = fingerprintOf(project);
    EXPECT_NE(touched, before);

    // Only the permissions: the status-change time moves.
    ::chmod((temp / "shoot" / "c.jpg").c_str(), 0600);
    EXPECT_NE(fingerprintOf(project), touched);
}

TEST(SourceFingerprint, AnEmptyProjectHashesNothing) {
    TempFolder temp;
    const ProjectRecord project = projectWithPhotos(temp / "empty", {});
    EXPECT_EQ(fingerprintOf(project), platform::sha256Hex(""));
}

TEST(SourceFingerprint, RefusesPhotosThatAreNotTheRecordedOnes) {
    TempFolder temp;
    struct Case {
        const char* name;
        std::function<void(ProjectRecord&, const std::filesystem::path& root)> change;
    };
    const std::vector<Case> cases = {
        {"renamed on disk", [](ProjectRecord&, const auto& root) { std::filesystem::rename(root / "a.jpg", root / "z.jpg"); }},
        {"another size recorded", [](ProjectRecord& p, const auto&) { p.assets[0].byteSize += 1; }},
        {"replaced by a link to an identical file",
         [](ProjectRecord&, const auto& root) {
             std::filesystem::rename(root / "a.jpg", root / "copy.jpg");
             std::filesystem::create_symlink(root / "copy.jpg", root / "a.jpg");
         }},
        {"a folder on the way is a link",
         [](ProjectRecord& p, const auto& root) {
             std::filesystem::rename(root / "day", root / "real");
             std::filesystem::create_directory_symlink(root / "real", root / "day");
             p.assets[0].currentRelativePath = "day/b.jpg";
         }},
        {"the photo folder is a link",
         [](ProjectRecord& p, const auto& root) {
             std::filesystem::create_directory_symlink(root, root.string() + "-link");
             p.projectRootPath = root.string() + "-link";
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path root = temp / ("shoot" + std::to_string(index++));
        ProjectRecord project = projectWithPhotos(root, {"a.jpg", "day/b.jpg"});
        c.change(project, root);
        EXPECT_EQ(storageFailureOf([&] { SourceFingerprint::binding(project); }), StorageFailure::Case::identity);
    }
}

TEST(SourceFingerprint, PathsThatCouldLeaveTheFolderAreRefusedAndDotIsAccepted) {
    TempFolder temp;
    ProjectRecord project = projectWithPhotos(temp / "shoot", {"day/a.jpg"});
    const std::string plain = fingerprintOf(project);
    project.assets[0].currentRelativePath = "./day/./a.jpg";
    EXPECT_NE(fingerprintOf(project), plain);  // the path is hashed as stored

    for (const char* path : {"../shoot/day/a.jpg", "day/../day/a.jpg", "/etc/passwd", "", "//"}) {
        SCOPED_TRACE(path);
        project.assets[0].currentRelativePath = path;
        try {
            SourceFingerprint::binding(project);
            ADD_FAILURE() << "accepted";
        } catch (const AccessFailure& failure) {
            EXPECT_EQ(failure.which(), AccessFailure::Case::invalidPath);
        }
    }
}

TEST(SourceFingerprint, ASwappedFolderIsCaughtByTheRootCheck) {
    TempFolder temp;
    const ProjectRecord project = projectWithPhotos(temp / "shoot", {"a.jpg"});
    const int fd = ::open((temp / "shoot").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat opened {};
    ::fstat(fd, &opened);
    const std::string identity = ExternalStorage::identity(temp / "shoot");
    EXPECT_NO_THROW(SourceFingerprint::validateRoot(temp / "shoot", opened, identity));
    std::filesystem::rename(temp / "shoot", temp / "moved");
    std::filesystem::create_directories(temp / "shoot");
    EXPECT_EQ(storageFailureOf([&] { SourceFingerprint::validateRoot(temp / "shoot", opened, identity); }),
              StorageFailure::Case::identity);
    // The descriptor still finds the photo of the folder it opened.
    EXPECT_TRUE(S_ISREG(SourceFingerprint::sourceStat("a.jpg", fd).st_mode));
    ::close(fd);
}

// The binding check of records kept in an external data folder.
class BindingCheck : public ::testing::Test {
protected:
    void SetUp() override {
        setup.writeSelection();
        project = projectWithPhotos(setup.temp / "shoot", {"a.jpg", "b.jpg"});
    }

    std::filesystem::path snapshotFile() const {
        return setup.external / "Data" / "Projects" / (project.projectID.text() + ".recovery.json");
    }

    void writeSnapshot(const std::optional<StorageBinding>& binding) const {
        RecoverySnapshot snapshot{project, ProjectExtensionRecord::bootstrap(project),
                                  ProjectV12Record::bootstrap(project), binding, std::nullopt};
        writeFile(snapshotFile(), platform::writeJson(snapshot.toJson(platform::JsonCoding::iso8601()),
                                                      platform::JsonWriteOptions::compactRecord()));
    }

    ExternalFolderSetup setup;
    ProjectRecord project;
};

TEST_F(BindingCheck, LocalModeChecksNothing) {
    ExternalFolderSetup local;
    ExternalStorage storage(local.environment());
    ProjectRecord gone = project;
    gone.projectRootPath = (setup.temp / "missing").string();
    EXPECT_NO_THROW(storage.validateBinding(gone, false, true));
}

TEST_F(BindingCheck, AProjectWithoutRecordsPassesOnlyWhenCreatingWithRoomToWrite) {
    ExternalStorage storage(setup.environment());
    EXPECT_EQ(storageFailureOf([&] { storage.validateBinding(project, false, false); }), StorageFailure::Case::identity);
    EXPECT_NO_THROW(storage.validateBinding(project, true, false));
    setup.freeBytes = 8191;
    EXPECT_EQ(storageFailureOf([&] { storage.validateBinding(project, true, false); }), StorageFailure::Case::capacity);
}

TEST_F(BindingCheck, ABindingOfAnotherProjectVersionOrNoneIsRefused) {
    const StorageBinding good = SourceFingerprint::binding(project);
    StorageBinding otherProject = good;
    otherProject.projectID = platform::Uuid::random();
    StorageBinding version2 = good;
    version2.version = 2;
    for (const auto& binding : {std::optional<StorageBinding>(otherProject), std::optional<StorageBinding>(version2),
                                std::optional<StorageBinding>()}) {
        writeSnapshot(binding);
        ExternalStorage storage(setup.environment());
        EXPECT_EQ(storageFailureOf([&] { storage.validateBinding(project, false, false); }),
                  StorageFailure::Case::identity);
    }
    writeSnapshot(good);
    ExternalStorage storage(setup.environment());
    EXPECT_NO_THROW(storage.validateBinding(project, false, true));
}

TEST_F(BindingCheck, ASuccessIsRememberedUntilThePhotoFolderOrTheLocationChanges) {
    writeSnapshot(SourceFingerprint::binding(project));
    ExternalStorage storage(setup.environment());
    storage.validateBinding(project, false, false);

    // No file is read again for the same folder.
    std::filesystem::remove(snapshotFile());
    EXPECT_NO_THROW(storage.validateBinding(project, false, false));
    writeSnapshot(SourceFingerprint::binding(project));

    // A copy put at the same path is another folder.
    std::filesystem::rename(setup.temp / "shoot", setup.temp / "original");
    std::filesystem::copy(setup.temp / "original", setup.temp / "shoot", std::filesystem::copy_options::recursive);
    EXPECT_EQ(storageFailureOf([&] { storage.validateBinding(project, false, false); }), StorageFailure::Case::identity);
    std::filesystem::remove_all(setup.temp / "shoot");
    std::filesystem::rename(setup.temp / "original", setup.temp / "shoot");
    EXPECT_NO_THROW(storage.validateBinding(project, false, false));

    // After a change of location the record is read again.
    storage.installSelection(setup.selection(), ProjectAccessLease::make(setup.external, true));
    std::filesystem::remove(snapshotFile());
    EXPECT_EQ(storageFailureOf([&] { storage.validateBinding(project, false, false); }), StorageFailure::Case::identity);
}

TEST_F(BindingCheck, AFullCheckComparesTheFingerprintEvenAfterASuccess) {
    writeSnapshot(SourceFingerprint::binding(project));
    ExternalStorage storage(setup.environment());
    storage.validateBinding(project, false, false);
    struct timespec time = modificationTime(setup.temp / "shoot" / "a.jpg");
    time.tv_sec -= 60;
    setModificationTime(setup.temp / "shoot" / "a.jpg", time);
    EXPECT_NO_THROW(storage.validateBinding(project, false, false));
    EXPECT_EQ(storageFailureOf([&] { storage.validateBinding(project, false, true); }), StorageFailure::Case::identity);
}

TEST_F(BindingCheck, ADamagedSnapshotGivesItsDecodingError) {
    writeFile(snapshotFile(), "{\"project\":");
    ExternalStorage storage(setup.environment());
    EXPECT_THROW(storage.validateBinding(project, false, false), platform::JsonDecodeError);
}

}  // namespace
}  // namespace selvarin
