/*
 * Moves a catalog folder into a new package folder and a checked package into a new catalog
 * folder. Export captures the catalog into memory and adds a manifest; restore takes the files of
 * a package that preview has checked. Both hand a file map to publish, which writes it to a
 * staging folder, reads it back, syncs it and renames it into place. Just before the rename,
 * publish calls back to its caller, which reads the source again and aborts if it changed. The
 * identity of the receiving folder is taken before publish and tested again around the rename, so
 * these steps must keep their order.
 */
#include "storage/backup/CatalogTransfer.h"

#include "model/OLError.h"
#include "model/RecordJson.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "storage/backup/BackupFiles.h"
#include "storage/backup/TransferStagingRecords.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace selvarin {
namespace {

using platform::Json;
using platform::JsonCoding;
using platform::JsonReader;

// The leading slash makes the folder name match whole: a list counts only when some folder stands
// above "Selvarin" in its path.
constexpr std::string_view kRecentSuffix = "/Selvarin/RecentProjects.json";

// The length test comes first because the unsigned subtraction would wrap around for a text
// shorter than the ending.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Letters of either case pass as a well-formed digest, but checkEntry then compares with a
// lower-case one, so an upper-case A to F is still refused there.
bool isHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The checks every manifest passes before its entries are looked at.
void checkManifest(const CatalogTransfer::Manifest& manifest) {
    if (manifest.version != 1 || manifest.kind != CatalogTransfer::kKind) throw StorageFailure::conflict();
    if (manifest.files.size() > CatalogFiles::kMaxScanFiles) throw StorageFailure::conflict();
    // Paths must be distinct because verifiedCatalogIdentity relies on counts: with files a and b
    // and a manifest listing a twice, both counts are 2 and each entry is found, yet b would go
    // unnoticed.
    std::set<std::string> paths;
    for (const auto& entry : manifest.files) {
        if (!paths.insert(entry.path).second) throw StorageFailure::conflict();
    }
    const std::string& source = manifest.sourceCatalogPath;
    // The path must be absolute and already in its standard form, because restore later compares
    // it as text to keep the target out of the source catalog. The test for an empty path must
    // stand before front().
    if (source.empty() || source.front() != '/' || pathtext::containsNul(source) ||
        pathtext::standardized(source) != source) {
        throw StorageFailure::conflict();
    }
}

// One entry against the file it names: `bytes` (none when the file is
// missing) and their lower-case hex digest.
void checkEntry(const StateMigration::Entry& entry, const std::string* bytes, const std::string& digest) {
    // The order matters: a negative size is refused before the casts to unsigned, and the null
    // test stands before bytes is dereferenced.
    if (!CatalogFiles::allowed(entry.path, false) || entry.size < 0 ||
        static_cast<std::uint64_t>(entry.size) > CatalogFiles::kMaxFileBytes || !isHexDigest(entry.sha256) ||
        bytes == nullptr || bytes->size() != static_cast<std::uint64_t>(entry.size) || digest != entry.sha256) {
        throw StorageFailure::conflict();
    }
}

// Whether `path` is one of `roots` or lies below one of them.
bool coveredBy(const std::vector<std::string>& roots, const std::string& path) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return pathtext::covers(root, path); });
}

// Device and inode together name one file; an inode number alone can recur on another file system.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A folder sync whose refusal by the file system (EINVAL, ENOTSUP) is no failure.
bool synced(platform::FileSystem& files, int folder) {
    return files.fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP;
}

}  // namespace

