/*
 * Loads a whole record file into a string and treats a missing file as a normal result. One
 * descriptor serves the type check, the size check and the read, so all three concern the same
 * file even if the path is replaced meanwhile.
 */
#include "storage/RecordFileRead.h"

#include "platform/PosixError.h"
#include "storage/AccessFailure.h"
#include "storage/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace selvarin::RecordFileRead {

std::optional<std::string> readIfPresent(const std::filesystem::path& file, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe, which the
    // S_ISREG check then refuses.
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
    // The spare byte exposes a file that grew after fstat: with a limit of 10, filled reaching 11
    // is refused, while exactly 10 passes.
    bytes.resize(limit + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw platform::PosixError::fromErrno("read " + file.filename().string());
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > limit) throw AccessFailure::invalidPath();
    bytes.resize(filled);
    return bytes;
}

}  // namespace selvarin::RecordFileRead
