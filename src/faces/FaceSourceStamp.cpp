#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewRecords.h"
#include "model/AssetRecord.h"
#include "platform/PosixError.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"

#include <sys/stat.h>

#include <bit>

namespace selvarin {

std::string FaceSourceStamp::keyText(const std::string& standardizedPath, const std::optional<std::uint64_t>& fileNumber,
                                     std::int64_t byteSize, double modified) {
    return standardizedPath + "|" + (fileNumber ? std::to_string(*fileNumber) : std::string()) + "|" +
           std::to_string(byteSize) + "|" + std::to_string(std::bit_cast<std::uint64_t>(modified));
}

FaceSourceStamp FaceSourceStamp::read(const AssetRecord& asset, const std::filesystem::path& root) {
    const std::filesystem::path file = SafeProjectPath::resolve(asset.currentRelativePath, root);
    LightroomLinkExport::validateLocalDestination(file);
    const std::string path = pathtext::standardized(file);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw platform::PosixError::fromErrno("lstat " + path);
    if (!S_ISREG(status.st_mode)) throw FaceReviewFailure::sourceChanged();
    FaceSourceStamp stamp;
    stamp.byteSize = static_cast<std::int64_t>(status.st_size);
    stamp.modified =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    stamp.key = digest(keyText(path, static_cast<std::uint64_t>(status.st_ino), stamp.byteSize, stamp.modified));
    return stamp;
}

}  // namespace selvarin
