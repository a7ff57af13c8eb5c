// The file steps the backups share: a new file is published only under a free
// name and only by the exclusive rename, the walk visits names in byte order
// without following links, and the removal of a tree takes only what lies in
// it.
#include "storage/backup/BackupFiles.h"

#include "platform/PosixError.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathWalk.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

struct FolderScene {
    testing::TempFolder temp{testing::fastTemporaryParent()};
    fs::path folder = temp / "folder";
    UniqueFd descriptor;

    FolderScene() {
        fs::create_directories(folder);
        descriptor = UniqueFd(::open(folder.c_str(), BackupFiles::kFolderFlags));
    }
};

int errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::PosixError& error) {
        return error.code();
    }
    return 0;
}

TEST(BackupFilePublication, WritesANewFileReadableOnlyByItsOwner) {
    FolderScene scene;
    BackupFiles::publishNewFile(platform::realFileSystem(), scene.descriptor.get(), "a.json", "{\"a\":1}");

    EXPECT_EQ(readFile(scene.folder / "a.json"), "{\"a\":1}");
    struct stat status {};
    ASSERT_EQ(::stat((scene.folder / "a.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::namesIn(scene.folder), std::vector<std::string>{"a.json"});
}

struct Refusal {
    const char* name;
    bool existing;                                // a file already has the name
    std::optional<testing::FileCall> refused;     // a call the file system does not have
    int refusedWith;
    int expected;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class BackupFilePublicationRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BackupFilePublicationRefusal, LeavesWhatStandsAndNoTemporary) {
    const Refusal& refusal = GetParam();
    FolderScene scene;
    if (refusal.existing) writeFile(scene.folder / "a.json", "old");
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    if (refusal.refused) files.refuseEvery(refusal.refused, refusal.refusedWith);

    EXPECT_EQ(errorOf([&] { BackupFiles::publishNewFile(files, scene.descriptor.get(), "a.json", "new"); }),
              refusal.expected);

    if (refusal.existing) {
        EXPECT_EQ(readFile(scene.folder / "a.json"), "old");
        EXPECT_EQ(testing::namesIn(scene.folder), std::vector<std::string>{"a.json"});
    } else {
        EXPECT_TRUE(fs::is_empty(scene.folder));
    }
    // Nothing weaker than the exclusive rename was tried in its place.
    for (const testing::FileCall call : files.calls()) {
        EXPECT_NE(call, testing::FileCall::linkat);
        EXPECT_NE(call, testing::FileCall::renameat);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFilePublicationRefusal,
    ::testing::Values(Refusal{"NameTaken", true, std::nullopt, 0, EEXIST},
                      Refusal{"NoExclusiveRename", false, testing::FileCall::renameat2, EINVAL, EINVAL},
                      Refusal{"NoExclusiveRenameOverAFile", true, testing::FileCall::renameat2, EINVAL, EINVAL},
                      Refusal{"RenameNotSupported", false, testing::FileCall::renameat2, ENOTSUP, ENOTSUP}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(BackupFilePublication, ByPathMakesTheMissingFoldersOwnerOnly) {
    FolderScene scene;
    BackupFiles::publishNewFile(platform::realFileSystem(), scene.folder / "x" / "y" / "b.json", "b");

    EXPECT_EQ(readFile(scene.folder / "x" / "y" / "b.json"), "b");
    struct stat status {};
    ASSERT_EQ(::stat((scene.folder / "x").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(BackupFilePublication, ByPathRefusesALinkOnTheWay) {
    FolderScene scene;
    fs::create_directories(scene.temp / "elsewhere");
    fs::create_directory_symlink(scene.temp / "elsewhere", scene.folder / "link");

    EXPECT_ANY_THROW(BackupFiles::publishNewFile(platform::realFileSystem(), scene.folder / "link" / "c.json", "c"));
    EXPECT_TRUE(fs::is_empty(scene.temp / "elsewhere"));
}

TEST(BackupFileWalk, VisitsNamesInByteOrderAFolderBeforeItsContent) {
    FolderScene scene;
    writeFile(scene.folder / "b" / "z.json", "");
    writeFile(scene.folder / "b" / "a.json", "");
    writeFile(scene.folder / "B.json", "");
    writeFile(scene.folder / "a" / "c" / "d.json", "");
    fs::create_directory_symlink(scene.folder / "a", scene.folder / "c-link");

    std::vector<std::string> seen;
    BackupFiles::walk(platform::realFileSystem(), scene.descriptor.get(), [&](const BackupFiles::WalkEntry& entry) {
        seen.push_back(entry.relative);
        struct stat status {};
        EXPECT_EQ(::fstatat(entry.folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW), 0);
        return S_ISDIR(status.st_mode);
    });

    EXPECT_EQ(seen, (std::vector<std::string>{"B.json", "a", "a/c", "a/c/d.json", "b", "b/a.json", "b/z.json",
                                              "c-link"}));
}

TEST(BackupFileWalk, OfAnUnlistableRootIsAnAuthorizationFailure) {
    FolderScene scene;
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    files.refuseEvery(testing::FileCall::listDirectory, EACCES);

    EXPECT_THROW(BackupFiles::walk(files, scene.descriptor.get(), [](const BackupFiles::WalkEntry&) { return false; }),
                 AccessFailure);
}

TEST(BackupFileWalk, WalkingIntoALinkFails) {
    FolderScene scene;
    fs::create_directories(scene.temp / "elsewhere" / "inner");
    fs::create_directory_symlink(scene.temp / "elsewhere", scene.folder / "link");

    EXPECT_THROW(BackupFiles::walk(platform::realFileSystem(), scene.descriptor.get(),
                                   [](const BackupFiles::WalkEntry&) { return true; }),
                 platform::PosixError);
}

TEST(StagingTreeRemoval, TakesTheTreeButNotWhatALinkInItPointsAt) {
    FolderScene scene;
    writeFile(scene.folder / "tree" / "a" / "b.json", "");
    writeFile(scene.folder / "tree" / "c.json", "");
    writeFile(scene.temp / "kept" / "d.json", "kept");
    fs::create_directory_symlink(scene.temp / "kept", scene.folder / "tree" / "link");
    writeFile(scene.folder / "beside.json", "");

    pathwalk::removeTree(platform::realFileSystem(), scene.descriptor.get(), "tree");

    EXPECT_EQ(testing::namesIn(scene.folder), std::vector<std::string>{"beside.json"});
    EXPECT_EQ(readFile(scene.temp / "kept" / "d.json"), "kept");
}

}  // namespace
}  // namespace selvarin
