/*
 * Ties a chosen folder to the identity it had at construction and hashes files below it.
 * `validate` reads the identity again and compares, while `sha256` gives the hasher a read-only
 * access limited to that folder.
 */
#include "storage/recovery/FolderRecoveryDestination.h"

#include "storage/access/ResourceAccess.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/FileHasher.h"
#include "storage/files/PathText.h"
#include "storage/locations/ExternalStorage.h"

namespace selvarin {

namespace {

// Access to the one destination folder, for the hasher's lookup.
class FolderAccess final : public ResourceAccess, public ResourceContext {
public:
    explicit FolderAccess(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root() const override { return root_; }
    std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool writing) override {
        // Both paths are standardized before the comparison, so a ".." in `file` cannot make an
        // outside path look covered.
        if (writing || !pathtext::covers(pathtext::standardized(root_), pathtext::standardized(file)))
            throw AccessFailure::authorization();
        // The context holds its own copy of the root, so it may outlive this access.
        return std::make_shared<FolderAccess>(root_);
    }

private:
    std::filesystem::path root_;
};

}  // namespace

FolderRecoveryDestination::FolderRecoveryDestination(platform::FileSystem& files, std::filesystem::path folder)
    : files_(files), folder_(std::move(folder)), identity_(ExternalStorage::identity(folder_)) {}

void FolderRecoveryDestination::validate(const ProjectRecord&, std::int64_t) const {
    if (ExternalStorage::identity(folder_) != identity_) throw StorageFailure::identity();
}

std::string FolderRecoveryDestination::sha256(const std::filesystem::path& file) const {
    FolderAccess access(folder_);
    return FileHasher::sha256(files_, file, access);
}

}  // namespace selvarin
