/*
 * Opens the saved data folder once and checks it again each time root is called, before its path
 * is handed out. load reads the selection, resolves its bookmark and keeps either a lease or an
 * activation error. root rethrows that error, or compares the folder's identity and catalog with
 * the selection. validateBinding builds on root to tie a project's recovery record to its photo
 * folder, and remembers what passed. load and checkedRoot count on their callers holding the
 * recursive lock.
 */
#include "storage/locations/ExternalStorage.h"

#include "platform/JsonTree.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "model/ProjectRecord.h"
#include "model/RecoverySnapshot.h"
#include "model/StorageBinding.h"
#include "platform/FileIdentity.h"
#include "platform/FileIdentityRule.h"
#include "storage/locations/AppStorageLocations.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/PosixError.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/RecordFileRead.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/access/SourceFingerprint.h"
#include "storage/persistence/StateMigration.h"
#include "storage/failures/StorageFailure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace selvarin {
namespace {

using platform::Json;
using platform::JsonReader;

bool nothingAt(const std::string& path) {
    struct stat status {};
    // ENOENT alone counts as absent; a refused permission, for example, does not prove that the
    // folder is gone.
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

std::optional<StorageBinding> snapshotBinding(const std::string& bytes) {
    const Json value = platform::parseJson(bytes);
    // A snapshot without a binding gives none here, which validateBinding refuses.
    return RecoverySnapshot::fromJson(JsonReader(value, platform::JsonCoding::iso8601())).storageBinding;
}

}  // namespace

std::optional<std::uint64_t> ExternalStorage::fileSystemFreeSpace(const std::filesystem::path& folder) {
    return platform::freeSpace(folder);
}

ExternalStorage::Environment ExternalStorage::Environment::system(const platform::Folders& folders,
                                                                  const platform::BookmarkService& bookmarks,
                                                                  platform::FileSystem& files) {
    Environment environment;
    environment.files = &files;
    // Captures a copy of the folders, so this function does not depend on the caller's object
    // staying alive.
    environment.internalSupport = [folders] { return AppStorageLocations::internalSupport(folders); };
    environment.bookmarks = &bookmarks;
    environment.freeSpace = fileSystemFreeSpace;
    return environment;
}

ExternalStorage::ExternalStorage(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.internalSupport || !environment_.bookmarks || !environment_.freeSpace || !environment_.files) {
        throw std::invalid_argument("ExternalStorage needs its whole environment");
    }
}

void ExternalStorage::load() {
    if (loaded_) return;
    // Set before the attempt, so a failure is kept as well and later calls do not try again.
    loaded_ = true;
    try {
        const std::filesystem::path file = environment_.internalSupport() / kSelectionFile;
        const auto bytes = RecordFileRead::readIfPresent(*environment_.files, file, kMaxSelectionBytes);
        // No selection file means plain local mode: neither a selection nor an error is set.
        if (!bytes) return;
        const Json value = platform::parseJson(*bytes);
        StorageSelection selection = StorageSelection::fromJson(JsonReader(value, platform::JsonCoding::platformDefault()));
        if (selection.version != StorageSelection::kVersion) throw StorageFailure::bookmark();
        // Stored before the remaining checks, so that after a later failure the saved path is
        // still there for displayPath and for the choice of error below.
        selection_ = selection;
        if (selection.testOnly) throw StorageFailure::bookmark();
        const platform::ResolvedBookmark resolved = environment_.bookmarks->resolve(selection.bookmark);
        const bool started = environment_.bookmarks->startAccess(resolved.path);
        auto lease = ProjectAccessLease::make(resolved.path, started);
        if (!started) throw StorageFailure::bookmark();
        // Reached after access has started, so a failed load leaves lease_ empty.
        lease_ = std::move(lease);
    } catch (const std::exception&) {
        // The one report of a failed activation; it is not retried in this process.
        if (selection_ && nothingAt(selection_->path)) {
            activationError_ = std::make_exception_ptr(StorageFailure::disconnected());
        } else {
            activationError_ = std::make_exception_ptr(StorageFailure::bookmark());
        }
    }
}

bool ExternalStorage::configured() { return !mode().local(); }

ExternalStorage::Mode ExternalStorage::mode() {
    std::lock_guard guard(lock_);
    load();
    return {selection_.has_value(), activationError_ != nullptr, handoffInProgress_};
}

