/*
 * Chooses the "project.json" path for a photo folder, trying the records folder derived from the
 * folder's name before scanning for others. The lookups go through one open descriptor of the
 * root, so they stay in the same directory even if its path is renamed meanwhile. Only a path is
 * returned; the descriptors are closed by then.
 */
#include "project/PortableRecordLocation.h"

#include "model/OLError.h"
#include "model/ProjectRecord.h"
#include "platform/UniqueFd.h"
#include "storage/files/PathText.h"
#include "storage/locations/ProjectPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace selvarin::PortableRecordLocation {
namespace {

// Asks only whether an entry of that name exists; a link counts as itself, whatever it points to.
bool holdsProjectFile(int folder) {
    struct stat status {};
    return ::fstatat(folder, kProjectFile, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The records folders directly under the open folder `root` that hold a
// "project.json", in byte order of their names.
std::vector<std::string> recordFoldersWithProject(int root) {
    std::vector<std::string> found;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate and `root` stays usable for openat.
    const int copy = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return found;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return found;
    }
    const std::string prefix = ProjectRecord::kRecordsPrefix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name(entry->d_name);
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // Plain files and links fail to open with these flags and so drop out as invalid.
        const UniqueFd child(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (child.valid() && holdsProjectFile(child.get())) found.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting lists the names in the conflict message the same way each
    // time.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::filesystem::path locate(const std::filesystem::path& root) {
    const std::filesystem::path rootPath(pathtext::standardized(root));
    const std::string records = ProjectPaths::names(rootPath.filename().string()).records;
    const std::filesystem::path derived = rootPath / records / kProjectFile;

    const UniqueFd rootFd(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!rootFd.valid()) return derived;
    {
        const UniqueFd own(::openat(rootFd.get(), records.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (own.valid() && holdsProjectFile(own.get())) return derived;
    }
    const std::vector<std::string> found = recordFoldersWithProject(rootFd.get());
    if (found.empty()) return derived;
    if (found.size() > 1) {
        std::string names;
        for (const auto& name : found) names += (names.empty() ? "" : "、") + name;
        throw OLError::conflict("案件フォルダに記録フォルダが複数あります（" + names +
                                "）。どの記録を使うか決められないため開きませんでした。記録は変更していません。");
    }
    return rootPath / found.front() / kProjectFile;
}

}  // namespace selvarin::PortableRecordLocation
