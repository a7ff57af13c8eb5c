#include "lightroom/LightroomPublisherLease.h"

#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomMailboxText.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace selvarin::lightroom {

std::string LightroomPublisherLease::identityPath(const std::filesystem::path& path) {
    return pathtext::resolvingSymlinks(pathtext::standardized(path));
}

LightroomPublisherLease::LightroomPublisherLease(platform::FileSystem& files, const std::filesystem::path& root) {
    selvarin::LightroomAutoMailbox::validateSharedFolder(root);
    root_ = identityPath(root);

    UniqueFd folder;
    try {
        folder = pathwalk::openDirectory(files, root_, false);
    } catch (const platform::PosixError& error) {
        // A link swapped in on the way since the links were resolved.
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw AccessFailure::invalidPath();
        throw;
    }
    UniqueFd lock(files.openat(folder.get(), MailboxText::kPublisherLockFile,
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!lock.valid()) {
        const int code = errno;
        if (code == ELOOP) throw AccessFailure::invalidPath();  // a link at the lock file's name
        throw platform::PosixError(code, std::string("open ") + MailboxText::kPublisherLockFile);
    }
    struct stat status {};
    if (files.fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        throw AccessFailure::invalidPath();
    }
    if (files.flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK || code == EAGAIN) throw LightroomAutoFailure::publisherBusy();
        throw platform::PosixError(code, std::string("flock ") + MailboxText::kPublisherLockFile);
    }
    descriptor_ = std::move(lock);
}

}  // namespace selvarin::lightroom
