// Where this computer keeps each project's face and eye report, and how it is
// read and written: one file per project, named by the project's upper-case
// id and ".json", in "Selvarin/FaceReview/v1" of the internal support folder
// (never in the photo folder), the folder private to the user (0700) and the
// file too (0600). The content is the report's JSON with sorted keys,
// compact, slashes escaped and `createdAt` a number of seconds since
// 2001-01-01 UTC, at most 64 MiB. Every read and every write passes the
// report through FaceReviewReport::validated: a refused report is neither
// returned nor written. A stored report that would no longer be returned is
// kept beside as "<id>.previous.json" before a save replaces it. Files are
// read and walked without following a link. One thread at a time (the face
// review's worker, so that no read or write waits on the main thread);
// remembers the files it wrote.
#pragma once

#include "faces/FaceReviewReport.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>

namespace selvarin {

class FaceReviewStorage {
public:
    static constexpr const char* kFolder = "Selvarin/FaceReview/v1";
    static constexpr std::size_t kMaximumBytes = 67'108'864;  // 64 MiB, that size itself allowed

    struct Services {
        platform::Folders folders;                // the internal support folder is its data folder
        platform::FileSystem* files = nullptr;    // required; must outlive the storage
    };

    // Throws std::invalid_argument without a file system.
    explicit FaceReviewStorage(Services services);

    // The report file of `projectID`; its folder is created (mode 0700, a
    // folder already there is made 0700) when missing. Throws
    // platform::FolderError, LightroomLinkFailure for a synced place and
    // PosixError. Touches the disk.
    std::filesystem::path url(const platform::Uuid& projectID) const;

    // The validated report of `project`, or none when it has no file. Throws
    // FaceReviewFailure::oversized for a file over 64 MiB (not read),
    // AccessFailure::invalidPath for a link or anything but a regular file in
    // its place, PosixError, platform::JsonDecodeError, and invalidReport for
    // a report of another project, folder or method or out of its limits.
    // Touches the disk.
    std::optional<FaceReviewReport> load(const ProjectRecord& project);

    // The report in `projectID`'s file as it decodes, not validated, for a
    // caller that keeps what is still true of it; none when there is no
    // file. Throws as load does, but for the validation. Touches the disk.
    std::optional<FaceReviewReport> loadUnvalidated(const platform::Uuid& projectID);

    // Writes `report` (as given, once it validates for `project`) atomically:
    // the previous file stays whole when the write fails. Throws the
    // refusal of validated (nothing written), JsonEncodingError, oversized for
    // an encoding over 64 MiB (nothing written), AccessFailure::invalidPath
    // when a link stands at the file's place (the link and its target are
    // left as they are), and the writer's errors. Touches the disk.
    void save(const FaceReviewReport& report, const ProjectRecord& project);

    // The name of the kept copy of a report that no longer validated.
    static std::string previousCopyName(const platform::Uuid& projectID);

private:
    struct Written {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
    };
    // Whether the file at `file` is a report `project` may use.
    bool holdsUsableReport(const std::filesystem::path& file, const struct stat& status, const ProjectRecord& project);

    Services services_;
    std::map<platform::Uuid, Written> written_;  // the last file saved for each project
};

}  // namespace selvarin
