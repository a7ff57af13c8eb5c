#include "storage/files/FileHasher.h"

#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SecureProjectFiles.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace selvarin::FileHasher {

std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& root) {
    const std::string filePath = pathtext::standardized(file);
    const std::string rootPath = pathtext::standardized(root);
    std::string rest = filePath.size() > rootPath.size() ? filePath.substr(rootPath.size()) : std::string();
    const std::size_t begin = rest.find_first_not_of('/');
    if (begin == std::string::npos) return {};
    const std::size_t end = rest.find_last_not_of('/');
    return rest.substr(begin, end - begin + 1);
}

std::string sha256(const std::filesystem::path& file, ResourceAccess& access) {
    const std::shared_ptr<const ResourceContext> context = access.context(file, false);
    const std::filesystem::path root = context->root();
    const SecureProjectFiles::Parent folder = SecureProjectFiles::parent(relativePath(file, root), root);
    UniqueFd input;
    {
        UniqueFd directory(folder.descriptor);
        input.reset(::openat(directory.get(), folder.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!input.valid()) throw AccessFailure::authorization();
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    platform::Sha256 hash;
    std::unique_ptr<char[]> chunk(new char[kReadChunk]);
    for (;;) {
        const ssize_t got = ::read(input.get(), chunk.get(), kReadChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw platform::PosixError::fromErrno("read " + folder.name);
        }
        if (got == 0) break;
        hash.update(chunk.get(), static_cast<std::size_t>(got));
    }
    return hash.finishHex();
}

}  // namespace selvarin::FileHasher
