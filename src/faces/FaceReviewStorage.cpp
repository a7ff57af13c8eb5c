#include "faces/FaceReviewStorage.h"

#include "faces/FaceReviewFailure.h"
#include "model/ProjectRecord.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/locations/AppStorageLocations.h"

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>

namespace selvarin {
namespace {

std::string fileName(const platform::Uuid& projectID) { return projectID.text() + ".json"; }

// The status of what stands at `file`, not following a link; none when nothing does.
std::optional<struct stat> statusOf(platform::FileSystem& files, const std::filesystem::path& file) {
    struct stat status {};
    if (files.fstatat(AT_FDCWD, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return status;
    if (errno == ENOENT) return std::nullopt;
    throw platform::PosixError::fromErrno("fstatat " + file.filename().string());
}

std::string readReportBytes(platform::FileSystem& files, const std::filesystem::path& file) {
    const UniqueFd fd = pathwalk::openFile(files, pathtext::standardized(file), O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (files.fstat(fd.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + file.filename().string());
    if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();
    if (static_cast<std::uint64_t>(status.st_size) > FaceReviewStorage::kMaximumBytes) throw FaceReviewFailure::oversized();
    std::string bytes = pathwalk::readBounded(files, fd.get(), FaceReviewStorage::kMaximumBytes,
                                              static_cast<std::size_t>(status.st_size));
    if (bytes.size() > FaceReviewStorage::kMaximumBytes) throw FaceReviewFailure::oversized();  // grew while read
    return bytes;
}

FaceReviewReport decodeReport(const std::string& bytes) {
    return decodeRecord<FaceReviewReport>(bytes, platform::JsonCoding::platformDefault());
}

}  // namespace

FaceReviewStorage::FaceReviewStorage(Services services) : services_(std::move(services)) {
    if (!services_.files) throw std::invalid_argument("FaceReviewStorage needs a file system");
}

std::string FaceReviewStorage::previousCopyName(const platform::Uuid& projectID) {
    return AtomicRecordWriter::previousCopyName(fileName(projectID));
}

std::filesystem::path FaceReviewStorage::url(const platform::Uuid& projectID) const {
    const std::filesystem::path folder = AppStorageLocations::internalSupport(services_.folders) / kFolder;
    LightroomLinkExport::validateLocalDestination(folder);
    const UniqueFd opened = pathwalk::openDirectory(*services_.files, pathtext::standardized(folder), true);
    // Reports say which photos a user kept: the folder is the user's alone,
    // whatever made it.
    if (services_.files->fchmod(opened.get(), 0700) != 0) throw platform::PosixError::fromErrno("fchmod " + folder.string());
    return folder / fileName(projectID);
}

std::optional<FaceReviewReport> FaceReviewStorage::loadUnvalidated(const platform::Uuid& projectID) {
    const std::filesystem::path file = url(projectID);
    const auto status = statusOf(*services_.files, file);
    if (!status) return std::nullopt;
    LightroomLinkExport::validateLocalDestination(file);
    if (S_ISLNK(status->st_mode)) throw AccessFailure::invalidPath();
    if (static_cast<std::uint64_t>(status->st_size) > kMaximumBytes) throw FaceReviewFailure::oversized();
    return decodeReport(readReportBytes(*services_.files, file));
}

std::optional<FaceReviewReport> FaceReviewStorage::load(const ProjectRecord& project) {
    std::optional<FaceReviewReport> report = loadUnvalidated(project.projectID);
    if (report) report->validated(project);
    return report;
}

bool FaceReviewStorage::holdsUsableReport(const std::filesystem::path& file, const struct stat& status,
                                          const ProjectRecord& project) {
    if (const auto mine = written_.find(project.projectID); mine != written_.end()) {
        const Written& w = mine->second;
        if (w.device == status.st_dev && w.inode == status.st_ino && w.size == status.st_size &&
            w.modified.tv_sec == status.st_mtim.tv_sec && w.modified.tv_nsec == status.st_mtim.tv_nsec)
            return true;  // the file this storage wrote last, untouched since
    }
    try {
        if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > kMaximumBytes) return false;
        decodeReport(readReportBytes(*services_.files, file)).validated(project);
        return true;
    } catch (const std::exception&) {
        return false;  // unreadable, damaged, foreign or of another method: kept beside before it is replaced
    }
}

void FaceReviewStorage::save(const FaceReviewReport& report, const ProjectRecord& project) {
    report.validated(project);
    const std::string bytes =
        encodeRecord(report, platform::JsonWriteOptions::platformDefault(), platform::JsonCoding::platformDefault());
    if (bytes.size() > kMaximumBytes) throw FaceReviewFailure::oversized();
    const std::filesystem::path file = url(project.projectID);
    LightroomLinkExport::validateLocalDestination(file);
    const auto status = statusOf(*services_.files, file);
    if (status && S_ISLNK(status->st_mode)) throw AccessFailure::invalidPath();
    const bool keepPrevious = status && !holdsUsableReport(file, *status, project);
    AtomicRecordWriter::write(*services_.files, bytes, file, file.parent_path(), keepPrevious);
    if (const auto now = statusOf(*services_.files, file))
        written_[project.projectID] = {now->st_dev, now->st_ino, now->st_size, now->st_mtim};
}

}  // namespace selvarin
