// The folder walk, one asset per photo, and the assembly of a new project.
#include "project/ProjectScanner.h"

#include "model/MetadataReader.h"
#include "platform/CancellationError.h"
#include "platform/MainThread.h"
#include "platform/UnicodeText.h"
#include "platform/UniqueFd.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/locations/ProjectPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

// Changes only the bytes A to Z, so the result does not depend on the locale and other UTF-8 bytes
// stay as they are.
std::string lowercasedAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The extension of a file name without the dot, as written; empty for none.
std::string extensionOf(std::string_view name) {
    // Only the last dot counts: "a.b.JPG" gives "JPG". A name whose only dot comes first, such as
    // ".jpg", has no extension, and "photo." gives an empty one too.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

// The names in the open folder `fd`, hidden ones left out, in byte order.
// False when the folder cannot be read to its end.
bool listNames(int fd, std::vector<std::string>& names) {
    // fdopendir takes over the descriptor it gets and closedir closes it. Listing through a
    // duplicate keeps `fd` open for the walk, which still looks up and opens items relative to it.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return false;
    }
    bool complete = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') continue;  // hidden, and "." and ".."
        names.emplace_back(name);
    }
    ::closedir(dir);
    // Directory order is arbitrary; sorting makes the walk repeatable, also for a listing that
    // broke off early.
    std::sort(names.begin(), names.end());
    return complete;
}

// The item was a folder when the walk looked it up, but may have been replaced since. O_NOFOLLOW
// and O_DIRECTORY make the open fail for a link or a file instead of leaving the tree. A call
// interrupted by a signal is repeated.
int openFolderBelow(int parent, const char* name) {
    int fd;
    do {
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// One level of the walk. It stays on the stack with its descriptor open while its subfolders are
// walked, so the number of open descriptors grows with the folder depth. `next` is the index of
// the first name not yet visited.
struct Folder {
    UniqueFd fd;
    std::string prefix;  // relative path of the folder with a trailing "/", empty for the root
    std::vector<std::string> names;
    std::size_t next = 0;
};

}  // namespace

bool ProjectScanner::isSupportedExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 6> kSupported = {"arw", "jpg", "jpeg", "png", "tif", "tiff"};
    const std::string lower = lowercasedAscii(extension);
    return std::find(kSupported.begin(), kSupported.end(), lower) != kSupported.end();
}

