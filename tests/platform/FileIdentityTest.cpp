/*
 * Checks how files and volumes get identities that last, and how the mount table behind them is
 * read. Identities are compared with what statfs and lstat report for real temporary folders, and
 * tests that depend on a certain file system skip themselves elsewhere. The mount table is tested
 * as plain text, as a file rewritten between calls, and as the live table of a child process that
 * mounts something itself.
 */
#include "platform/FileIdentity.h"

#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace selvarin::platform {
namespace {

using selvarin::testing::TempFolder;

std::int64_t fileSystemType(const std::filesystem::path& path) {
    // Zeroed first: if statfs fails, the type stays 0, which matches neither magic number compared
    // below, and the test is skipped.
    struct statfs info {};
    ::statfs(path.c_str(), &info);
    return static_cast<std::int64_t>(info.f_type);
}

// Uses lstat, so a symbolic link would give its own inode, not its target's.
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
    // The copy is made while the first folder still exists. Both hold an inode at the same time,
    // so the numbers must differ; removing first could let the file system hand out the same
    // number again.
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
    // rfind with position 0 can match only at the start, so this is a prefix test. The 16
    // characters after "fsid-" are the length of a 64-bit number in hex.
    EXPECT_EQ(volume.rfind("fsid-", 0), 0u) << volume;
    EXPECT_EQ(volume.size(), 5u + 16u);
    EXPECT_EQ(storageIdentity(folder.path()), volume + ":" + std::to_string(inodeOf(folder.path())));
}

// The inode is ignored for the first two types: 1234, 99 and 5 all give the same 16 hex digits.
// For ext4 it is the other way round, and the path plays no part.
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

// Expects the temp folder on a local file system whose device number is listed in the mount table;
// on a network mount the last check fails.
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

// Two lines of the form /proc/self/mountinfo gives: an escaped mount point,
// optional fields before the "-", and a line that is not a mount.
constexpr const char* kTwoMounts =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "35 22 0:44 /photos /media/card\\040one rw,nosuid shared:20 master:3 - vfat /dev/sdb1 rw\n"
    "not a mount line\n";

// The optional fields vary in number, one in the first line and two in the second, so the type has
// to be found from the "-" and not from a fixed column. Octal 040 is 32, the space in "card one".
TEST(FileIdentity, AMountTableTextGivesEveryMountWithItsEscapesUndone) {
    const std::vector<MountEntry> entries = parseMountTable(kTwoMounts);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, ::makedev(8, 1));
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[0].type, "ext4");
    EXPECT_EQ(entries[1].device, ::makedev(0, 44));
    EXPECT_EQ(entries[1].root, "/photos");
    EXPECT_EQ(entries[1].mountPoint, "/media/card one");
    EXPECT_EQ(entries[1].type, "vfat");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
}

// The table's answer is kept while its text stays the same, and a changed
// table is seen at the next call.
TEST(FileIdentity, AMountTableKeepsItsAnswerUntilTheTableChanges) {
    TempFolder folder;
    const std::filesystem::path file = folder / "mountinfo";
    const auto write = [&](const std::string& text) {
        // The stream is a temporary, closed at the end of the statement, so the text is in the
        // file before the next entries() call.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    write(kTwoMounts);
    MountTable table(file);
    const auto first = table.entries();
    ASSERT_EQ(first->size(), 2u);
    // Compares the pointers, not the lists: an equal list parsed anew would fail here.
    EXPECT_EQ(table.entries(), first) << "the same text parsed again";

    // The added line has no optional fields at all before its "-".
    write(std::string(kTwoMounts) + "36 22 0:45 / /media/other rw - exfat /dev/sdc1 rw\n");
    const auto changed = table.entries();
    ASSERT_EQ(changed->size(), 3u);
    EXPECT_EQ(changed->back().mountPoint, "/media/other");

    write("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    EXPECT_EQ(table.entries()->size(), 1u) << "an unmount is seen too";
    std::filesystem::remove(file);
    // The last answer must not be served once the file can no longer be read.
    EXPECT_THROW(table.entries(), PosixError);
}

// The process's own table, held open, sees a mount made after it was first
// read: in a child process with a mount namespace of its own, a memory file
// system mounted on a folder, then the folder's device looked up.
TEST(FileIdentity, TheProcessMountTableSeesAMountMadeAfterItWasRead) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "mounted");
    // The table lists resolved paths, so a temp folder reached through a link would otherwise
    // never equal the mount point compared below.
    const std::filesystem::path target = std::filesystem::canonical(folder / "mounted");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit, and the catch keeps exceptions inside. Otherwise it
    // would run the rest of the tests a second time, or its TempFolder would delete the folder the
    // parent still uses. A new mount namespace needs privileges; without them a user namespace is
    // tried along with it.
    if (child == 0) {
        // Exit codes: 0 seen, 1 not seen, 2 the same answer kept, 3 a failed read, 77 no namespace here.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
        // Makes every mount private first, so the one made below does not spread to the parent's
        // namespace. It disappears when the child ends.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        try {
            MountTable table("/proc/self/mountinfo");
            const auto before = table.entries();
            if (table.entries() != before) ::_exit(2);
            if (::mount("selvarin-test", target.c_str(), "tmpfs", 0, "size=1m") != 0) ::_exit(77);
            struct stat status {};
            // Must come after the mount: only then does the path report the new file system's
            // device number.
            if (::stat(target.c_str(), &status) != 0) ::_exit(3);
            for (const MountEntry& entry : *table.entries())
                if (entry.device == status.st_dev && entry.type == "tmpfs" && entry.mountPoint == target.string())
                    ::_exit(0);
            ::_exit(1);
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code and fails here, before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own for a child here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the new mount not seen, 2: the table read again, 3: a failed read";
}

TEST(FileIdentity, NetworkAndFuseFileSystemsAreRecognised) {
    for (const char* type : {"fuse", "fuse.sshfs", "fuse.gvfsd-fuse", "nfs", "nfs4", "cifs", "smb3"}) {
        EXPECT_TRUE(isNetworkOrFuse(type)) << type;
    }
    // "fuseblk" starts with "fuse" but counts as a local disk, so matching the bare prefix would
    // be wrong; "fuse" alone or followed by a dot is what counts above.
    for (const char* type : {"ext4", "btrfs", "xfs", "tmpfs", "vfat", "exfat", "overlay", "fuseblk"}) {
        EXPECT_FALSE(isNetworkOrFuse(type)) << type;
    }
}

}  // namespace
}  // namespace selvarin::platform
