// A keep-copy destination as a plain chosen folder: its storage identity is
// taken when it is chosen, and it stays usable while the folder at that path
// keeps that identity. Files below it are hashed through the file calls given,
// opened from the folder without following links. Immutable: any thread.
#pragma once

#include "platform/FileSystem.h"
#include "storage/recovery/CatalogRecoveryDestination.h"

#include <filesystem>
#include <memory>
#include <string>

namespace selvarin {

class FolderRecoveryDestination final : public CatalogRecoveryDestination {
public:
    // Reads the folder's identity. Throws the errors of ExternalStorage::identity
    // (nothing there, not a folder, a link). `files` must outlive the object.
    FolderRecoveryDestination(platform::FileSystem& files, std::filesystem::path folder);

    std::filesystem::path root() const override { return folder_; }
    std::string identity() const override { return identity_; }
    // StorageFailure::identity when the folder at the path is another one now.
    void validate(const ProjectRecord& project, std::int64_t reserve) const override;
    std::string sha256(const std::filesystem::path& file) const override;

private:
    platform::FileSystem& files_;
    std::filesystem::path folder_;
    std::string identity_;
};

}  // namespace selvarin
