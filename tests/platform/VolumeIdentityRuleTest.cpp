// The rule that keeps a folder's identity across the two ways a volume is
// named: an identity written as "fsid-…" on a machine without
// /dev/disk/by-uuid still names the folder once the disk shows its UUID,
// and an identity written with the UUID still names it where the UUID
// cannot be read.
#include "platform/FileIdentity.h"
#include "platform/FileIdentityRule.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/stat.h>

#include <ostream>

namespace selvarin::platform {
namespace {

// An ext4 volume: its UUID and the fsid the kernel reports for it.
constexpr const char* kUuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

std::string ext4Fsid() { return *fsidOfUuid(EXT4_SUPER_MAGIC, kUuid); }

struct MatchCase {
    const char* name;
    std::string recorded;
    VolumeNames now;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class VolumeIdentityRule : public ::testing::TestWithParam<MatchCase> {};

TEST_P(VolumeIdentityRule, MatchesAsTheTableSays) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(identityMatches(c.recorded, c.now, "4242"), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    BothDirections, VolumeIdentityRule,
    ::testing::Values(
        MatchCase{"uuidRecordedUuidShown", std::string(kUuid) + ":4242", {kUuid, ext4Fsid(), EXT4_SUPER_MAGIC}, true},
        MatchCase{"fsidRecordedUuidShownLater", ext4Fsid() + ":4242", {kUuid, ext4Fsid(), EXT4_SUPER_MAGIC}, true},
        // The fsid the statfs call gives now is what was recorded, whatever the file system.
        MatchCase{"fsidRecordedOnAnyFileSystem", "fsid-00000000deadbeef:4242",
                  {"ABCD-1234", "fsid-00000000deadbeef", 0x4d44}, true},
        MatchCase{"uuidRecordedUuidHiddenLater", std::string(kUuid) + ":4242", {std::nullopt, ext4Fsid(),
                  EXT4_SUPER_MAGIC}, true},
        MatchCase{"fsidRecordedFsidShown", ext4Fsid() + ":4242", {std::nullopt, ext4Fsid(), EXT4_SUPER_MAGIC}, true},
        MatchCase{"otherInode", std::string(kUuid) + ":4243", {kUuid, ext4Fsid(), EXT4_SUPER_MAGIC}, false},
        MatchCase{"otherVolumeUuid", "11111111-2222-3333-4444-555555555555:4242",
                  {kUuid, ext4Fsid(), EXT4_SUPER_MAGIC}, false},
        MatchCase{"otherVolumeFsid", "fsid-0123456789abcdef:4242", {kUuid, ext4Fsid(), EXT4_SUPER_MAGIC}, false},
        // Where the kernel does not derive the fsid from the UUID, a hidden UUID cannot be matched.
        MatchCase{"uuidHiddenOnAFileSystemWithoutTheRule", std::string(kUuid) + ":4242",
                  {std::nullopt, ext4Fsid(), 0x58465342 /* xfs */}, false},
        MatchCase{"noColon", kUuid, {kUuid, ext4Fsid(), EXT4_SUPER_MAGIC}, false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(VolumeIdentityFsid, Ext4FsidIsTheTwoHalvesOfTheUuidExclusiveOred) {
    // Bytes 0f1e2d3c 4b5a6978 | 8796a5b4 c3d2e1f0, read little-endian in 32-bit words.
    EXPECT_EQ(fsidOfUuid(EXT4_SUPER_MAGIC, kUuid), "fsid-8888888888888888");
    EXPECT_EQ(fsidOfUuid(EXT4_SUPER_MAGIC, "01000000-0000-0000-0200-000000000000"), "fsid-0000000300000000");
    EXPECT_EQ(fsidOfUuid(EXT4_SUPER_MAGIC, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), fsidOfUuid(EXT4_SUPER_MAGIC, kUuid));
    EXPECT_FALSE(fsidOfUuid(EXT4_SUPER_MAGIC, "ABCD-1234"));
    EXPECT_FALSE(fsidOfUuid(0x4d44, kUuid));
}

TEST(VolumeIdentityFsid, AFolderOnThisDiskMatchesItsIdentityInBothForms) {
    testing::TempFolder temp(testing::TempMedium::disk);
    const VolumeNames names = volumeNames(temp.path());
    struct stat status {};
    ASSERT_EQ(::lstat(temp.path().c_str(), &status), 0);
    const std::string inode = std::to_string(status.st_ino);
    EXPECT_TRUE(sameIdentity(storageIdentity(temp.path()), temp.path()));
    EXPECT_TRUE(sameIdentity(names.fsid + ":" + inode, temp.path()));
    if (names.uuid) EXPECT_TRUE(sameIdentity(*names.uuid + ":" + inode, temp.path()));
    // Where the disk shows a UUID and the kernel derives the fsid from it, the two agree.
    if (names.uuid && fsidOfUuid(names.fileSystemType, *names.uuid)) {
        EXPECT_EQ(*fsidOfUuid(names.fileSystemType, *names.uuid), names.fsid);
    }
    EXPECT_FALSE(sameIdentity(names.fsid + ":" + inode + "0", temp.path()));
    EXPECT_FALSE(sameIdentity(names.fsid + ":" + inode, temp / "missing"));
}

}  // namespace
}  // namespace selvarin::platform
