#include "platform/FileIdentity.h"

#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace selvarin::platform {
namespace {

using selvarin::testing::TempFolder;

std::int64_t fileSystemType(const std::filesystem::path& path) {
    struct statfs info {};
    ::statfs(path.c_str(), &info);
    return static_cast<std::int64_t>(info.f_type);
}

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_ino;
}

TEST(FileIdentity, AnExt4FolderIsItsVolumeAndInode) {
    TempFolder folder;
    if (fileSystemType(folder.path()) != EXT4_SUPER_MAGIC) GTEST_SKIP() << "temp folder is not on ext4";
    const std::string volume = volumeUuid(folder.path());
    EXPECT_FALSE(volume.empty());
    EXPECT_EQ(storageIdentity(folder.path()), volume + ":" + std::to_string(inodeOf(folder.path())));
    EXPECT_EQ(accessIdentity(folder.path()), storageIdentity(folder.path()));
    EXPECT_EQ(storageIdentity(folder.path()), storageIdentity(folder.path())) << "stable across reads";
}

TEST(FileIdentity, AFolderReplacedByACopyAtTheSamePathHasAnotherIdentity) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "photos");
    const std::string before = storageIdentity(folder / "photos");
    std::filesystem::create_directories(folder / "copy");
    std::filesystem::remove(folder / "photos");
    std::filesystem::rename(folder / "copy", folder / "photos");
    EXPECT_NE(storageIdentity(folder / "photos"), before);
}

TEST(FileIdentity, TmpfsHasNoUuidAndIsNamedByItsFsid) {
    if (!std::filesystem::is_directory("/dev/shm") || fileSystemType("/dev/shm") != TMPFS_MAGIC) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    TempFolder folder("/dev/shm");
    const std::string volume = volumeUuid(folder.path());
    EXPECT_EQ(volume.rfind("fsid-", 0), 0u) << volume;
    EXPECT_EQ(volume.size(), 5u + 16u);
    EXPECT_EQ(storageIdentity(folder.path()), volume + ":" + std::to_string(inodeOf(folder.path())));
}

TEST(FileIdentity, OnFatAndExfatTheFilePartIsTheHashOfThePathBelowTheMount) {
    const std::string expected = sha256Hex("/DCIM/100MSDCF").substr(0, 16);
    EXPECT_EQ(identityFilePart(0x4d44, 1234, "/DCIM/100MSDCF"), expected);
    EXPECT_EQ(identityFilePart(0x4d44, 99, "/DCIM/100MSDCF"), expected) << "inodes renumbered at mount";
    EXPECT_EQ(identityFilePart(0x2011BAB0, 5, "/DCIM/100MSDCF"), expected);
    EXPECT_EQ(identityFilePart(EXT4_SUPER_MAGIC, 1234, "/DCIM/100MSDCF"), "1234");
}

TEST(FileIdentity, MissingItemsAreAPosixError) {
    TempFolder folder;
    EXPECT_THROW(storageIdentity(folder / "missing"), PosixError);
    EXPECT_THROW(volumeUuid(folder / "missing"), PosixError);
}

TEST(FileIdentity, FreeSpaceAndMountOfTheTempFolder) {
    TempFolder folder;
    EXPECT_GT(freeSpace(folder.path()), 0u);
    struct stat status {};
    ::stat(folder.path().c_str(), &status);
    const auto mount = mountFor(status.st_dev);
    ASSERT_TRUE(mount.has_value());
    EXPECT_FALSE(mount->type.empty());
    EXPECT_FALSE(isNetworkOrFuse(mount->type));
}

TEST(FileIdentity, NetworkAndFuseFileSystemsAreRecognised) {
    for (const char* type : {"fuse", "fuse.sshfs", "fuse.gvfsd-fuse", "nfs", "nfs4", "cifs", "smb3"}) {
        EXPECT_TRUE(isNetworkOrFuse(type)) << type;
    }
    for (const char* type : {"ext4", "btrfs", "xfs", "tmpfs", "vfat", "exfat", "overlay", "fuseblk"}) {
        EXPECT_FALSE(isNetworkOrFuse(type)) << type;
    }
}

}  // namespace
}  // namespace selvarin::platform
