/*
 * Returns the content of one small file as a string. The path walk comes first and its errors are
 * translated; the descriptor is then checked for type and size, and the length is checked again
 * after the read.
 */
#include "storage/files/RecordFileRead.h"

#include "platform/DescriptorFiles.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin::RecordFileRead {

std::optional<std::string> readIfPresent(platform::FileSystem& files, const std::filesystem::path& file,
                                         std::size_t limit) {
    const std::string name = file.filename().string();
    UniqueFd fd;
    try {
        fd = pathwalk::openFile(files, file.string(), O_RDONLY | O_NONBLOCK);
    } catch (const platform::PosixError& error) {
        // A missing folder on the way gives ENOENT as well, so it also counts as no record.
        if (error.code() == ENOENT) return std::nullopt;
        // ELOOP: a link at the name; ENOTDIR: a link or a file where a folder belongs.
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw AccessFailure::invalidPath();
        // Keeps the code but names the record file, whichever step of the walk failed.
        throw platform::PosixError(error.code(), "open " + name);
    }
    struct stat status {};
    if (files.fstat(fd.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + name);
    if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > limit) throw AccessFailure::invalidPath();
    std::string bytes = platform::readBounded(files, fd.get(), limit, "read " + name);
    // Catches growth after the fstat: with a limit of 100, the read stops at 101 bytes and is
    // refused, so cut-off content is not returned as whole.
    if (bytes.size() > limit) throw AccessFailure::invalidPath();
    return bytes;
}

}  // namespace selvarin::RecordFileRead
