// Identities and facts of files and the file systems that hold them: volume
// UUIDs, the storage identity (saved records, bindings, the external data
// folder) and the access identity (grants and contexts), free space, mounts,
// and whether a place is really synced by another service. Reads the disk
// afresh on every call, but for the mount table, whose answer is kept until
// the table changes (MountTable); any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::platform {

// One line of /proc/self/mountinfo.
struct MountEntry {
    dev_t device = 0;
    std::string root;        // the folder of the file system mounted here
    std::string mountPoint;  // where it is mounted
    std::string type;        // "ext4", "tmpfs", "fuse.sshfs", …
    std::string source;      // "/dev/sda1", "server:/export", …
};

// The lines of a mountinfo text, escapes undone; lines that are not a mount are left out.
std::vector<MountEntry> parseMountTable(std::string_view text);

// A mount table file (the process's /proc/self/mountinfo, or a file of that
// form) and its lines as last read, read and parsed again only once it
// changed: the process's table is held open and asked whether the system
// has mounted or unmounted anything since (it says so once after each
// change); any other file is read again at each call and parsed again when
// its text differs. Safe to use from several threads.
class MountTable {
public:
    explicit MountTable(std::filesystem::path file);
    ~MountTable();
    MountTable(const MountTable&) = delete;
    MountTable& operator=(const MountTable&) = delete;

    // The process's own table, "/proc/self/mountinfo".
    static MountTable& process();

    // Every line as the table stands now: the same lines as the last call
    // while it has not changed. Throws PosixError when it cannot be read.
    std::shared_ptr<const std::vector<MountEntry>> entries();

private:
    std::string readText();

    std::filesystem::path file_;
    std::mutex mutex_;
    int descriptor_ = -1;  // held open where the file tells of its changes
    bool tellsChanges_ = false;
    std::string text_;
    std::shared_ptr<const std::vector<MountEntry>> entries_;
};

// Every line of /proc/self/mountinfo, escapes undone. Throws PosixError when
// the table cannot be read.
std::vector<MountEntry> readMountTable();

// The mount whose device is `device`, or none (the process's table through
// MountTable::process). Throws PosixError when the mount table cannot be read.
std::optional<MountEntry> mountFor(dev_t device);

// True for FUSE and network file systems (fuse, fuse.*, nfs, nfs4, cifs, smb3,
// smbfs, sshfs, 9p, afs, ceph, …).
bool isNetworkOrFuse(const std::string& type);

// The file system UUID of the device holding `path` (a final link is not
// followed): from /dev/disk/by-uuid or libblkid; where the file system has none
// (tmpfs, overlayfs, network), "fsid-" and 16 hex digits of statfs.f_fsid, or
// "dev-" with the device numbers when even that is zero. Throws PosixError.
std::string volumeUuid(const std::filesystem::path& path);

// The file part of an identity: the inode in decimal, or on file systems that
// renumber inodes at every mount (vfat, exFAT: `fileSystemType` is
// statfs.f_type) the first 16 hex digits of the SHA-256 of the path below the
// mount point.
std::string identityFilePart(std::int64_t fileSystemType, ino_t inode, const std::string& pathBelowMount);

// Volume UUID ":" file part of the item at `path` (not following a final link).
// Ties saved records to a photo folder. Throws PosixError.
std::string storageIdentity(const std::filesystem::path& path);

// The identity tying a grant or context to a folder: the same volume text and
// file part as storageIdentity; its form never changes, it is compared as text.
std::string accessIdentity(const std::filesystem::path& path);

// Free bytes for an unprivileged writer on the file system of `fd`
// (f_bavail * f_frsize). Throws PosixError.
std::uint64_t freeSpace(int fd);
std::uint64_t freeSpace(const std::filesystem::path& path);

// Why `path` is a place another service synchronises, or none: a known sync
// client's folder (Dropbox, Nextcloud, ownCloud, OneDrive, MEGA, pCloud) on the
// way, a Syncthing folder (".stfolder" in it or an ancestor), or a FUSE or
// network mount. `path` should already have its links resolved; a part that
// does not exist yet is judged by its existing ancestors.
std::optional<std::string> syncedLocationReason(const std::filesystem::path& path);

}  // namespace selvarin::platform
