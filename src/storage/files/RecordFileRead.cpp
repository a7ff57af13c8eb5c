#include "storage/files/RecordFileRead.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathWalk.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin::RecordFileRead {

std::optional<std::string> readIfPresent(const std::filesystem::path& file, std::size_t limit) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP) throw AccessFailure::invalidPath();
        throw platform::PosixError::fromErrno("open " + file.filename().string());
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + file.filename().string());
    if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > limit) throw AccessFailure::invalidPath();
    std::string bytes;
    try {
        bytes = pathwalk::readBounded(fd.get(), limit);
    } catch (const platform::PosixError& error) {
        throw platform::PosixError(error.code(), "read " + file.filename().string());
    }
    if (bytes.size() > limit) throw AccessFailure::invalidPath();
    return bytes;
}

}  // namespace selvarin::RecordFileRead