namespace {

// Each visit gets a key followed by that field of every record passed, so one list serves none,
// one or several records. A field left out here is not visited.
constexpr auto manifestFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("kind", records.kind...);
    visit("catalogID", records.catalogID...);
    visit("sourceCatalogPath", records.sourceCatalogPath...);
    visit("files", records.files...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(CatalogTransfer::Manifest, manifestFields)

std::string CatalogTransfer::encodeManifest(const Manifest& manifest) {
    return platform::writeJson(manifest.toJson(), platform::JsonWriteOptions::platformDefault());
}

std::string CatalogTransfer::Preview::details() const {
    std::string text;
    for (const auto& summary : summaries) {
        // The gap is added only before a later line, so the text neither starts nor ends with one.
        if (!text.empty()) text += "\n\n";
        text += summary.line();
    }
    return text;
}

CatalogTransfer::CatalogTransfer(platform::FileSystem& files, ExternalStorage::FreeSpaceProbe freeSpace)
    : files_(files), freeSpace_(std::move(freeSpace)) {}

void CatalogTransfer::removeLeftStaging(platform::FileSystem& files, const std::filesystem::path& support) noexcept {
    TransferStagingRecords::removeLeft(files, support);
}

CatalogTransfer::Capture CatalogTransfer::capture(const std::filesystem::path& catalog) {
    CatalogFiles::directory(catalog / "Data");
    Capture capture;
    // Taken before the scan and compared again after it, so a folder swapped in under the same
    // path during the reading is noticed.
    capture.identity = CatalogFiles::directory(catalog);
    capture.files = CatalogFiles::scan(files_, catalog, false, true);
    auto [catalogID, found] = summaries(capture.files);
    capture.catalogID = catalogID;
    capture.summaries = std::move(found);
    // Grants are dropped from the lists before anything is hashed, so the digests describe the
    // bytes an export writes, not those on disk. Two captures that differ only in grants therefore
    // compare equal, and preview can refuse any package whose lists still hold one.
    for (auto& [path, bytes] : capture.files) {
        if (!endsWith(path, kRecentSuffix)) continue;
        std::vector<RecentProjectEntry> entries = RecentProjectRegistry::decode(bytes);
        if (entries.size() > RecentProjectRegistry::kMaxEntries) throw StorageFailure::conflict();
        for (auto& entry : entries) entry.grantID.reset();
        bytes = StateMigration::encodeRecentList(entries);
    }
    if (CatalogFiles::directory(catalog) != capture.identity) throw StorageFailure::identity();
    for (const auto& [path, bytes] : capture.files) capture.hashes.emplace(path, StateMigration::hash(bytes));
    return capture;
}

std::filesystem::path CatalogTransfer::exportCatalog(const std::filesystem::path& catalog,
                                                     const std::filesystem::path& destination) {
    CatalogFiles::directory(destination);
    const std::string catalogPath = pathtext::standardized(catalog);
    const std::string destinationPath = pathtext::standardized(destination);
    // A first test that needs only the two paths, so a destination inside the catalog is refused
    // before the whole catalog is read. The photo folders are known only after the capture and are
    // tested below.
    if (pathtext::covers(catalogPath, destinationPath)) throw AccessFailure::invalidPath();

    const Capture first = capture(catalog);
    const std::string destinationIdentity = CatalogFiles::directory(destination);
    std::vector<std::string> guarded{catalogPath};
    for (const auto& summary : first.summaries) guarded.push_back(summary.photoRoot);
    if (coveredBy(guarded, destinationPath)) throw AccessFailure::invalidPath();

    Manifest manifest;
    manifest.catalogID = first.catalogID;
    manifest.sourceCatalogPath = catalogPath;
    for (const auto& [path, bytes] : first.files) {
        // The entries come from the captured files, before the manifest joins the package, so the
        // manifest does not list itself. They follow the map's order, ascending by path.
        manifest.files.push_back(
            StateMigration::Entry{path, static_cast<std::int64_t>(bytes.size()), first.hashes.at(path)});
    }
    FileMap package = first.files;
    package[CatalogFiles::kManifestFile] = encodeManifest(manifest);

    // The second capture runs once the staging folder is complete. Comparing the whole hash maps
    // catches added and removed files as well as changed ones.
    return publish(package, destination, destinationIdentity, kPackagePrefix, [&] {
        const Capture again = capture(catalog);
        if (again.identity != first.identity || again.hashes != first.hashes) throw StorageFailure::conflict();
    });
}

CatalogTransfer::Preview CatalogTransfer::preview(const std::filesystem::path& package) {
    CatalogFiles::directory(package / "Data");
    Preview result;
    result.package = package;
    result.identity = CatalogFiles::directory(package);
    // The raw bytes are kept so that the manifest can be compared byte for byte at the end, after
    // the files it describes have been read.
    const std::string manifestBytes = CatalogFiles::read(files_, package, CatalogFiles::kManifestFile);
    {
        const Json value = platform::parseJson(manifestBytes);
        result.manifest = Manifest::fromJson(JsonReader(value, JsonCoding::iso8601()));
    }
    checkManifest(result.manifest);
    result.files = CatalogFiles::scan(files_, package, true, false);

    std::set<std::string> listed;
    for (const auto& entry : result.manifest.files) listed.insert(entry.path);
    // Equal counts plus every file being listed prove the two sets equal. With a and b listed but
    // a and c present, the counts agree and c fails the lookup.
    if (listed.size() != result.files.size() ||
        !std::all_of(result.files.begin(), result.files.end(),
                     [&](const auto& file) { return listed.count(file.first) == 1; })) {
        throw StorageFailure::conflict();
    }
    std::size_t checked = 0;
    for (const auto& entry : result.manifest.files) {
        const auto found = result.files.find(entry.path);
        const std::string* bytes = found == result.files.end() ? nullptr : &found->second;
        // A missing file gets an empty digest, which decides nothing: checkEntry refuses the null
        // pointer before it compares digests.
        checkEntry(entry, bytes, bytes ? StateMigration::hash(*bytes) : std::string());
        StateMigration::report(progress_, StateMigration::Progress::Step::verifying, ++checked,
                               result.manifest.files.size());
    }

    auto [catalogID, found] = summaries(result.files);
    // The manifest's ID must agree with the one drawn from the records themselves, so a manifest
    // cannot stand beside another catalog's files.
    if (catalogID != result.manifest.catalogID) throw StorageFailure::identity();
    result.summaries = std::move(found);
    if (CatalogFiles::directory(package) != result.identity) throw StorageFailure::identity();
    if (CatalogFiles::read(files_, package, CatalogFiles::kManifestFile) != manifestBytes) {
        throw StorageFailure::identity();
    }
    for (const auto& [path, bytes] : result.files) {
        if (!endsWith(path, kRecentSuffix)) continue;
        for (const auto& entry : RecentProjectRegistry::decode(bytes)) {
            if (entry.grantID) throw StorageFailure::conflict();
        }
    }
    return result;
}

std::string CatalogTransfer::verifiedCatalogIdentity(const std::filesystem::path& catalog, const Manifest& manifest) {
    checkManifest(manifest);
    const Capture captured = capture(catalog);
    // With distinct paths in the manifest, an equal count here and a match for each entry below
    // leave no room for an extra file. The digests are comparable because capture rewrites the
    // recent lists here just as it did for the export.
    if (captured.catalogID != manifest.catalogID || captured.files.size() != manifest.files.size()) {
        throw StorageFailure::identity();
    }
    for (const auto& entry : manifest.files) {
        const auto found = captured.files.find(entry.path);
        if (found == captured.files.end()) throw StorageFailure::conflict();
        checkEntry(entry, &found->second, captured.hashes.at(entry.path));
    }
    return captured.identity;
}

std::filesystem::path CatalogTransfer::restore(const Preview& given, const std::filesystem::path& target,
                                               const std::vector<std::filesystem::path>& protecting) {
    // These paths come from the caller's preview. They may be used before the package is read
    // again because the fresh preview must then equal the given one in manifest and files, from
    // which the source path and photo folders come.
    std::vector<std::string> guarded{given.package.string(), given.manifest.sourceCatalogPath};
    for (const auto& folder : protecting) guarded.push_back(folder.string());
    for (const auto& summary : given.summaries) guarded.push_back(summary.photoRoot);
    const std::string targetIdentity = CatalogFiles::directory(target);
    if (coveredBy(guarded, pathtext::standardized(target))) throw AccessFailure::invalidPath();

    // Summaries are not compared: they are computed from the files alone, so equal files give
    // equal summaries.
    const auto unchanged = [&](const Preview& fresh) {
        return fresh.identity == given.identity && fresh.manifest == given.manifest && fresh.files == given.files;
    };
    const Preview fresh = preview(given.package);
    if (!unchanged(fresh)) throw StorageFailure::conflict();
    // The map holds no manifest, which is how publish tells a restored catalog from a package.
    return publish(fresh.files, target, targetIdentity, kRestoredPrefix, [&] {
        if (!unchanged(preview(given.package))) throw StorageFailure::conflict();
    });
}

// Writes the map as a new folder in parent and returns its path. Up to the rename a failure leads
// to an attempt to remove the staging folder; after it the new folder is kept and the error names
// it. The callback signals a changed source by throwing.
std::filesystem::path CatalogTransfer::publish(const FileMap& files, const std::filesystem::path& parent,
                                               const std::string& parentIdentity, const std::string& prefix,
                                               const std::function<void()>& verifyBeforePublish) {
    const std::string finalName = prefix + "_" + platform::Uuid::random().text();
    const std::string stagingName = kStagingPrefix + platform::Uuid::random().text();
    // The final name must be one visible path component, since it is joined to parent and passed
    // to the rename relative to the parent's descriptor.
    if (finalName.empty() || finalName.front() == '.' || finalName.find('/') != std::string::npos ||
        pathtext::containsNul(finalName)) {
        throw AccessFailure::invalidPath();
    }

    // The descriptor stays open to the end, so the staging folder is made, checked and renamed in
    // this very folder even if the path comes to lead elsewhere. The identity check ties the
    // descriptor to the folder the caller examined.
    const UniqueFd parentFolder(files_.open(parent.c_str(), BackupFiles::kFolderFlags));
    if (!parentFolder.valid()) throw AccessFailure::authorization();
    CatalogFiles::validateParentDescriptor(files_, parentFolder.get(), parent, parentIdentity);

    std::int64_t bytes = 0;
    for (const auto& [path, content] : files) bytes += static_cast<std::int64_t>(content.size());
    // The reserve is asked for on top of the contents: 3,000,000 bytes of files need room for
    // 4,048,576.
    ExternalStorage::checkWrite(parent, bytes + kPublishReserve, freeSpace_);

    // Recorded before it is made, so that a killed process's staging folder is found at the next start.
    TransferStagingRecords::Held record;
    if (support_) record = TransferStagingRecords::Held(files_, *support_, parent, parentIdentity, stagingName);
    if (files_.mkdirat(parentFolder.get(), stagingName.c_str(), 0700) != 0) {
        // Nothing was made under this name by this call, so the record must not lead a later start
        // to remove what stands there.
        record.release();
        throw StorageFailure::conflict();
    }
    UniqueFd staging(files_.openat(parentFolder.get(), stagingName.c_str(), BackupFiles::kFolderFlags));
    // The device and inode noted here are how the folder is recognised later, before the rename
    // and before any removal.
    struct stat stagingStatus {};
    if (!staging.valid() || files_.fstat(staging.get(), &stagingStatus) != 0) throw StorageFailure::interrupted();

    const std::filesystem::path stagingPath = parent / stagingName;
    const std::filesystem::path finalPath = parent / finalName;
    try {
        // Made even if no file goes into it, because capture and preview both require a "Data"
        // folder.
        if (files_.mkdirat(staging.get(), "Data", 0700) != 0) throw StorageFailure::interrupted();
        std::size_t written = 0;
        for (const auto& [path, content] : files) {
            AtomicRecordWriter::write(files_, content, path, staging.get(), false);
            StateMigration::report(progress_, StateMigration::Progress::Step::writing, ++written, files.size());
        }
        std::size_t reread = 0;
        for (const auto& [path, content] : files) {
            if (CatalogFiles::read(files_, stagingPath, path) != content) throw StorageFailure::interrupted();
            StateMigration::report(progress_, StateMigration::Progress::Step::verifying, ++reread, files.size());
        }
        const bool package = files.count(CatalogFiles::kManifestFile) == 1;
        FileMap scanned = CatalogFiles::scan(files_, stagingPath, package, false);
        if (package) {
            std::string manifest = CatalogFiles::read(files_, stagingPath, CatalogFiles::kManifestFile);
            if (manifest != files.at(CatalogFiles::kManifestFile)) throw StorageFailure::interrupted();
            // The scan result lacks the manifest, so it is added back before the comparison with
            // the full map. That comparison also catches files nobody asked for, which the reading
            // above cannot see.
            scanned.emplace(CatalogFiles::kManifestFile, std::move(manifest));
        }
        if (scanned != files) throw StorageFailure::conflict();

        std::vector<std::string> folders{""};
        BackupFiles::walk(files_, staging.get(), [&](const BackupFiles::WalkEntry& entry) {
            struct stat status {};
            if (files_.fstatat(entry.folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                throw platform::PosixError::fromErrno("lstat " + entry.relative);
            }
            if (S_ISLNK(status.st_mode)) throw AccessFailure::invalidPath();
            if (!S_ISDIR(status.st_mode)) return false;
            folders.push_back(entry.relative);
            return true;
        });
        // A folder's path is longer than that of the folder holding it, so this order syncs
        // contents before containers: "Data/x" (6), then "Data" (4), then the empty name of the
        // staging folder itself (0).
        std::stable_sort(folders.begin(), folders.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& folder : folders) {
            // An empty path cannot be opened relative to a descriptor, so the staging folder
            // itself is opened by its name in the parent.
            const UniqueFd opened(folder.empty() ? files_.openat(parentFolder.get(), stagingName.c_str(),
                                                                 BackupFiles::kFolderFlags)
                                                 : files_.openat(staging.get(), folder.c_str(), BackupFiles::kFolderFlags));
            if (!opened.valid()) throw AccessFailure::invalidPath();
            if (!synced(files_, opened.get())) throw StorageFailure::interrupted();
        }

        verifyBeforePublish();

        CatalogFiles::validateParentDescriptor(files_, parentFolder.get(), parent, parentIdentity);
        struct stat standing {};
        // The rename goes by name, so the name must still lead to the folder that was filled and
        // checked; a link or another folder put there fails the comparison.
        if (files_.fstatat(parentFolder.get(), stagingName.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(standing, stagingStatus)) {
            throw StorageFailure::identity();
        }
        // Exclusive, and never anything weaker: a file system without it refuses the publication.
        if (files_.renameat2(parentFolder.get(), stagingName.c_str(), parentFolder.get(), finalName.c_str(),
                             RENAME_NOREPLACE) != 0) {
            throw StorageFailure::conflict();
        }
    } catch (...) {
        staging.reset();
        struct stat standing {};
        bool ours = false;
        try {
            // Removal also goes by name, so it needs proof that the name still means our folder
            // and that the parent is unchanged. Errors of this proof are swallowed so that the
            // original one is rethrown below.
            ours = files_.fstatat(parentFolder.get(), stagingName.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 &&
                   sameFile(standing, stagingStatus) && CatalogFiles::directory(parent) == parentIdentity;
        } catch (...) {
            // A parent that cannot be proved the same keeps whatever stands in it.
            ours = false;
        }
        if (ours) {
            pathwalk::removeTree(files_, parentFolder.get(), stagingName);
            struct stat left {};
            // Only a definite ENOENT counts as removed; with any other answer the record is kept.
            if (files_.fstatat(parentFolder.get(), stagingName.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT) {
                record.release();  // else the next start removes what is left
            }
        }
        throw;
    }
    record.release();  // published: the staging name is gone

    try {
        // The rename is an entry in the parent folder, so the parent itself must be synced for the
        // new name to last through a crash.
        if (!synced(files_, parentFolder.get())) throw platform::PosixError::fromErrno("fsync " + parent.string());
        for (const auto& [path, content] : files) {
            if (CatalogFiles::read(files_, finalPath, path) != content) throw StorageFailure::interrupted();
        }
        CatalogFiles::validateParentDescriptor(files_, parentFolder.get(), parent, parentIdentity);
    } catch (...) {
        // The folder already stands under its final name and is not removed. Whatever the cause,
        // the caller gets one error that carries the path, so the user can find and check it.
        throw OLError::unsafe(kUnverifiedPrefix + finalPath.string() + kUnverifiedSuffix);
    }
    return finalPath;
}

}  // namespace selvarin
