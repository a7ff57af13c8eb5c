/*
 * Exports the plugin package as a copy bound to one link folder. exportPackage loads the source
 * through validatedFiles, which admits only expected names and checks the manifest's digests;
 * exportedFiles then replaces the connection file and its digest. The result is written to a
 * staging folder beside its final place, read back through the same checks, synced and renamed, so
 * the published name never shows a half-written package. The parent's identity is taken first and
 * compared again before and after the rename. Failures in the staging steps remove the staging
 * folder; after the rename the package stays.
 */
#include "agent/CullingAgentPackage.h"

#include "model/OLError.h"
#include "model/RecordJson.h"
#include "platform/DescriptorFiles.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/SelvarinAgentFiles.h"
#include "storage/locations/ExternalStorage.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace selvarin::CullingAgentPackage {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// O_NOFOLLOW guards only the last part of a path, which is why folders below an open one are
// entered one name at a time.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folders synced before the rename, innermost first, then the staging folder.
const std::vector<std::string>& syncedFolders() {
    // Kept by hand, while allowedFolders() is derived from the file list: a payload file in a new
    // folder needs an entry here too, or that folder is not synced before the rename. A child
    // stands before its parent.
    static const std::vector<std::string> folders{"skills/selvarin-culling", "skills", ".codex-plugin", "server",
                                                  "assets"};
    return folders;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The path is absolute, in standardized form and free of links.
bool isPlain(const fs::path& folder) {
    // A NUL is refused because system calls would stop at it and act on a shorter path. A path
    // such as /a/../b fails as its standardized form differs from its text.
    const std::string text = folder.string();
    if (text.empty() || text.front() != '/' || pathtext::containsNul(text)) return false;
    const std::string standardized = pathtext::standardized(folder);
    return standardized == text && pathtext::resolvingSymlinks(folder) == standardized;
}

// Checks a folder and gives its identity. `shared`: a folder the user or the
// agent shares (the chosen parent, the link folder); else one of the package's.
std::string directory(const fs::path& folder, bool shared) {
    if (shared) {
        // The shared-folder refusal, then a plain path (SelvarinAgentFailure::invalid).
        SelvarinAgentFiles::validate(folder, false);
    } else {
        try {
            LightroomLinkExport::validateLocalDestination(folder);
        } catch (const std::exception&) {
            // The place is refused as this failure, whatever the check said.
            throw StorageFailure::unsafeLocation();
        }
    }
    if (!isPlain(folder)) throw AccessFailure::invalidPath();
    // Callers keep this identity and compare it with a later one, which shows whether another
    // folder has taken the same path.
    return ExternalStorage::identity(folder);
}

UniqueFd openFolderAt(platform::FileSystem& files, int parent, const std::string& name) {
    // Gives an invalid descriptor on failure instead of throwing, so each caller picks the failure
    // that fits its step.
    return UniqueFd(files.openat(parent, name.c_str(), kFolderFlags));
}

// One file of a package folder, read with one bounded read.
std::string read(platform::FileSystem& files, const fs::path& root, const std::string& relative) {
    // Starts at the root and opens each folder of the relative path from the one before, so a link
    // at any level below the root makes the open fail.
    UniqueFd folder(files.open(root.c_str(), kFolderFlags));
    if (!folder.valid()) throw StorageFailure::disconnected();
    const std::vector<std::string> parts = pathtext::components(relative);
    if (parts.empty()) throw AccessFailure::invalidPath();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        UniqueFd next = openFolderAt(files, folder.get(), parts[i]);
        if (!next.valid()) throw AccessFailure::invalidPath();
        folder = std::move(next);
    }
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the regular-file
    // test below then refuses it.
    UniqueFd file(files.openat(folder.get(), parts.back().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) throw AccessFailure::invalidPath();
    struct stat before {};
    // The size is tested for a negative value before the cast, and against the limit before any
    // byte is read.
    if (files.fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < 0 ||
        static_cast<std::size_t>(before.st_size) > kMaxFileBytes) {
        throw AccessFailure::invalidPath();
    }
    const auto size = static_cast<std::size_t>(before.st_size);
    std::string bytes;
    try {
        bytes = platform::readBounded(files, file.get(), size, "read " + relative, size);
    } catch (const platform::PosixError&) {
        throw StorageFailure::conflict();
    }
    // A second status detects a file changed during the read. One that had 100 bytes before and
    // has 120 now is a conflict, as is one of equal size with a new modification time.
    struct stat after {};
    if (bytes.size() != size || files.fstat(file.get(), &after) != 0 || after.st_size != before.st_size ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        throw StorageFailure::conflict();
    }
    return bytes;
}

// One pass over a package folder: folder() lists and item() judges each name, calling folder()
// again for a subfolder. The counters cover the whole tree, so a Walk serves a single pass, and
// the referenced file system and root must outlive it.
struct Walk {
    platform::FileSystem& files;
    const fs::path& root;
    std::size_t entries = 0;
    std::size_t total = 0;
    PackageFiles kept;

    void folder(int descriptor, const std::string& prefix) {
        std::vector<std::string> names;
        if (files.listDirectory(descriptor, names) != 0) {
            throw platform::PosixError(errno, "list " + (prefix.empty() ? root.string() : prefix));
        }
        // Sorted so that, with several unexpected entries, the one refused first does not depend
        // on the listing's order.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) item(descriptor, prefix, name);
    }

    void item(int parent, const std::string& prefix, const std::string& name) {
        // Folders count as well as files. Exactly kMaxEntries entries pass and the next one is
        // refused.
        if (++entries > kMaxEntries) throw StorageFailure::conflict();
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat status {};
        if (files.fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw platform::PosixError(errno, "status " + relative);
        }
        if (S_ISLNK(status.st_mode)) throw AccessFailure::invalidPath();
        if (S_ISDIR(status.st_mode)) {
            // An unknown folder is refused before it is entered, so the recursion goes no deeper
            // than the folders of the expected files.
            const auto& allowed = allowedFolders();
            if (std::find(allowed.begin(), allowed.end(), relative) == allowed.end()) throw StorageFailure::conflict();
            UniqueFd child = openFolderAt(files, parent, name);
            if (!child.valid()) throw platform::PosixError(errno, "open " + relative);
            folder(child.get(), relative);
            return;
        }
        const auto& expected = expectedFiles();
        if (!S_ISREG(status.st_mode) || std::find(expected.begin(), expected.end(), relative) == expected.end()) {
            throw StorageFailure::conflict();
        }
        std::string bytes = read(files, root, relative);
        // Added after the read, so memory can pass the package limit by at most one file, itself
        // bounded by kMaxFileBytes.
        total += bytes.size();
        if (total > kMaxPackageBytes) throw StorageFailure::capacity();
        kept.emplace(relative, std::move(bytes));
    }
};

// The package's own list of contents. `files` maps each payload path to its SHA-256 in hex; the
// manifest is not among them, since it cannot hold its own digest.
struct Manifest {
    std::int64_t version = 0;
    std::string profile;
    std::string pluginVersion;
    std::string sourceServerSHA256;
    std::map<std::string, std::string> files;

    static Manifest decode(std::string_view bytes);
    Json toJson() const;
};

// One field list serves both decoding and encoding, so a field added here is read and written
// under the same name.
constexpr auto manifestFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("profile", records.profile...);
    visit("pluginVersion", records.pluginVersion...);
    visit("sourceServerSHA256", records.sourceServerSHA256...);
    visit("files", records.files...);
};

