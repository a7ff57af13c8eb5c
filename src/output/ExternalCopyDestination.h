// The destination folder of an external keep-copy: the folder the user chose
// outside the photo folder and the external data folder, opened with its own
// access, bound to the folder's storage identity when chosen, and checked
// before and during every run (the same folder, not inside or around the photo
// folder or the data folder, not a link, writable, enough room). Its read
// context lets the hashing reach the copies under it. One instance per chosen
// folder, shared by reference between the application and a running copy;
// nothing in it changes after it is made, so any thread may use it.
#pragma once

#include "model/ProjectRecord.h"
#include "output/ExternalCopyServices.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/recovery/CatalogRecoveryDestination.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace selvarin {

class ExternalCopyDestination final : public CatalogRecoveryDestination {
public:
    // The name that must resolve under the root; never created.
    static constexpr const char* kProbeName = ".selvarin-output-probe";

    // Opens the folder the user chose: links in its path resolved, a bookmark
    // of it made and resolved at once, access started, its identity read, its
    // read context registered, then validate with reserve 0. Throws
    // StorageFailure::bookmark for a test-only choice, BookmarkError,
    // AccessFailure::authorization when access is refused, the errors of
    // ExternalStorage::identity, and every failure of validate. Reads the disk.
    static std::shared_ptr<const ExternalCopyDestination> open(const std::filesystem::path& selected,
                                                               const ProjectRecord& project, bool testOnly,
                                                               const ExternalCopyServices& services);

    std::filesystem::path root() const override { return lease_->root(); }
    std::string identity() const override { return identity_; }
    const std::shared_ptr<ActiveProjectContext>& readContext() const noexcept { return readContext_; }

    // Re-checks the folder, in this order: the same identity
    // (StorageFailure::identity, or ::disconnected when nothing is there), not
    // overlapping the photo folder nor the external data folder
    // (AccessFailure::invalidPath; the data folder's own failures pass), a root
    // under which a name resolves (SafeProjectPath's refusals, a link among
    // them), and ExternalStorage::checkWrite with max(reserve, 4096) bytes.
    // Reads the disk.
    void validate(const ProjectRecord& project, std::int64_t reserve) const override;

    // The lower-case hex SHA-256 of a file below the root, opened without
    // following links. Throws the hasher's errors. Reads the disk.
    std::string sha256(const std::filesystem::path& file) const override;

    // Whether two folders are the same or one holds the other, links in both
    // resolved; a sibling whose name merely begins with the other's does not
    // overlap. Reads links on the disk.
    static bool overlap(const std::filesystem::path& a, const std::filesystem::path& b);

    ExternalCopyDestination(std::shared_ptr<ProjectAccessLease> lease, std::string identity,
                            std::shared_ptr<ActiveProjectContext> readContext, ExternalCopyServices services);
    ExternalCopyDestination(const ExternalCopyDestination&) = delete;
    ExternalCopyDestination& operator=(const ExternalCopyDestination&) = delete;

private:
    const std::shared_ptr<ProjectAccessLease> lease_;
    const std::string identity_;
    const std::shared_ptr<ActiveProjectContext> readContext_;
    const ExternalCopyServices services_;
};

}  // namespace selvarin
