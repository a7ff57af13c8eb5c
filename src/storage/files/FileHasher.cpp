/*
 * Hashes one file through a single descriptor, so the type check and the reads concern the same
 * open file. The access object supplies the root, the path is cut down to its part below that
 * root, and SecureProjectFiles opens the parent folder. The name is then opened in that folder,
 * checked and fed to the digest chunk by chunk.
 */
#include "storage/files/FileHasher.h"

#include "platform/DescriptorFiles.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SecureProjectFiles.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace selvarin::FileHasher {

std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& root) {
    const std::string filePath = pathtext::standardized(file);
    const std::string rootPath = pathtext::standardized(root);
    // A path no longer than the root leaves nothing. For root /a/b and file /a/b/c/d.txt the cut
    // gives /c/d.txt and the trim below c/d.txt.
    std::string rest = filePath.size() > rootPath.size() ? filePath.substr(rootPath.size()) : std::string();
    const std::size_t begin = rest.find_first_not_of('/');
    if (begin == std::string::npos) return {};
    const std::size_t end = rest.find_last_not_of('/');
    return rest.substr(begin, end - begin + 1);
}

std::string sha256(platform::FileSystem& files, const std::filesystem::path& file, ResourceAccess& access) {
    // The shared pointer is held until the function returns, so the context stays alive while the
    // file is read.
    const std::shared_ptr<const ResourceContext> context = access.context(file, false);
    const std::filesystem::path root = context->root();
    const SecureProjectFiles::Parent folder = SecureProjectFiles::parent(files, relativePath(file, root), root);
    UniqueFd input;
    {
        // Takes over the raw descriptor and closes it at the end of this block, whether or not the
        // open succeeds; the open file does not need its folder any more.
        UniqueFd directory(folder.descriptor);
        // Non-blocking, so that a pipe at the name is refused below instead of waiting for a writer.
        input.reset(files.openat(directory.get(), folder.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    }
    if (!input.valid()) throw AccessFailure::authorization();
    struct stat status {};
    if (files.fstat(input.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + folder.name);
    if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    platform::Sha256 hash;
    std::unique_ptr<char[]> chunk(new char[kReadChunk]);
    const std::string what = "read " + folder.name;
    for (;;) {
        const std::size_t got = platform::readSome(files, input.get(), chunk.get(), kReadChunk, what);
        // An empty file ends here on the first pass and gives the digest of no input.
        if (got == 0) break;
        hash.update(chunk.get(), got);
    }
    return hash.finishHex();
}

}  // namespace selvarin::FileHasher