Manifest Manifest::decode(std::string_view bytes) {
    const Json value = platform::parseJson(bytes);
    return json::decodeFields<Manifest>(platform::JsonReader(value), manifestFields);
}

// No dates: the coding is the default.
Json Manifest::toJson() const { return json::encodeFields(manifestFields, *this, {}); }

// Needs the complete set of expected files: at() throws for a missing one, so validatedFiles()
// compares the count before it calls this.
void checkManifest(const PackageFiles& kept) {
    const std::string& bytes = kept.at(kManifest);
    if (bytes.size() > kMaxManifestBytes) throw StorageFailure::conflict();
    const Manifest manifest = Manifest::decode(bytes);
    if (manifest.version != kManifestVersion || manifest.profile != kProfile ||
        manifest.pluginVersion != kPluginVersion) {
        throw StorageFailure::conflict();
    }
    const std::string& server = manifest.sourceServerSHA256;
    // A SHA-256 has 32 bytes, hence 64 hex digits; either letter case passes here.
    if (server.size() != 64 || !std::all_of(server.begin(), server.end(), isHex)) throw StorageFailure::conflict();
    const auto& names = payload();
    // Equal counts plus every payload name present mean the two sets are the same, so an extra
    // path is refused and the lookup in the loop below cannot miss.
    if (manifest.files.size() != names.size() ||
        !std::all_of(names.begin(), names.end(), [&](const std::string& n) { return manifest.files.contains(n); })) {
        throw StorageFailure::conflict();
    }
    for (const auto& [path, digest] : manifest.files) {
        // Compared as text, so a listed digest must use the letter case that sha256Hex writes.
        if (platform::sha256Hex(kept.at(path)) != digest) throw StorageFailure::conflict();
    }
}

