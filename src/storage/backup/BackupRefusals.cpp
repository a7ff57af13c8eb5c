#include "storage/backup/BackupRefusals.h"

#include "platform/Error.h"
#include "platform/JsonTree.h"
#include "storage/backup/CatalogFiles.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/StateBackupFormat.h"
#include "storage/failures/StorageFailure.h"
#include "storage/persistence/StateMigration.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace selvarin::BackupRefusals {
namespace {

enum class ManifestFault { damaged, foreign, otherVersion, none };

// What is wrong with the manifest at `file`, as a person would say it. A
// manifest that cannot be read at all is told by the check's own words.
std::optional<ManifestFault> manifestFault(platform::FileSystem& files, const std::filesystem::path& file,
                                           const char* versionKey, const char* kindKey, const char* kind) {
    std::string bytes;
    try {
        bytes = StateMigration::checkedRead(files, file);
    } catch (...) {
        return std::nullopt;  // missing, a link, too large: the check said why
    }
    platform::Json manifest;
    try {
        manifest = platform::parseJson(bytes);
    } catch (...) {
        return ManifestFault::damaged;
    }
    if (!manifest.is_object()) return ManifestFault::foreign;
    const auto listed = manifest.find("files");
    if (listed == manifest.end() || !listed->is_array()) return ManifestFault::foreign;
    if (kindKey) {
        const auto named = manifest.find(kindKey);
        if (named == manifest.end() || !named->is_string() || named->get<std::string>() != kind)
            return ManifestFault::foreign;
    }
    const auto version = manifest.find(versionKey);
    if (version == manifest.end() || !version->is_number_integer()) return ManifestFault::foreign;
    if (version->get<std::int64_t>() != 1) return ManifestFault::otherVersion;
    return ManifestFault::none;
}

// `text` and that nothing was changed, with `failure` as its cause.
std::exception_ptr refusal(const std::string& text, const std::exception_ptr& failure) {
    try {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(text + "\n" + kNothingChanged));
        }
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

std::exception_ptr stateBackup(platform::FileSystem& files, const std::filesystem::path& folder,
                               const std::exception_ptr& failure) {
    const auto fault = manifestFault(files, folder / StateMigration::kManifestFile, "schemaVersion", nullptr, nullptr);
    const std::string own = describeError(failure);
    if (!fault) return refusal(own, failure);
    switch (*fault) {
        case ManifestFault::damaged: return refusal(kDamagedStateBackup, failure);
        case ManifestFault::foreign: return refusal(kForeignStateBackup, failure);
        case ManifestFault::otherVersion: return refusal(kOtherVersionStateBackup, failure);
        case ManifestFault::none: break;
    }
    // The manifest is a state backup's: the files beside it are what is wrong.
    if (own == StateMigration::kDigestMismatchMessage) return refusal(std::string(kChangedStateBackup) + "\n" + own, failure);
    return refusal(own, failure);
}

std::exception_ptr catalogPackage(platform::FileSystem& files, const std::filesystem::path& folder,
                                  const std::exception_ptr& failure) {
    const auto fault =
        manifestFault(files, folder / CatalogFiles::kManifestFile, "version", "kind", CatalogTransfer::kKind);
    const std::string own = describeError(failure);
    if (!fault) return refusal(own, failure);
    switch (*fault) {
        case ManifestFault::damaged: return refusal(kDamagedCatalog, failure);
        case ManifestFault::foreign: return refusal(kForeignCatalog, failure);
        case ManifestFault::otherVersion: return refusal(kOtherVersionCatalog, failure);
        case ManifestFault::none: break;
    }
    // The manifest is a catalog package's: a file that does not match it
    // reads as a conflict, which here is the package's, not the destination's.
    try {
        std::rethrow_exception(failure);
    } catch (const StorageFailure& storage) {
        if (storage.which() == StorageFailure::Case::conflict) return refusal(kChangedCatalog, failure);
    } catch (...) {
        // Any other failure is told in its own words below.
    }
    return refusal(own, failure);
}

}  // namespace selvarin::BackupRefusals
