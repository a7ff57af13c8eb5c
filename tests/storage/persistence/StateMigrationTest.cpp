#include "storage/persistence/StateMigration.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin {
namespace {

using testing::TempFolder;
using testing::writeFile;

bool refusedAsInvalid(const std::filesystem::path& path) {
    try {
        StateMigration::checkedRead(platform::realFileSystem(), path);
        return false;
    } catch (const AccessFailure& error) {
        return error.which() == AccessFailure::Case::invalidPath;
    }
}

// A sparse file of `size` bytes, cheap on disk.
void makeSparse(const std::filesystem::path& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

TEST(StateMigrationCheckedRead, ReadsExactlyAtTheLimitAndRefusesOneByteMore) {
    TempFolder folder;
    const off_t limit = static_cast<off_t>(StateMigration::kMaxRecordBytes);
    makeSparse(folder / "at-limit.json", limit);
    EXPECT_EQ(StateMigration::checkedRead(platform::realFileSystem(), folder / "at-limit.json").size(), StateMigration::kMaxRecordBytes);
    makeSparse(folder / "over.json", limit + 1);
    EXPECT_TRUE(refusedAsInvalid(folder / "over.json"));
}

TEST(StateMigrationCheckedRead, RefusesLinksFoldersAndPipesWithoutBlocking) {
    TempFolder folder;
    writeFile(folder / "small.json", "{}");
    std::filesystem::create_symlink(folder / "small.json", folder / "link.json");
    std::filesystem::create_directories(folder / "dir.json");
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);

    EXPECT_EQ(StateMigration::checkedRead(platform::realFileSystem(), folder / "small.json"), "{}");
    EXPECT_TRUE(refusedAsInvalid(folder / "link.json"));
    EXPECT_TRUE(refusedAsInvalid(folder / "dir.json"));
    EXPECT_TRUE(refusedAsInvalid(folder / "pipe.json"));
    EXPECT_THROW(StateMigration::checkedRead(platform::realFileSystem(), folder / "missing.json"), platform::PosixError);
}

TEST(StateMigrationHash, IsTheLowerCaseHexSha256) {
    EXPECT_EQ(StateMigration::hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(StateMigration::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace selvarin
