/*
 * Builds and compares text identities of files, and answers questions about the file systems that
 * hold them. An identity is a volume text, a colon and a file part: factsOf takes one lstat and
 * one statfs, volumeText makes a UUID or a substitute from them, and filePartOf an inode number or
 * a path hash. sameIdentity checks a recorded identity and also accepts a volume that was recorded
 * under its other name. Mount lookups share the one MountTable of the process, whose descriptor
 * and parsed lines are guarded by its mutex.
 */
#include "platform/FileIdentity.h"
#include "platform/FileIdentityRule.h"

#include "platform/PosixError.h"
#include "platform/Sha256.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace selvarin::platform {
namespace {

// The types that get a path hash instead of an inode. filePartOf and identityFilePart must test
// for the same set: a type known only to the second would hash an empty path, giving all its files
// one file part.
constexpr std::int64_t kMsdosMagic = 0x4d44;
constexpr std::int64_t kExfatMagic = 0x2011BAB0;

// Undoes the octal escapes (\040 for a space, …) of mountinfo fields.
std::string unescapeMountField(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a backslash with three octal digits is an escape; other text is copied as it
        // stands. Skipping the digits at once means that the backslash made from \134 is not taken
        // for the start of another escape.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Finds the link whose target is the block device with this number and returns the link's name,
// which is the UUID. A missing folder or no match gives none, and uuidOf then asks libblkid.
std::optional<std::string> uuidFromDiskFolder(dev_t device) {
    DIR* folder = ::opendir("/dev/disk/by-uuid");
    if (folder == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        struct stat status {};
        // Flag 0 follows the link to the device node. The node's st_rdev is the device it stands
        // for, while its st_dev would be the file system holding /dev.
        if (::fstatat(::dirfd(folder), entry->d_name, &status, 0) == 0 && S_ISBLK(status.st_mode) &&
            status.st_rdev == device) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

// Reads the UUID from the device's superblock, so it needs the right to open the device; without
// it the answer is none and volumeText falls back to the fsid.
std::optional<std::string> uuidFromBlkid(dev_t device) {
    std::unique_ptr<char, decltype(&::free)> name(::blkid_devno_to_devname(device), &::free);
    if (!name) return std::nullopt;
    blkid_probe probe = ::blkid_new_probe_from_filename(name.get());
    if (probe == nullptr) return std::nullopt;
    std::optional<std::string> found;
    ::blkid_probe_enable_superblocks(probe, 1);
    ::blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
    // Only 0 means one clear result; nothing found, conflicting signatures and errors all leave
    // `found` empty.
    if (::blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        std::size_t length = 0;
        if (::blkid_probe_lookup_value(probe, "UUID", &value, &length) == 0 && value != nullptr && value[0] != 0) {
            // The value belongs to the probe, so it is copied before the probe is freed.
            found = std::string(value);
        }
    }
    ::blkid_free_probe(probe);
    return found;
}

struct ItemFacts {
    struct stat status {};
    struct statfs fileSystem {};
};

// lstat of the item and statfs of the file system that holds it (for a link,
// the folder that holds the link).
ItemFacts factsOf(const std::filesystem::path& path) {
    ItemFacts facts;
    if (::lstat(path.c_str(), &facts.status) != 0) throw PosixError::fromErrno("lstat " + path.string());
    // statfs follows links, so asking it about the link itself would describe the file system of
    // the target, which may be another one than lstat reported.
    const std::filesystem::path probe = S_ISLNK(facts.status.st_mode) ? path.parent_path() : path;
    if (::statfs(probe.c_str(), &facts.fileSystem) != 0) throw PosixError::fromErrno("statfs " + path.string());
    return facts;
}

std::string fsidText(const ItemFacts& facts) {
    const dev_t device = facts.status.st_dev;
    unsigned int parts[2];
    // The fsid's fields are not portably accessible, so its bytes are copied; this stops the build
    // where the sizes differ.
    static_assert(sizeof parts == sizeof facts.fileSystem.f_fsid);
    std::memcpy(parts, &facts.fileSystem.f_fsid, sizeof parts);
    char text[64];
    if (parts[0] != 0 || parts[1] != 0) {
        std::snprintf(text, sizeof text, "fsid-%08x%08x", parts[0], parts[1]);
    } else {
        // Some file systems give no fsid at all; the device numbers at least
        // tell two mounted volumes apart.
        std::snprintf(text, sizeof text, "dev-%u-%u", ::major(device), ::minor(device));
    }
    return text;
}

// The folder is tried first because it needs no access to the device itself.
std::optional<std::string> uuidOf(const ItemFacts& facts) {
    if (auto uuid = uuidFromDiskFolder(facts.status.st_dev)) return uuid;
    return uuidFromBlkid(facts.status.st_dev);
}

std::string volumeText(const ItemFacts& facts) {
    if (auto uuid = uuidOf(facts)) return *uuid;
    return fsidText(facts);
}

// The 16 bytes of a UUID text (hex digits, hyphens anywhere), or none.
std::optional<std::array<unsigned char, 16>> uuidBytes(std::string_view text) {
    std::array<unsigned char, 16> bytes{};
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '-') continue;
        int value = 0;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        else return std::nullopt;
        if (digits >= 32) return std::nullopt;
        // An even digit count fills the high half of a byte and an odd one the low half: "4f"
        // stores 0x40, then 0x4f.
        bytes[digits / 2] = static_cast<unsigned char>(bytes[digits / 2] | (digits % 2 == 0 ? value << 4 : value));
        ++digits;
    }
    // 32 digits in 36 characters leave exactly four hyphens, so a bare run of 32 digits is
    // refused.
    if (digits != 32 || text.size() != 36) return std::nullopt;
    return bytes;
}

// Gives the path as seen from the root of the file system, so that it stays the same when the
// volume is mounted elsewhere: /media/usb/DCIM on a volume mounted at /media/usb gives /DCIM.
// Without a mount entry the absolute path is used whole.
std::string pathBelowMount(const std::filesystem::path& path, dev_t device) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    if (error) absolute = std::filesystem::absolute(path).lexically_normal();
    std::string text = absolute.string();
    const auto mount = mountFor(device);
    if (!mount) return text;
    std::string rest;
    if (mount->mountPoint == "/") {
        rest = text;
    } else if (text.compare(0, mount->mountPoint.size(), mount->mountPoint) == 0) {
        rest = text.substr(mount->mountPoint.size());
    } else {
        rest = text;
    }
    // Where only a folder of the file system is mounted, that folder is put back in front: root
    // /photos and rest /a.jpg give /photos/a.jpg.
    std::string below = mount->root == "/" ? rest : mount->root + rest;
    // The mount point itself leaves an empty rest.
    if (below.empty()) below = "/";
    return below;
}

// The path is worked out only for the types that need it, since that resolves links and consults
// the mount table; for others identityFilePart ignores the empty text.
std::string filePartOf(const std::filesystem::path& path, const ItemFacts& facts) {
    const std::int64_t type = static_cast<std::int64_t>(facts.fileSystem.f_type);
    std::string below;
    if (type == kMsdosMagic || type == kExfatMagic) below = pathBelowMount(path, facts.status.st_dev);
    return identityFilePart(type, facts.status.st_ino, below);
}

// The file part is decimal or hex digits and holds no colon, which lets identityMatches split at
// the last one.
std::string identityOf(const std::filesystem::path& path) {
    const ItemFacts facts = factsOf(path);
    return volumeText(facts) + ":" + filePartOf(path, facts);
}

// Compares whole component names, case included, so "Dropbox-old" or "dropbox" does not match.
bool componentIsSyncClient(const std::string& name) {
    static const std::array<const char*, 8> exact = {"Dropbox",  "Nextcloud", "ownCloud", "OneDrive",
                                                     "MEGA",     "MEGAsync",  "pCloudDrive", "pCloud Drive"};
    for (const char* candidate : exact) {
        if (name == candidate) return true;
    }
    // Team and business folders: "Dropbox (Company)", "OneDrive - Company".
    return name.rfind("Dropbox (", 0) == 0 || name.rfind("OneDrive - ", 0) == 0;
}

}  // namespace