std::filesystem::path ExternalStorage::root(bool writing, std::int64_t reserve) {
    std::lock_guard guard(lock_);
    load();
    return checkedRoot(writing, reserve);
}

// Needs the lock held and load done. The handoff test comes first, so a request during a switch
// reports interrupted even when an activation error is stored.
std::filesystem::path ExternalStorage::checkedRoot(bool writing, std::int64_t reserve) {
    if (handoffInProgress_) throw StorageFailure::interrupted();
    if (activationError_) std::rethrow_exception(activationError_);
    // Plain local mode ends here too, so callers that support it must ask mode before asking for
    // the root.
    if (!selection_ || !lease_) throw StorageFailure::bookmark();
    const std::filesystem::path folder = lease_->root();
    try {
        LightroomLinkExport::validateLocalDestination(folder);
    } catch (const LightroomLinkFailure&) {
        // Translated so that callers see an unsafe place as a StorageFailure like the other
        // refusals.
        throw StorageFailure::unsafeLocation();
    }
    identity(folder);  // refuses a folder that is gone or not a folder
    if (!platform::sameIdentity(selection_->identity, folder)) throw StorageFailure::identity();
    const std::filesystem::path catalog = SafeProjectPath::resolve(kCatalogFile, folder);
    const auto bytes = RecordFileRead::readIfPresent(*environment_.files, catalog, kMaxCatalogBytes);
    if (!bytes) throw platform::PosixError(ENOENT, "open " + std::string(kCatalogFile));
    const Json value = platform::parseJson(*bytes);
    // The folder can be the same one while its catalog has been replaced, so the catalog's UUID
    // must match as well.
    if (JsonReader(value).asUuid() != selection_->catalogID) throw StorageFailure::identity();
    if (writing) checkWrite(folder, reserve, environment_.freeSpace);
    return folder;
}

std::string ExternalStorage::identity(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) throw StorageFailure::disconnected();
    if (!S_ISDIR(status.st_mode)) throw StorageFailure::identity();
    const std::string text = platform::storageIdentity(folder);
    const std::size_t colon = text.rfind(':');
    // A text such as "ab:17" passes with its colon at 2; ":17" has nothing before the colon and is
    // refused, as is a text with no colon.
    if (colon == 0 || colon == std::string::npos) throw StorageFailure::identity();
    return text;
}

void ExternalStorage::checkWrite(const std::filesystem::path& folder, std::int64_t reserve) {
    checkWrite(folder, reserve, fileSystemFreeSpace);
}

void ExternalStorage::checkWrite(const std::filesystem::path& folder, std::int64_t reserve,
                                 const FreeSpaceProbe& freeSpace) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) throw StorageFailure::disconnected();
    // The mode bits are tested separately because access succeeds for the superuser even on a
    // folder with mode 0555.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(folder.c_str(), W_OK) != 0) {
        throw StorageFailure::readOnly();
    }
    const std::optional<std::uint64_t> free = freeSpace(folder);
    // A reserve of 0 still needs 4096 bytes; with 8192, a folder with 8191 free is refused. The
    // minimum also keeps the cast below from seeing a negative number. A probe without an answer
    // lets the write go on.
    const std::int64_t needed = std::max(reserve, kMinimumFreeBytes);
    if (free && *free < static_cast<std::uint64_t>(needed)) throw StorageFailure::capacity();
}

void ExternalStorage::validateBinding(const ProjectRecord& project, bool creating, bool full) {
    if (mode().local()) return;
    // The reserve counts just when creating, since root calls checkWrite for writing alone.
    const std::filesystem::path folder = root(creating, 8192);
    const std::filesystem::path data = SafeProjectPath::resolve("Data", folder);
    const std::filesystem::path photoRoot(project.projectRootPath);
    const std::string photoIdentity = identity(photoRoot);

    std::lock_guard guard(lock_);
    if (!full) {
        const auto known = validatedRoots_.find(project.projectID);
        // A photo folder replaced at the same path has another identity, so it misses this
        // shortcut and the record is read again.
        if (known != validatedRoots_.end() && known->second == photoIdentity) return;
    }
    const std::filesystem::path snapshot =
        SafeProjectPath::resolve("Projects/" + project.projectID.text() + ".recovery.json", data);
    std::error_code error;
    // Links are not followed, so a dangling link counts as a record that is present and goes on to
    // the read.
    const auto status = std::filesystem::symlink_status(snapshot, error);
    if (error || !std::filesystem::exists(status)) {
        if (creating) return;
        throw StorageFailure::identity();
    }
    const std::string bytes = StateMigration::checkedRead(*environment_.files, snapshot);
    const std::optional<StorageBinding> binding = snapshotBinding(bytes);
    if (!binding) throw StorageFailure::identity();
    if (binding->version != 1 || binding->projectID != project.projectID) throw StorageFailure::identity();
    if (!platform::sameIdentity(binding->photoRootIdentity, photoRoot)) throw StorageFailure::identity();
    // The fingerprint is computed after the cheaper checks and for full alone; a remembered
    // success from a quick check never stands in for it.
    if (full && SourceFingerprint::binding(project).fingerprint != binding->fingerprint) {
        throw StorageFailure::identity();
    }
    // Stored after either kind of check, so a full success also serves later quick ones.
    validatedRoots_[project.projectID] = photoIdentity;
}

