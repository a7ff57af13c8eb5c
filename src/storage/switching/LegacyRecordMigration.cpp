/*
 * Takes a project's older records through four stages whose order matters: check them against the
 * photos, copy the older files into a new backup folder, import the records as the external
 * snapshot, then look the project up again through the same persistence service. The checks
 * precede the first copy, so records that do not fit their photos leave no backup behind. The
 * import follows the backup, so a snapshot appears only once the older files have been copied.
 * Failures pass to the caller as exceptions, with no rollback here.
 */
#include "storage/switching/LegacyRecordMigration.h"

#include "storage/switching/ExternalSnapshotImport.h"

#include "model/MetadataReader.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/PathWalk.h"
#include "storage/files/RecordFileRead.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/recovery/CatalogRecovery.h"

#include <sys/stat.h>

#include <vector>

namespace selvarin::LegacyRecordMigration {
namespace {

namespace fs = std::filesystem;

// 128 MiB (128 * 1024 * 1024), the bound given to each record read here, older files and copies
// alike.
constexpr std::size_t kMaxRecordBytes = 134217728;

// The photos of a folder whose record paths were checked to stay inside it.
class FolderPhotos final : public PhotoAccessCheck {
public:
    // Root and file are both made absolute and normalized, so that the text prefix test below
    // compares like with like.
    explicit FolderPhotos(fs::path root) : root_(fs::absolute(std::move(root)).lexically_normal()) {}
    bool permitsReading(const fs::path& file) const override {
        const std::string path = fs::absolute(file).lexically_normal().string();
        // The added slash ends the folder name: with the root "/photos", "/photos/a.jpg" passes
        // and "/photos-old/a.jpg" does not.
        return path.starts_with(root_.string() + "/");
    }

private:
    fs::path root_;
};

// An absent file becomes ENOENT, so a record that vanishes between being listed and being read
// stops the migration instead of silently missing from the backup.
std::string readWhole(platform::FileSystem& files, const fs::path& file) {
    auto bytes = RecordFileRead::readIfPresent(files, file, kMaxRecordBytes);
    if (!bytes) throw platform::PosixError(ENOENT, "open " + file.string());
    return std::move(*bytes);
}

// Looks at the entry itself: a link with a missing target still counts as there, and so goes on to
// the path check and the read instead of being skipped.
bool entryAt(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

void checkPhotos(const ProjectRecord& project, const fs::path& root) {
    const FolderPhotos access(root);
    for (const AssetRecord& asset : project.assets) {
        // Without a raw capture time the photo is not opened at all, so its camera fields go
        // unchecked too.
        if (!asset.captureTime.raw) continue;
        const PhotoMetadata read = MetadataReader::read(root / asset.currentRelativePath, access);
        if (read.captureTime.raw != asset.captureTime.raw) throw StorageFailure::identity();
        // A camera field the record lacks is not compared; one it has must equal the photo's, so a
        // photo without that field is refused.
        if (asset.cameraModel && read.cameraModel != asset.cameraModel) throw StorageFailure::identity();
        if (asset.cameraSerial && read.cameraSerial != asset.cameraSerial) throw StorageFailure::identity();
    }
}

fs::path migrate(const Services& services, const OlderRecords& older, const std::optional<LocalViewResume>& view) {
    const ProjectRecord& project = older.project;
    services.persistence.validateWorkflowAndBackup(project);
    ProjectResourceResolver::validate(project, older.root);
    checkPhotos(project, older.root);

    const fs::path data = SafeProjectPath::resolve("Data", services.storage.root(true, kReserve));
    // The random part gives each run its own folder, so a retry does not mix its copies with those
    // of a failed run.
    const fs::path backup = data / "Backups" / (CatalogRecovery::kMigrationBackupPrefix + platform::Uuid::random().text());
    platform::FileSystem& files = services.files;

    // The older local records of the project, as they are.
    const fs::path local = services.internalSupport / "Ostrelle" / "Projects";
    std::vector<std::string> names;
    try {
        const UniqueFd folder = pathwalk::openDirectory(files, local.string(), false);
        if (files.listDirectory(folder.get(), names) != 0) names.clear();
    } catch (const std::exception&) {
        names.clear();  // no older local folder: nothing to copy from it
    }
    // The dot closes the ID: "<ID>.recovery.json" is taken, "<ID>-old.json" is not.
    const std::string prefix = project.projectID.text() + ".";
    for (const std::string& name : names) {
        if (!name.starts_with(prefix)) continue;
        AtomicRecordWriter::write(files, readWhole(files, local / name), backup / "Local" / name, data, false);
    }

    // The records in the photo folder's records folder.
    const fs::path records = older.root / project.recordsRelativePath;
    for (const char* name : kRecordFiles) {
        // A records folder need not hold all the names; those absent are passed over.
        if (!entryAt(records / name)) continue;
        const fs::path file = SafeProjectPath::resolve(project.recordsRelativePath + "/" + name, older.root);
        const std::string bytes = readWhole(files, file);
        const fs::path copy = backup / "PhotoRecords" / name;
        AtomicRecordWriter::write(files, bytes, copy, data, false);
        // Compared with the bytes read from the source, before the import begins, so a damaged
        // copy ends the migration while no snapshot has been written.
        if (readWhole(files, copy) != bytes) throw StorageFailure::interrupted();
    }

    ExternalSnapshotImport::importExternalSnapshot(services.persistence, project, older.extra, older.history, view);
    // Searches by photo folder and project ID, as a lookup and not by the path just written, and
    // requires the whole project record to be equal.
    const auto found = services.persistence.findLocalValidated(older.root.string(), project.projectID, std::nullopt);
    if (!found || *found != project) throw StorageFailure::interrupted();
    return backup;
}

}  // namespace selvarin::LegacyRecordMigration