std::vector<MountEntry> parseMountTable(std::string_view text) {
    std::vector<MountEntry> entries;
    // The fields of a line are separated by single spaces: mount id, parent
    // id, major:minor, root, mount point, options, optional fields, "-",
    // type, source, super options.
    while (!text.empty()) {
        // A last line without a newline ends at the end of the text, and the clamp below keeps
        // remove_prefix within it.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            const std::size_t space = line.find(' ');
            const std::string_view field = line.substr(0, space);
            if (!field.empty()) fields.push_back(field);
            if (space == std::string_view::npos) break;
            line.remove_prefix(space + 1);
        }
        if (fields.size() < 5) continue;
        const std::string_view numbers = fields[2];
        const std::size_t colon = numbers.find(':');
        if (colon == std::string_view::npos) continue;
        unsigned int major = 0, minor = 0;
        const auto parsedMajor = std::from_chars(numbers.data(), numbers.data() + colon, major);
        const auto parsedMinor = std::from_chars(numbers.data() + colon + 1, numbers.data() + numbers.size(), minor);
        // Both numbers must be read to their last character, so "8:1x" or ":1" drops the line
        // instead of giving a wrong device.
        if (parsedMajor.ec != std::errc() || parsedMajor.ptr != numbers.data() + colon ||
            parsedMinor.ec != std::errc() || parsedMinor.ptr != numbers.data() + numbers.size())
            continue;
        MountEntry entry;
        entry.device = ::makedev(major, minor);
        entry.root = unescapeMountField(std::string(fields[3]));
        entry.mountPoint = unescapeMountField(std::string(fields[4]));
        // The number of optional fields varies, so the type and source are found from the "-" and
        // not by position. A line without one is kept with both empty.
        std::size_t dash = 5;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 < fields.size()) entry.type = std::string(fields[dash + 1]);
        if (dash + 2 < fields.size()) entry.source = unescapeMountField(std::string(fields[dash + 2]));
        entries.push_back(std::move(entry));
    }
    return entries;
}

