// The destination folder of an external keep-copy, chosen again by the user
// when a recovery candidate carries that copy's journal: what the install asks
// of it before it reopens the journal. The keep-copy service's destination
// implements it; FolderRecoveryDestination is the plain folder form the store
// builds from the chosen folder. Implementations are safe for concurrent use.
#pragma once

#include "model/ProjectRecord.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace selvarin {

class CatalogRecoveryDestination {
public:
    virtual ~CatalogRecoveryDestination() = default;

    // The destination folder.
    virtual std::filesystem::path root() const = 0;
    // Its storage identity ("<volume UUID>:<inode>") when it was chosen.
    virtual std::string identity() const = 0;
    // Refuses the folder for `project` now (gone, another folder, unsafe).
    // Reads the disk.
    virtual void validate(const ProjectRecord& project, std::int64_t reserve) const = 0;
    // The lower-case hex SHA-256 of the file at `file` below root(). Reads the disk.
    virtual std::string sha256(const std::filesystem::path& file) const = 0;
};

}  // namespace selvarin
