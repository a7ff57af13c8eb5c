// Bookmarks of folders the user chose: a small blob (JSON of the path, the
// volume UUID, the path below the mount point and the folder's access identity)
// that finds the folder again, also when its drive is mounted elsewhere.
// Starting access needs no system call on this platform: it succeeds when the
// folder is reachable. Stateless apart from the injected mount table: any thread.
#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace selvarin::platform {

// A bookmark that cannot be made or resolved; the message says why.
class BookmarkError : public Error {
public:
    using Error::Error;
};

struct BookmarkContent {
    std::string path;            // absolute, standardized
    std::string volumeUuid;
    std::string pathBelowMount;  // from the file system's own root, "/"-separated, starting with "/"
    std::string identity;        // accessIdentity of the folder when it was made

    std::vector<std::uint8_t> encoded() const;
    // Throws BookmarkError for bytes that are not a bookmark of this form.
    static BookmarkContent decode(const std::vector<std::uint8_t>& bytes);
};

struct ResolvedBookmark {
    std::filesystem::path path;
    bool stale = false;  // found somewhere else than where it was made
};

// What the access code needs of bookmarks; tests substitute their own.
class BookmarkService {
public:
    virtual ~BookmarkService() = default;
    // A bookmark of the folder at `folder`. Reads the disk; throws BookmarkError.
    virtual std::vector<std::uint8_t> create(const std::filesystem::path& folder) const = 0;
    // The folder a bookmark names now. Throws BookmarkError.
    virtual ResolvedBookmark resolve(const std::vector<std::uint8_t>& bookmark) const = 0;
    // Starts access to a resolved folder: true when it is reachable.
    virtual bool startAccess(const std::filesystem::path& folder) const = 0;
};

class SystemBookmarks final : public BookmarkService {
public:
    using MountTable = std::function<std::vector<MountEntry>()>;

    // `mounts` lists the mounted file systems; by default /proc/self/mountinfo.
    explicit SystemBookmarks(MountTable mounts = {});

    std::vector<std::uint8_t> create(const std::filesystem::path& folder) const override;
    // At its path with the same identity: not stale. Otherwise the same path
    // below another mount of the same volume, with the same identity: that
    // place, stale. Otherwise BookmarkError.
    ResolvedBookmark resolve(const std::vector<std::uint8_t>& bookmark) const override;
    bool startAccess(const std::filesystem::path& folder) const override;

private:
    MountTable mounts_;
};

}  // namespace selvarin::platform
