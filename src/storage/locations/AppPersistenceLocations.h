// The data locations of the running application for persistence: the external
// data folder service, the application's data roots, the photo-folder
// fingerprint and the open folders' identity checks. Safe for concurrent use
// (the external data folder service takes its own lock).
#pragma once

#include "storage/locations/ExternalStorage.h"
#include "storage/locations/PersistenceLocations.h"

namespace selvarin {

class AppPersistenceLocations final : public PersistenceLocations {
public:
    // `storage` must outlive this object.
    explicit AppPersistenceLocations(ExternalStorage& storage) : storage_(storage) {}

    bool externalConfigured() override { return storage_.configured(); }
    std::filesystem::path projects() override;
    std::filesystem::path internalSupport() override;
    std::filesystem::path externalRoot(bool writing, std::uint64_t reserve) override;
    StorageBinding binding(const ProjectRecord& project) override;
    void validateBinding(const ProjectRecord& project, bool creating, bool full) override;
    void validateIdentity(const ResourceContext& context, const ProjectRecord& project) override;

private:
    ExternalStorage& storage_;
};

}  // namespace selvarin