// The status of `name` in the open folder `parent`, not following a link.
bool statusAt(platform::FileSystem& files, int parent, const std::string& name, struct stat& status) {
    return files.fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Both numbers are needed, because an inode number is unique only within its device.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The open parent is still the chosen folder, at its path, with its identity.
void checkParent(platform::FileSystem& files, int descriptor, const fs::path& parent, const std::string& identity) {
    // An open descriptor follows its folder when that is moved, while the path may by then lead to
    // another one. Comparing the two ensures that work through the descriptor still lands where
    // the user chose.
    struct stat open {};
    struct stat atPath {};
    if (files.fstat(descriptor, &open) != 0 || files.fstatat(AT_FDCWD, parent.c_str(), &atPath, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(atPath.st_mode) || !sameFile(open, atPath)) {
        throw StorageFailure::identity();
    }
    if (directory(parent, true) != identity) throw StorageFailure::identity();
}

// Removes the folder `name` of the open folder `parent` with everything in
// it, never following a link. Failures are left as they are.
void removeTree(platform::FileSystem& files, int parent, const std::string& name) {
    UniqueFd folder = openFolderAt(files, parent, name);
    if (folder.valid()) {
        std::vector<std::string> names;
        if (files.listDirectory(folder.get(), names) == 0) {
            for (const std::string& entry : names) {
                struct stat status {};
                if (!statusAt(files, folder.get(), entry, status)) continue;
                if (S_ISDIR(status.st_mode)) {
                    removeTree(files, folder.get(), entry);
                } else {
                    files.unlinkat(folder.get(), entry.c_str(), 0);
                }
            }
        }
    }
    // Succeeds only on an empty folder, so an entry that could not be removed also keeps the
    // folders above it.
    files.unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

void syncFolder(platform::FileSystem& files, int descriptor) {
    // Some file systems cannot sync a folder and answer EINVAL or ENOTSUP; that is accepted, while
    // any other error counts as an interrupted write.
    if (files.fsync(descriptor) != 0 && errno != EINVAL && errno != ENOTSUP) throw StorageFailure::interrupted();
}

std::string realPath(const fs::path& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) throw StorageFailure::disconnected();
    return buffer;
}

std::string linkFile(const std::string& linkRealPath) {
    return platform::writeJson(Json{{"folder", linkRealPath}}, platform::JsonWriteOptions::compactRecord());
}

}  // namespace

std::string exportedStatus(const fs::path& published) {
    return "選別・保存用を保存しました：" + published.string() + "。同梱の案内に沿って、ホスト側で導入・有効化を確認してください。";
}

std::string unconfirmedMessage(const fs::path& published) {
    return "連携パッケージは保持していますが、最終確認を完了できませんでした：" + published.string() +
           "。元の設定を残して確認してください。";
}

// The files whose digests the manifest lists. The manifest itself joins them only in
// expectedFiles().
const std::vector<std::string>& payload() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out{".codex-plugin/plugin.json", "README.md", "assets/icon-dark.png",
                                     "assets/icon.png", kConnection, "mcp.json", "plugin.json", kLauncher,
                                     "server/selvarin_mcp.py", "skills/selvarin-culling/SKILL.md"};
        std::sort(out.begin(), out.end());
        return out;
    }();
    return paths;
}

const std::vector<std::string>& expectedFiles() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out = payload();
        out.emplace_back(kManifest);
        std::sort(out.begin(), out.end());
        return out;
    }();
    return paths;
}

const std::vector<std::string>& allowedFolders() {
    static const std::vector<std::string> folders = [] {
        std::set<std::string> out;
        for (const std::string& path : expectedFiles()) {
            // Collects the prefix before each slash: "skills/selvarin-culling/SKILL.md" gives
            // "skills" and "skills/selvarin-culling", while "README.md" gives none. The set drops
            // repeats.
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
                out.insert(path.substr(0, slash));
            }
        }
        return std::vector<std::string>(out.begin(), out.end());
    }();
    return folders;
}

