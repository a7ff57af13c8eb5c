/*
 * Lays out the shared folder and guards it with a lock file. prepare has to run before lock, which
 * opens the root but does not create it.
 */
#include "agent/AgentLinkFolder.h"

#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace selvarin::AgentLinkFolder {

std::filesystem::path root(const std::filesystem::path& chosen) { return chosen / kRootName; }

void prepare(platform::FileSystem& files, const std::filesystem::path& chosen,
             const std::optional<std::filesystem::path>& photoFolder) {
    SelvarinAgentFiles::validate(chosen, false);
    const std::filesystem::path linkRoot = root(chosen);
    if (photoFolder) {
        const std::string resolved = pathtext::resolvingSymlinks(*photoFolder);
        // For a photo folder /a/b, choosing /a/b or /a/b/c is refused, as the link root would lie
        // inside it, while /a is accepted.
        if (pathtext::strictlyBelow(resolved, linkRoot.string())) throw SelvarinAgentFailure::invalid();
    }
    SelvarinAgentFiles::directory(files, linkRoot);
    for (const char* name : {"requests", "responses", "jobs"}) SelvarinAgentFiles::directory(files, linkRoot / name);
}

UniqueFd lock(platform::FileSystem& files, const std::filesystem::path& root) {
    SelvarinAgentFiles::validate(root / "receiver.lock", false);
    UniqueFd folder;
    try {
        folder = pathwalk::openDirectory(files, root.string(), false);
    } catch (const std::exception&) {
        // The folder was made a moment ago; whatever stands there now cannot be locked.
        throw SelvarinAgentFailure::locked();
    }
    // Non-blocking, so that a FIFO planted under the name cannot hold the open.
    UniqueFd fd(files.openat(folder.get(), "receiver.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                             0600));
    if (!fd.valid()) throw SelvarinAgentFailure::locked();
    struct stat status {};
    // The open flags do not rule out a FIFO or device, so the type is checked on the descriptor
    // itself, which cannot be swapped as a path could.
    if (files.fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) throw SelvarinAgentFailure::locked();
    // Fails at once instead of waiting for the other holder. The lock lives with the descriptor,
    // so the caller must keep the returned value; dropping it unlocks.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw SelvarinAgentFailure::locked();
    return fd;
}

}  // namespace selvarin::AgentLinkFolder