MountTable::MountTable(std::filesystem::path file) : file_(std::move(file)) {}

MountTable::~MountTable() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// The local static is built once even when threads race for it, and all callers share its cache.
MountTable& MountTable::process() {
    static MountTable table("/proc/self/mountinfo");
    return table;
}

// Reads the whole file from its start, reusing the descriptor when one is held. The caller must
// hold mutex_, as this changes descriptor_ and tellsChanges_.
std::string MountTable::readText() {
    if (descriptor_ < 0) {
        descriptor_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) throw PosixError::fromErrno("open " + file_.string());
        // A mount table of the proc file system tells of every change to it
        // when it is polled; a plain file is simply read again.
        struct statfs info {};
        tellsChanges_ = ::fstatfs(descriptor_, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
    } else if (::lseek(descriptor_, 0, SEEK_SET) != 0) {
        throw PosixError::fromErrno("lseek " + file_.string());
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Taken before the close, which may change errno.
            const PosixError error = PosixError::fromErrno("read " + file_.string());
            ::close(descriptor_);
            // The poll in entries() may have used up the notice of a change; with no descriptor
            // the next call reads again instead of returning the old lines.
            descriptor_ = -1;
            throw error;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!tellsChanges_) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    return text;
}

// The lines are handed out as a shared constant list, so a caller can go on using its copy of the
// pointer while another thread replaces entries_ after a change.
std::shared_ptr<const std::vector<MountEntry>> MountTable::entries() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (entries_ && tellsChanges_ && descriptor_ >= 0) {
        // Asked, the table says once whether it changed since it was last asked.
        pollfd watch{descriptor_, POLLPRI, 0};
        int ready = 0;
        do {
            ready = ::poll(&watch, 1, 0);
        } while (ready < 0 && errno == EINTR);
        // Only a clear "no change" returns the kept lines; a failed poll falls through to a fresh
        // read.
        if (ready == 0 || (ready > 0 && (watch.revents & (POLLPRI | POLLERR)) == 0)) return entries_;
    }
    std::string text = readText();
    // Equal text keeps the same list, which spares the parsing.
    if (!entries_ || text != text_) {
        entries_ = std::make_shared<const std::vector<MountEntry>>(parseMountTable(text));
        text_ = std::move(text);
    }
    return entries_;
}