PackageFiles validatedFiles(platform::FileSystem& files, const fs::path& root) {
    // Taken before the walk and compared after it, so files read while the folder was being
    // exchanged are not accepted as one package.
    const std::string before = directory(root, false);
    UniqueFd top(files.open(root.c_str(), kFolderFlags));
    if (!top.valid()) throw AccessFailure::authorization();
    Walk walk{files, root, 0, 0, {}};
    walk.folder(top.get(), "");
    // The walk keeps only expected names and each once, so an equal count proves that none is
    // missing: ten payload files and the manifest.
    if (walk.kept.size() != expectedFiles().size()) throw StorageFailure::conflict();
    checkManifest(walk.kept);
    if (directory(root, false) != before) throw StorageFailure::conflict();
    // A plain return would copy this member of a local, with the contents of every file; the move
    // avoids that.
    return std::move(walk.kept);
}

// Expects files that passed validatedFiles(). The connection file changes first, then its digest,
// then the manifest that carries the digest; in any other order the staged copy would fail
// checkManifest(). The other digests and the source's own map stay as they were.
PackageFiles exportedFiles(const PackageFiles& source, const std::string& linkRealPath) {
    PackageFiles out = source;
    out[kConnection] = linkFile(linkRealPath);
    Manifest manifest = Manifest::decode(source.at(kManifest));
    manifest.files[kConnection] = platform::sha256Hex(out[kConnection]);
    out[kManifest] = platform::writeJson(manifest.toJson(), platform::JsonWriteOptions::platformDefault());
    return out;
}

