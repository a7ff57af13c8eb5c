/*
 * Reads a stored record under a fixed size limit and computes digests of bytes already in memory.
 * checkedRead tests the open descriptor's type and size, then leaves the reading to
 * pathwalk::readBounded.
 */
#include "storage/StateMigration.h"

#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "storage/AccessFailure.h"
#include "storage/PathText.h"
#include "storage/PathWalk.h"
#include "storage/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin::StateMigration {

std::string checkedRead(const std::filesystem::path& file) {
    const std::string path = pathtext::standardized(file);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        // A link in the last place becomes invalidPath; other open failures, a missing file among
        // them, keep their errno.
        if (errno == ELOOP) throw AccessFailure::invalidPath();
        throw platform::PosixError::fromErrno("open " + path);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + path);
    if (!S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > kMaxRecordBytes) {
        throw AccessFailure::invalidPath();
    }
    std::string bytes = pathwalk::readBounded(fd.get(), kMaxRecordBytes);
    // The file may have grown since fstat, in which case readBounded returns up to 134217729
    // bytes, one over the limit.
    if (bytes.size() > kMaxRecordBytes) throw AccessFailure::invalidPath();
    return bytes;
}

std::string hash(std::string_view bytes) { return platform::sha256Hex(bytes); }

}  // namespace selvarin::StateMigration
