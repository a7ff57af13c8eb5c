// Identities and facts of files and the file systems that hold them: volume
// UUIDs, the storage identity (saved records, bindings, the external data
// folder) and the access identity (grants and contexts), free space, mounts,
// and whether a place is really synced by another service. Reads the disk
// afresh on every call; no state, any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// Every line of /proc/self/mountinfo, escapes undone. Throws PosixError when
// the table cannot be read.
std::vector<MountEntry> readMountTable();

// The mount whose device is `device`, or none. Throws PosixError when the
// mount table cannot be read.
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
