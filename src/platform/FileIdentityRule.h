// The rule by which a recorded folder identity still names its folder when
// the volume is named another way than when the identity was written: a
// machine without /dev/disk/by-uuid records "fsid-…" volume texts, which
// must still match once the disk shows its UUID, and the reverse. The
// functions read the disk afresh on every call (sameIdentity, volumeNames)
// or are pure; no state, any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::platform {

// The names a mounted volume answers to now: its file system UUID where one
// can be read (/dev/disk/by-uuid or libblkid), and always the "fsid-…" (or
// "dev-…") text that a machine without those records in its place.
struct VolumeNames {
    std::optional<std::string> uuid;
    std::string fsid;
    std::int64_t fileSystemType = 0;  // statfs.f_type

    friend bool operator==(const VolumeNames&, const VolumeNames&) = default;
};

// The names of the volume holding `path` (a final link is not followed).
// Throws PosixError.
VolumeNames volumeNames(const std::filesystem::path& path);

// The "fsid-…" text the kernel reports for a file system of `fileSystemType`
// whose UUID is `uuid`, where it derives the one from the other (ext2, ext3,
// ext4); none for other file systems or a text that is not a UUID. Pure.
std::optional<std::string> fsidOfUuid(std::int64_t fileSystemType, std::string_view uuid);

// Whether the volume text `recorded` (a UUID, "fsid-…" or "dev-…") names the
// volume `names`: it is one of its names, or the fsid of its UUID, or a UUID
// whose fsid it shows. Pure.
bool volumeNamed(std::string_view recorded, const VolumeNames& names);

// Whether the identity `recorded` (volume text ":" file part) names an item
// whose file part is `filePart` on the volume `names`. The file parts must be
// equal; the volume matches when the recorded text is one of the volume's
// names, or is its UUID's fsid (recorded before the UUID could be read), or
// is a UUID whose fsid the volume shows now (recorded while it could, read
// where it cannot). So an identity written on a machine without
// /dev/disk/by-uuid still names its folder once the disk shows its UUID, and
// the reverse. Pure.
bool identityMatches(std::string_view recorded, const VolumeNames& names, std::string_view filePart);

// The same for the item at `path` as it is now (a final link is not
// followed). Reads the disk; false when the item cannot be examined.
bool sameIdentity(std::string_view recorded, const std::filesystem::path& path);

}  // namespace selvarin::platform
