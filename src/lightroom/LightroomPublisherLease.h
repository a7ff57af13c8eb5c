// The publisher lock of one mailbox: an exclusive advisory lock on its file
// "publisher.lock", which only one running instance of the application holds,
// so that two instances never overwrite each other's hand-overs and control
// lines. The lock lives exactly as long as the lease (its descriptor stays
// open); the system lets it go when the process ends, crash included, so a
// left-over "publisher.lock" never blocks anyone. Immutable once made; safe
// to share between threads.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <filesystem>
#include <string>

namespace selvarin::lightroom {

class LightroomPublisherLease {
public:
    // Takes the lock of the mailbox `root` or fails; no failure leaves a
    // descriptor open. "publisher.lock" is opened in the mailbox's own folder
    // descriptor (reached without following a link) without following a link,
    // created empty with mode 0600 when missing, and must be a regular file
    // owned by this process's user. Touches the disk.
    // Throws LightroomLinkFailure::unsafeDestination (a refused place),
    // AccessFailure::invalidPath (a link at the lock file or on the way to
    // the mailbox, not a regular file, another user's file),
    // LightroomAutoFailure::publisherBusy (another instance holds the lock)
    // and PosixError (the lock file cannot be opened or made, the lock fails).
    LightroomPublisherLease(platform::FileSystem& files, const std::filesystem::path& root);
    LightroomPublisherLease(const LightroomPublisherLease&) = delete;
    LightroomPublisherLease& operator=(const LightroomPublisherLease&) = delete;

    // The mailbox, standardized and with its links resolved.
    const std::string& root() const noexcept { return root_; }
    int descriptor() const noexcept { return descriptor_.get(); }

    // `path` standardized with its links resolved: the form two mailbox
    // paths are compared in. Reads links on the disk.
    static std::string identityPath(const std::filesystem::path& path);

private:
    std::string root_;
    UniqueFd descriptor_;
};

}  // namespace selvarin::lightroom
