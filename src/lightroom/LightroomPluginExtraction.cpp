#include "lightroom/LightroomPluginExtraction.h"

#include "platform/PosixError.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SecureProjectFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace selvarin::lightroom::LightroomPluginExtraction {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string relative;  // "/"-separated below the plug-in folder
    bool folder = false;
};

// Lists the plug-in below the open folder `folder` (`relative` is its own
// path there), folders before what they hold. Only plain files and folders
// belong to it.
void listPlugin(platform::FileSystem& files, int folder, const std::string& relative, std::vector<Entry>& out) {
    std::vector<std::string> names;
    if (files.listDirectory(folder, names) != 0) throw platform::PosixError::fromErrno("list " + relative);
    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat status {};
        if (files.fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw platform::PosixError::fromErrno("lstat " + path);
        }
        if (out.size() >= kEntryLimit) throw LightroomLinkFailure::missingPlugin();
        if (S_ISDIR(status.st_mode)) {
            out.push_back({path, true});
            const UniqueFd child = pathwalk::openChildDirectory(files, folder, name, false);
            listPlugin(files, child.get(), path, out);
        } else if (S_ISREG(status.st_mode)) {
            out.push_back({path, false});
        } else {
            throw LightroomLinkFailure::missingPlugin();
        }
    }
}

bool exists(platform::FileSystem& files, int folder, const char* name) {
    struct stat status {};
    if (files.fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    throw platform::PosixError::fromErrno(std::string("lstat ") + name);
}

UniqueFd openFolder(platform::FileSystem& files, const std::string& path) {
    try {
        return pathwalk::openDirectory(files, path, false);
    } catch (const platform::PosixError& error) {
        if (error.code() == ELOOP) throw AccessFailure::invalidPath();
        throw;
    }
}

}  // namespace

fs::path bundledPlugin(const std::optional<fs::path>& resources) {
    if (!resources) throw LightroomLinkFailure::missingPlugin();
    const fs::path plugin = *resources / kFolderName;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(plugin, error))) throw LightroomLinkFailure::missingPlugin();
    return plugin;
}

fs::path save(platform::FileSystem& files, const fs::path& plugin, const fs::path& chosen) {
    selvarin::LightroomLinkExport::validateLocalDestination(chosen);
    const std::string folderPath = pathtext::resolvingSymlinks(chosen);
    const fs::path destination = fs::path(folderPath) / kFolderName;

    const UniqueFd folder = openFolder(files, folderPath);
    if (exists(files, folder.get(), kFolderName)) throw LightroomPluginExists();

    const std::string sourceRoot = pathtext::resolvingSymlinks(plugin);
    std::vector<Entry> entries;
    listPlugin(files, openFolder(files, sourceRoot).get(), "", entries);

    const std::string staging = ".selvarin-plugin-" + platform::Uuid::random().text();
    if (files.mkdirat(folder.get(), staging.c_str(), 0700) != 0) {
        throw platform::PosixError::fromErrno("mkdir " + staging);
    }
    const fs::path stagingRoot = fs::path(folderPath) / staging;
    try {
        for (const Entry& entry : entries) {
            if (entry.folder) {
                SecureProjectFiles::createDirectory(files, entry.relative, stagingRoot);
            } else {
                SecureProjectFiles::copyExclusive(files, entry.relative, entry.relative, sourceRoot, stagingRoot);
            }
        }
        SecureProjectFiles::renameNoReplace(files, folder.get(), staging, folder.get(), kFolderName);
    } catch (const platform::PosixError& error) {
        pathwalk::removeTree(files, folder.get(), staging);
        if (error.code() == EEXIST || error.code() == ENOTEMPTY) throw LightroomPluginExists();
        throw;
    } catch (...) {
        pathwalk::removeTree(files, folder.get(), staging);
        throw;
    }
    // The copy is in place under its name; a folder sync that fails only
    // leaves its durability to the system's own writing back.
    (void)files.fsync(folder.get());
    return destination;
}

}  // namespace selvarin::lightroom::LightroomPluginExtraction
