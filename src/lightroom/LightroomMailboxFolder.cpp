/*
 * Opens the mailbox folder without following links and tests whether a name can stand for a file
 * directly inside it.
 */
#include "lightroom/LightroomMailboxFolder.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathWalk.h"

#include <cerrno>

namespace selvarin::lightroom {

UniqueFd openMailboxFolder(platform::FileSystem& files, const std::filesystem::path& root) {
    if (!root.is_absolute()) throw AccessFailure::invalidPath();
    try {
        return pathwalk::openDirectory(files, root.string(), false);
    } catch (const platform::PosixError& error) {
        // These codes mean a link or a non-folder on the way; others, such as ENOENT, reach the
        // caller unchanged.
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw AccessFailure::invalidPath();
        throw;
    }
}

bool isPlainFileName(std::string_view name) noexcept {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace selvarin::lightroom
