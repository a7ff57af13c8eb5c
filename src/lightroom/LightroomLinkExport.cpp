#include "lightroom/LightroomLinkExport.h"

#include "lightroom/LightroomMailboxText.h"
#include "platform/CancellationError.h"
#include "platform/PosixError.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/files/SafeProjectPath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_set>

namespace selvarin::lightroom::LightroomLinkExport {
namespace {

bool keptAsIs(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Seconds since the reference date of a file's content modification time.
double modificationSeconds(const struct stat& status) {
    const auto seconds =
        static_cast<double>(status.st_mtim.tv_sec - static_cast<time_t>(platform::Date::kReferenceSince1970));
    return seconds + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

void appendLine(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const auto field : fields) {
        if (!first) out += '\t';
        out += field;
        first = false;
    }
    out += '\n';
}

}  // namespace

std::string field(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string document(platform::FileSystem& files, const ProjectRecord& project, const LightroomLinkSettings& settings,
                     const std::function<bool()>& cancelled) {
    settings.validated();
    const std::filesystem::path root(project.projectRootPath);
    const std::string count = std::to_string(project.assets.size());

    std::string out;
    out.reserve(160 + project.assets.size() * 160);
    appendLine(out, {kDocumentTag, kDocumentVersion});
    // Beside the project, its folder: the plug-in on another computer finds
    // each photo below its own view of that folder by the photo's path relative to it.
    appendLine(out, {"PROJECT", project.projectID.text(), std::to_string(project.revision),
                     field(project.projectRootPath)});
    appendLine(out, {"OPTIONS", rawValue(settings.mode), settings.preserveExisting ? "preserve" : "overwrite",
                     settings.addMissingPhotos ? "add" : "existing"});
    appendLine(out, {"COUNT", count});

    std::unordered_set<std::string> listed;
    listed.reserve(project.assets.size());
    // The place check reads the mount table: it runs on the first photo of
    // each folder, whose verdict is its folder's (a photo lies on its folder's
    // mount), so a shoot of one folder reads the table once, not per photo.
    std::unordered_set<std::string> checkedFolders;
    for (const AssetRecord& asset : project.assets) {
        if (cancelled && cancelled()) throw platform::CancellationError();
        const std::string path = SafeProjectPath::resolve(asset.currentRelativePath, root).string();
        const std::string folder = path.substr(0, path.rfind('/'));
        if (!checkedFolders.contains(folder)) {
            validateLocalDestination(path);
            checkedFolders.insert(folder);
        }
        struct stat status {};
        if (files.fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw platform::PosixError::fromErrno("lstat " + path);
        }
        if (!S_ISREG(status.st_mode) || status.st_size < 0)
            throw LightroomLinkFailure::invalidPhoto(asset.originalName);
        if (!listed.insert(path).second) throw LightroomLinkFailure::invalidPhoto(asset.originalName);
        appendLine(
            out, {"PHOTO", field(path), std::to_string(status.st_size),
                  MailboxText::formatSeconds(modificationSeconds(status)), DecisionMapping::decisionWord(asset.review),
                  DecisionMapping::flagField(asset.review, settings.mode),
                  DecisionMapping::ratingField(asset.review, settings), field(asset.currentRelativePath)});
    }
    appendLine(out, {"END", count});
    return out;
}

}  // namespace selvarin::lightroom::LightroomLinkExport
