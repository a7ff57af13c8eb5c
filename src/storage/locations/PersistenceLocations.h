// What persistence and the record guards ask of the data locations: whether an
// external data folder is configured, the Projects folder of the current data
// location, the internal support folder and the checked external root. The
// external data folder service implements it; until it does, LocalPersistence-
// Locations serves plain local mode. Implementations are safe for concurrent use.
#pragma once

#include "model/StorageBinding.h"
#include "storage/access/ResourceAccess.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace selvarin {

struct ProjectRecord;

class PersistenceLocations {
public:
    virtual ~PersistenceLocations() = default;

    // True while an external data folder is selected, failed to activate or is
    // being switched to.
    virtual bool externalConfigured() = 0;
    // The Projects folder of the current data location; not created. Throws the
    // external root's failure in external mode.
    virtual std::filesystem::path projects() = 0;
    // The application's own support folder, created when missing.
    virtual std::filesystem::path internalSupport() = 0;
    // The checked root of the external data folder; with `writing`, also
    // writable with `reserve` bytes free. Throws StorageFailure.
    virtual std::filesystem::path externalRoot(bool writing, std::uint64_t reserve) = 0;
    // The binding of the project's photo folder as it is now. Reads the disk.
    virtual StorageBinding binding(const ProjectRecord& project) = 0;
    // In external mode: the project's snapshot there must be bound to its photo
    // folder (StorageFailure::identity otherwise). Local mode returns at once.
    virtual void validateBinding(const ProjectRecord& project, bool creating, bool full) = 0;
    // Throws AccessFailure::identity unless `project` belongs to the open
    // folder `context`: its root path and every relative path inside it.
    virtual void validateIdentity(const ResourceContext& context, const ProjectRecord& project) = 0;
};

// Plain local mode: the support folder is the one given (the application's is
// its data folder); the Projects folder is "Ostrelle/Projects" in it. No
// external data folder.
class LocalPersistenceLocations final : public PersistenceLocations {
public:
    explicit LocalPersistenceLocations(std::filesystem::path supportFolder) : support_(std::move(supportFolder)) {}

    bool externalConfigured() override { return false; }
    std::filesystem::path projects() override;
    std::filesystem::path internalSupport() override;
    std::filesystem::path externalRoot(bool writing, std::uint64_t reserve) override;
    StorageBinding binding(const ProjectRecord& project) override;
    void validateBinding(const ProjectRecord&, bool, bool) override {}
    void validateIdentity(const ResourceContext& context, const ProjectRecord& project) override;

private:
    std::filesystem::path support_;
};

}  // namespace selvarin