std::vector<MountEntry> readMountTable() { return *MountTable::process().entries(); }

// A device mounted at several places has several lines; the first in table order is returned.
std::optional<MountEntry> mountFor(dev_t device) {
    const auto entries = MountTable::process().entries();
    for (const auto& entry : *entries) {
        if (entry.device == device) return entry;
    }
    return std::nullopt;
}

bool isNetworkOrFuse(const std::string& type) {
    // fuseblk is a local disk driven through FUSE (ntfs-3g, exfat-fuse): not a sync service.
    if (type == "fuse" || type.rfind("fuse.", 0) == 0) return true;
    static const std::array<const char*, 11> network = {"nfs",  "nfs4", "cifs", "smb3", "smbfs", "sshfs",
                                                       "9p",   "afs",  "ceph", "glusterfs", "davfs"};
    for (const char* candidate : network) {
        if (type == candidate) return true;
    }
    return false;
}

std::string volumeUuid(const std::filesystem::path& path) { return volumeText(factsOf(path)); }

// The hash is cut to 16 hex digits, or 64 bits. Changing either form would stop recorded
// identities from matching.
std::string identityFilePart(std::int64_t fileSystemType, ino_t inode, const std::string& pathBelowMount) {
    if (fileSystemType == kMsdosMagic || fileSystemType == kExfatMagic) {
        return sha256Hex(pathBelowMount).substr(0, 16);
    }
    return std::to_string(static_cast<unsigned long long>(inode));
}

std::string storageIdentity(const std::filesystem::path& path) { return identityOf(path); }

std::string accessIdentity(const std::filesystem::path& path) { return identityOf(path); }

// Keeps the UUID and the fsid side by side, where volumeText picks one, so that volumeNamed can
// compare a record with both.
VolumeNames volumeNames(const std::filesystem::path& path) {
    const ItemFacts facts = factsOf(path);
    return {uuidOf(facts), fsidText(facts), static_cast<std::int64_t>(facts.fileSystem.f_type)};
}

std::optional<std::string> fsidOfUuid(std::int64_t fileSystemType, std::string_view uuid) {
    // ext2, ext3 and ext4 share one magic number and one rule: the two
    // little-endian 64-bit halves of the UUID bytes, exclusive-ored, reported
    // as their low and high 32 bits.
    if (fileSystemType != EXT4_SUPER_MAGIC) return std::nullopt;
    const auto bytes = uuidBytes(uuid);
    if (!bytes) return std::nullopt;
    // Assembles four bytes with the lowest first, whatever the byte order of the machine.
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>((*bytes)[at]) | static_cast<std::uint32_t>((*bytes)[at + 1]) << 8 |
               static_cast<std::uint32_t>((*bytes)[at + 2]) << 16 | static_cast<std::uint32_t>((*bytes)[at + 3]) << 24;
    };
    char text[32];
    // For 00000001-0000-0000-0000-000000000002 the first word is 0x01000000 and the last
    // 0x02000000, the others zero, giving fsid-0100000002000000. The form must equal that of
    // fsidText, as the two are compared as text.
    std::snprintf(text, sizeof text, "fsid-%08x%08x", le32(0) ^ le32(8), le32(4) ^ le32(12));
    return std::string(text);
}