// Walks depth first with an explicit stack instead of recursion. Items are looked up by name
// relative to the open descriptor of their parent, so renaming a folder higher up does not divert
// the walk. With a folder "a" holding "x.jpg" and a file "b.jpg" in the root, the files come out
// as a/x.jpg, b.jpg.
ScanSummary ProjectScanner::summary(const fs::path& root, const ScanServices& services,
                                    const ProjectScanCancellation* cancellation) {
    platform::assertNotMainThread("ProjectScanner::summary");
    ProjectScanCancellation::throwIfCancelled(cancellation);
    // Not used again, but held until the function returns so that the access lasts for the whole
    // walk.
    const auto context = services.access->context(root, false);

    const std::string rootText = pathtext::standardized(root);
    const ProjectFolderNames own = ProjectPaths::names(fs::path(rootText).filename().string());
    const std::array<std::string_view, 3> ownFolders = {own.all, own.selected, own.records};
    const auto pathOf = [&](const std::string& relativePath) {
        // A root of "/" already ends in the separator; joining it like the others would give
        // "//name".
        return fs::path(rootText == "/" ? "/" + relativePath : rootText + "/" + relativePath);
    };

    ScanSummary out;
    std::vector<Folder> stack;
    {
        // The chosen folder itself must not be a link; the folders above it are the user's choice.
        int fd;
        do {
            fd = ::open(rootText.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        } while (fd < 0 && errno == EINTR);
        Folder top;
        top.fd.reset(fd);
        if (!top.fd.valid() || !listNames(top.fd.get(), top.names)) {
            // A cancellation that arrived in the meantime wins over reporting the root as
            // unreadable.
            ProjectScanCancellation::throwIfCancelled(cancellation);
            ScanSummary failed;
            failed.unreadable.push_back(root);
            return failed;
        }
        stack.push_back(std::move(top));
    }

    while (!stack.empty()) {
        // `folder` and `name` refer into the stack. Pushing a child can move its elements, so
        // neither may be used after the push below, and the loop continues at once.
        Folder& folder = stack.back();
        if (folder.next == folder.names.size()) {
            stack.pop_back();
            continue;
        }
        ProjectScanCancellation::throwIfCancelled(cancellation);
        // The index advances before any of the skips below, so a skipped item is not visited
        // again.
        const std::string& name = folder.names[folder.next++];
        const std::string rel = folder.prefix + name;
        // Skipped only directly under the root, where the prefix is empty; a folder of the same
        // name deeper down is walked like any other.
        if (folder.prefix.empty() && std::find(ownFolders.begin(), ownFolders.end(), name) != ownFolders.end())
            continue;
        // A name in another encoding (an old card's, another system's) cannot be
        // written into the records, which hold UTF-8 text: the item is listed as
        // unreadable, left where it is, and a folder of that name is not entered.
        if (!platform::isValidUtf8(name)) {
            out.unreadable.push_back(pathOf(rel));
            continue;
        }

        struct stat status {};
        // Describes a link itself rather than its target, which the link test below relies on. An
        // item that cannot be queried, for example because it was deleted after the listing, is
        // left out without an entry.
        if (::fstatat(folder.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            out.symlinks.push_back(pathOf(rel));
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            Folder child;
            child.fd.reset(openFolderBelow(folder.fd.get(), name.c_str()));
            child.prefix = rel + "/";
            // A folder that does not open is only listed as unreadable. One whose listing breaks
            // off is listed as unreadable too, yet the names read so far are pushed and walked.
            if (!child.fd.valid() || !listNames(child.fd.get(), child.names)) {
                ProjectScanCancellation::throwIfCancelled(cancellation);
                out.unreadable.push_back(pathOf(rel));
                // What could be listed before the failure is still walked.
                if (!child.fd.valid()) continue;
            }
            stack.push_back(std::move(child));
            continue;
        }
        if (!S_ISREG(status.st_mode)) continue;  // FIFOs, devices and sockets are not photos and are never opened

        const fs::path path = pathOf(rel);
        out.files.push_back(path);
        // Counts every regular file, not only the images.
        out.totalBytes += std::max<std::int64_t>(0, status.st_size);
        if (isSupportedExtension(extensionOf(name))) out.imageFiles.push_back(path);
        // Checks the permission for the effective user without opening the file. An unreadable
        // photo is listed here in addition to `files` and `imageFiles`, so it still becomes an
        // asset.
        if (::faccessat(folder.fd.get(), name.c_str(), R_OK, AT_EACCESS) != 0) out.unreadable.push_back(path);
    }
    ProjectScanCancellation::throwIfCancelled(cancellation);
    return out;
}

std::string ProjectScanner::relative(const fs::path& file, const fs::path& root) {
    const std::string fileText = pathtext::standardized(file);
    const std::string rootText = pathtext::standardized(root);
    // The root itself is "" below itself; a path outside the root has no relative form.
    if (!pathtext::covers(rootText, fileText)) throw AccessFailure::invalidPath();
    std::string_view rest(fileText);
    // Cutting by length relies on the check above. With root "/photos", "/photos/a/1.jpg" leaves
    // "/a/1.jpg", and the loop below removes the slash; with root "/" no slash is left to remove.
    rest.remove_prefix(rootText.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    return std::string(rest);
}

AssetRecord ProjectScanner::asset(const fs::path& file, const fs::path& root, const PhotoAccessCheck& access) {
    const PhotoMetadata metadata = MetadataReader::read(file, access);
    AssetRecord a;
    a.id = platform::Uuid::random();
    // Every photo starts as a shot of its own; pairShots later joins the files of one exposure.
    a.shotID = platform::Uuid::random();
    a.originalName = file.filename().string();
    a.originalRelativePath = relative(file, root);
    a.currentRelativePath = a.originalRelativePath;
    a.ext = extensionOf(a.originalName);
    struct stat status {};
    // Where the query fails or finds no regular file, the size keeps the record's default.
    if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) a.byteSize = status.st_size;
    a.captureTime = metadata.captureTime;
    a.cameraModel = metadata.cameraModel;
    a.cameraSerial = metadata.cameraSerial;
    a.review = ReviewState::unreviewed;
    // A provisional ID, replaced when groupWork succeeds.
    a.groupID = platform::Uuid::random();
    return a;
}

// Pairing needs the capture times read by the first step, and grouping needs the shots that
// pairing formed. Readability results are matched to assets by position, so the asset list must
// keep its order from the check until finishProject has used them.
ProjectRecord ProjectScanner::newProject(const fs::path& root, const ScanSummary& summary,
                                         const ScanServices& services, const ProjectScanCancellation& cancellation) {
    platform::assertNotMainThread("ProjectScanner::newProject");
    ProjectScanCancellation::throwIfCancelled(&cancellation);
    const auto stop = [&] { return cancellation.isCancelled(); };

    std::vector<AssetRecord> assets(summary.imageFiles.size());
    // The list is sized beforehand and each task writes only its own slot, so no lock is needed
    // and the walk order is kept whichever task ends first.
    services.workers->forEach(summary.imageFiles.size(), stop, [&](std::size_t i) {
        assets[i] = asset(summary.imageFiles[i], root, *services.photoAccess);
    });
    // A stopped pool leaves empty assets in the slots it did not reach; this must throw before
    // they are paired.
    ProjectScanCancellation::throwIfCancelled(&cancellation);

    pairShots(assets);
    ProjectScanCancellation::throwIfCancelled(&cancellation);

    std::vector<fs::path> files;
    files.reserve(assets.size());
    for (const AssetRecord& a : assets) files.push_back(root / a.currentRelativePath);
    const std::vector<ScanPreview> readable =
        imageReadability(files, *services.images, *services.workers, &cancellation);
    // Positions a cancelled check did not visit look like unreadable photos and must not reach the
    // record.
    ProjectScanCancellation::throwIfCancelled(&cancellation);

    ProjectRecord project = finishProject(root, std::move(assets), readable, services, &cancellation);
    // groupWork reports a cancellation only by returning no groups, so without this check an
    // ungrouped project could be returned as finished.
    ProjectScanCancellation::throwIfCancelled(&cancellation);
    return project;
}

ProjectRecord ProjectScanner::finishProject(const fs::path& root, std::vector<AssetRecord> assets,
                                            const std::vector<ScanPreview>& readable, const ScanServices& services,
                                            const ProjectScanCancellation* cancellation) {
    // Extra results are allowed and ignored; a missing one would be read out of bounds below.
    if (readable.size() < assets.size()) throw std::invalid_argument("one readability result per asset is needed");
    ScanPreviewMap previews;
    previews.reserve(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        assets[i].decisionOrigin = DecisionOrigin::fresh;
        assets[i].readableImage = readable[i].readable;
        // Keyed by asset ID so that groupWork can take the signatures from here instead of
        // decoding the photos a second time.
        previews.emplace(assets[i].id, readable[i]);
    }
    // The same settings steer the grouping and are stored in the record, so the two agree.
    const ProjectSettings settings;
    std::vector<GroupRecord> groups = groupWork(assets, root, ShotGroupingOptions::of(settings), *services.images,
                                                *services.workers, cancellation, &previews);

    const std::string rootText = pathtext::standardized(root);
    ProjectRecord project = ProjectRecord::makeNew(rootText, services.now());
    project.updatedAt = services.now();
    // Moved only after groupWork, which writes the group IDs into this list.
    project.assets = std::move(assets);
    project.groups = std::move(groups);
    project.settings = settings;
    return project;
}

}  // namespace selvarin