std::string ExternalStorage::displayPath() {
    std::lock_guard guard(lock_);
    load();
    // The folder actually opened comes before the saved path, which is shown when activation
    // failed after the selection was read.
    if (lease_) return lease_->root().string();
    if (selection_) return selection_->path;
    if (activationError_) return kUnreadableSettingText;
    return kLocalText;
}

std::string ExternalStorage::previewSelectionKey() {
    std::lock_guard guard(lock_);
    load();
    if (activationError_) std::rethrow_exception(activationError_);
    if (!selection_) return "legacy";
    if (!lease_) throw StorageFailure::bookmark();
    // A change of catalog, folder identity or path gives a new key, so previews prepared for one
    // location are not taken for another's.
    return selection_->catalogID.text() + "|" + selection_->identity + "|" + lease_->root().string();
}

DiagnosticStorageConfiguration ExternalStorage::diagnosticConfiguration() {
    std::lock_guard guard(lock_);
    DiagnosticStorageConfiguration configuration;
    // Reports unloaded rather than calling load, so asking for the status does not open the
    // folder.
    if (!loaded_) return configuration;
    if (!selection_ && !activationError_) {
        configuration.mode = DiagnosticStorageConfiguration::Mode::local;
        return configuration;
    }
    configuration.mode = DiagnosticStorageConfiguration::Mode::external;
    if (lease_) {
        configuration.root = lease_->root();
    } else if (selection_) {
        configuration.root = std::filesystem::path(selection_->path);
    }
    // A root may be given while this is false: after a failed activation it is the saved path,
    // with no lease to keep it open.
    configuration.canProbe = !activationError_ && lease_ && !handoffInProgress_;
    configuration.lease = lease_;
    return configuration;
}

std::optional<StorageSelection> ExternalStorage::selection() {
    std::lock_guard guard(lock_);
    load();
    return selection_;
}

std::shared_ptr<ProjectAccessLease> ExternalStorage::lease() {
    std::lock_guard guard(lock_);
    load();
    return lease_;
}

void ExternalStorage::installSelection(StorageSelection selection, std::shared_ptr<ProjectAccessLease> lease) {
    std::lock_guard guard(lock_);
    // Keeps a later load from reading the file and overwriting the installed choice. The handoff
    // flag is left as it is, so a caller that set it must clear it before root works again.
    loaded_ = true;
    selection_ = std::move(selection);
    lease_ = std::move(lease);
    activationError_ = nullptr;
    validatedRoots_.clear();
}

void ExternalStorage::setHandoffInProgress(bool inProgress) {
    std::lock_guard guard(lock_);
    // Also makes mode non-local when nothing is selected, so the data roots fail during the switch
    // instead of giving the local folder.
    handoffInProgress_ = inProgress;
}

void ExternalStorage::forgetValidatedRoots() {
    std::lock_guard guard(lock_);
    validatedRoots_.clear();
}

std::string ExternalStorage::encodeSelection(const StorageSelection& selection) {
    return platform::writeJson(selection.toJson(), platform::JsonWriteOptions::platformDefault());
}

std::string ExternalStorage::encodeCatalogIdentity(const platform::Uuid& catalogID) {
    // The catalog file is a bare JSON string, the form checkedRoot reads back with asUuid.
    return platform::writeJson(Json(catalogID.text()), platform::JsonWriteOptions::platformDefault());
}

}  // namespace selvarin