// Tries the direct names first, then the conversions from UUID to fsid. An fsid cannot be turned
// back into a UUID, so the UUID is always the side converted.
bool volumeNamed(std::string_view volume, const VolumeNames& names) {
    if (names.uuid && volume == *names.uuid) return true;
    if (volume == names.fsid) return true;
    // Recorded before the UUID could be read: the fsid the UUID gives.
    if (names.uuid) {
        const auto derived = fsidOfUuid(names.fileSystemType, *names.uuid);
        if (derived && volume == *derived) return true;
    }
    // Recorded while the UUID could be read, read where it cannot.
    const auto derived = fsidOfUuid(names.fileSystemType, volume);
    return derived && *derived == names.fsid;
}

bool identityMatches(std::string_view recorded, const VolumeNames& names, std::string_view filePart) {
    const std::size_t colon = recorded.rfind(':');
    // A record without a colon, or with no volume before it, matches nothing.
    if (colon == std::string_view::npos || colon == 0) return false;
    if (recorded.substr(colon + 1) != filePart) return false;
    return volumeNamed(recorded.substr(0, colon), names);
}

// Takes the facts once, so the volume and the file part describe the same item. Any PosixError on
// the way counts as no match; other exceptions pass through.
bool sameIdentity(std::string_view recorded, const std::filesystem::path& path) {
    try {
        const ItemFacts facts = factsOf(path);
        const VolumeNames names{uuidOf(facts), fsidText(facts), static_cast<std::int64_t>(facts.fileSystem.f_type)};
        return identityMatches(recorded, names, filePartOf(path, facts));
    } catch (const PosixError&) {
        return false;  // nothing there to be named
    }
}

std::uint64_t freeSpace(int fd) {
    struct statvfs info {};
    if (::fstatvfs(fd, &info) != 0) throw PosixError::fromErrno("fstatvfs");
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize, not f_bsize:
    // 1000 blocks of 4096 give 4096000. Widening first keeps the product from overflowing a
    // narrower type.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::uint64_t freeSpace(const std::filesystem::path& path) {
    // O_PATH needs no read permission on the item itself, only a way to reach it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_PATH);
    if (fd < 0) throw PosixError::fromErrno("open " + path.string());
    try {
        const std::uint64_t free = freeSpace(fd);
        ::close(fd);
        return free;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Tests in order of cost: folder names, which need no disk access and work for paths that do not
// exist, then markers, then the mount. The first reason found is returned.
std::optional<std::string> syncedLocationReason(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    for (const auto& part : absolute) {
        if (componentIsSyncClient(part.string())) return "sync client folder " + part.string();
    }

    // The nearest existing ancestor decides the file system and the Syncthing marker.
    std::filesystem::path existing = absolute;
    struct stat status {};
    // Climbs until a stat succeeds, leaving in `status` the facts of that folder, whose device is
    // looked up in the mount table at the end.
    while (::stat(existing.c_str(), &status) != 0) {
        if (!existing.has_parent_path() || existing.parent_path() == existing) return std::nullopt;
        existing = existing.parent_path();
    }
    // Goes up to and including the root, since a marker in a higher folder covers everything below
    // it.
    for (std::filesystem::path folder = existing;; folder = folder.parent_path()) {
        struct stat marker {};
        if (::lstat((folder / ".stfolder").c_str(), &marker) == 0) return "Syncthing folder " + folder.string();
        if (!folder.has_parent_path() || folder.parent_path() == folder) break;
    }
    const auto mount = mountFor(status.st_dev);
    if (mount && isNetworkOrFuse(mount->type)) return "network or FUSE mount " + mount->type;
    return std::nullopt;
}

}  // namespace selvarin::platform