fs::path exportPackage(platform::FileSystem& files, const fs::path& source, const fs::path& parent,
                       const fs::path& connection, const std::vector<fs::path>& protecting,
                       const CheckpointHook& checkpoint) {
    // The hook may be empty. If it throws, the failure is treated like one of the step it stands
    // in: the staging folder is removed up to `staged`, and the unconfirmed message follows at
    // `published`.
    const auto reach = [&](Checkpoint point) {
        if (checkpoint) checkpoint(point);
    };
    const std::string parentIdentity = directory(parent, true);
    const std::string linkIdentity = directory(connection, true);
    const std::string linkReal = realPath(connection);
    // The resolved path is what the package will contain, so it must lead to the same folder that
    // was just checked under the given path.
    if (ExternalStorage::identity(linkReal) != linkIdentity) throw StorageFailure::identity();

    const fs::path published = parent / kPublishedName;
    const std::string stagingName = kStagingPrefix + platform::Uuid::random().text();

    // Nothing may be written inside the source, the link folder or a protected folder. The
    // published path is tested as well as the parent, because a protected folder may lie below the
    // parent, just where the package would go.
    std::vector<fs::path> guarded{source, connection};
    guarded.insert(guarded.end(), protecting.begin(), protecting.end());
    for (const fs::path& folder : guarded) {
        const std::string protectedPath = pathtext::standardized(pathtext::resolvingSymlinks(folder));
        if (pathtext::covers(protectedPath, parent.string()) || pathtext::covers(protectedPath, published.string())) {
            throw AccessFailure::invalidPath();
        }
    }

    // The export is built from these bytes in memory; they also serve as the reference when the
    // source is read again before the rename.
    const PackageFiles sourceFiles = validatedFiles(files, source);
    const PackageFiles expected = exportedFiles(sourceFiles, linkReal);

    UniqueFd parentFd(files.open(parent.c_str(), kFolderFlags));
    if (!parentFd.valid()) throw AccessFailure::authorization();
    checkParent(files, parentFd.get(), parent, parentIdentity);

    struct stat existing {};
    // Anything under the name stops the export, even a dangling link. Only ENOENT proves the name
    // free; any other error leaves that open and is refused too.
    if (statusAt(files, parentFd.get(), kPublishedName, existing) || errno != ENOENT) throw StorageFailure::conflict();

    std::int64_t total = 0;
    for (const auto& [path, bytes] : expected) total += static_cast<std::int64_t>(bytes.size());
    ExternalStorage::checkWrite(parent, total + kFreeSpaceMargin);

    // Made inside the parent so that the later rename stays within one folder and is a single
    // step. Mode 0700 keeps the unfinished copy to its owner.
    if (files.mkdirat(parentFd.get(), stagingName.c_str(), 0700) != 0) throw StorageFailure::conflict();
    UniqueFd staging = openFolderAt(files, parentFd.get(), stagingName);
    if (!staging.valid()) throw StorageFailure::interrupted();
    // Remembers which folder was made here, so that the rename and the clean-up never act on
    // another one placed under the same name.
    struct stat stagingStatus {};
    if (files.fstat(staging.get(), &stagingStatus) != 0) throw StorageFailure::interrupted();

    // From here to the rename a failure removes the staging folder, once the
    // parent and the staging name are proven to be the ones made above.
    const auto cleanUp = [&] {
        // Caught here because an exception leaving the clean-up would replace the failure that the
        // caller is about to throw again.
        try {
            if (directory(parent, true) != parentIdentity) return;
        } catch (const std::exception&) {
            return;  // the chosen folder cannot be proven: nothing is removed
        }
        struct stat now {};
        if (statusAt(files, parentFd.get(), stagingName, now) && sameFile(now, stagingStatus)) {
            removeTree(files, parentFd.get(), stagingName);
        }
    };
    try {
        reach(Checkpoint::stagingCreated);
        // No other step creates the subfolders, so the writer has to make them from the relative
        // path; "server" is opened right after.
        for (const auto& [path, bytes] : expected) {
            AtomicRecordWriter::write(files, bytes, path, staging.get(), false);
        }
        {
            UniqueFd server = openFolderAt(files, staging.get(), "server");
            if (!server.valid()) throw StorageFailure::interrupted();
            UniqueFd launch(files.openat(server.get(), "launch", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            // The launcher needs the owner's execute permission to be started. The sync follows
            // the mode change so that it covers the new mode as well as the contents.
            if (!launch.valid() || files.fchmod(launch.get(), 0700) != 0 || files.fsync(launch.get()) != 0) {
                throw StorageFailure::interrupted();
            }
        }
        reach(Checkpoint::filesWritten);
        // Reads the staged copy back from disk through the full checks and compares every file
        // with the intended bytes.
        if (validatedFiles(files, parent / stagingName) != expected) throw StorageFailure::conflict();
        // The folders' entries are synced before the rename, so that after a power loss the
        // published name should not lead to a package with missing files.
        for (const std::string& folder : syncedFolders()) {
            UniqueFd open = openFolderAt(files, staging.get(), folder);
            if (!open.valid()) throw StorageFailure::interrupted();
            syncFolder(files, open.get());
        }
        {
            UniqueFd self(files.dup(staging.get()));
            if (!self.valid()) throw StorageFailure::interrupted();
            syncFolder(files, self.get());
        }
        // A source changed since it was first read is a conflict, since the copy would no longer
        // match it.
        if (validatedFiles(files, source) != sourceFiles) throw StorageFailure::conflict();
        // Both the given path and the resolved one written into the package must still lead to the
        // link folder seen at the start.
        if (directory(connection, true) != linkIdentity || ExternalStorage::identity(linkReal) != linkIdentity) {
            throw StorageFailure::conflict();
        }
        // Repeated as late as possible, because writing and syncing leave time for the parent or
        // the staging folder to be moved.
        checkParent(files, parentFd.get(), parent, parentIdentity);
        struct stat now {};
        if (!statusAt(files, parentFd.get(), stagingName, now) || !sameFile(now, stagingStatus)) {
            throw StorageFailure::identity();
        }
        reach(Checkpoint::staged);
        // RENAME_NOREPLACE makes the kernel refuse a name taken since the earlier test, so an
        // existing package is never overwritten. Every rename error ends as a conflict, and the
        // staging folder is then cleaned up.
        if (files.renameat2(parentFd.get(), stagingName.c_str(), parentFd.get(), kPublishedName, RENAME_NOREPLACE) !=
            0) {
            throw StorageFailure::conflict();
        }
    } catch (...) {
        cleanUp();
        throw;
    }

    try {
        // This block stands apart from the one above so that a failure no longer reaches
        // cleanUp(): the package already has its final name and must not be removed.
        reach(Checkpoint::published);
        // The rename changed the parent's entries, so the parent is synced for the new name to
        // last.
        syncFolder(files, parentFd.get());
        if (validatedFiles(files, published) != expected) throw StorageFailure::unconfirmed();
        checkParent(files, parentFd.get(), parent, parentIdentity);
    } catch (const std::exception&) {
        // The package is in place; what failed is only its confirmation.
        throw OLError::unsafe(unconfirmedMessage(published));
    }
    return published;
}

}  // namespace selvarin::CullingAgentPackage
