#include "storage/locations/AppStorageLocations.h"

#include "platform/FilePreferenceStore.h"
#include "platform/Folders.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/files/SafeProjectPath.h"

namespace selvarin::AppStorageLocations {
namespace {

// The external root and the components below it, each resolved under the one above.
std::filesystem::path externalOrLocal(ExternalStorage& storage, std::initializer_list<const char*> external,
                                      const char* local) {
    if (storage.mode().local()) {
        std::filesystem::path folder = storage.internalSupport();
        if (local) folder /= local;
        return folder;
    }
    std::filesystem::path folder = storage.root(false, 0);
    for (const char* component : external) folder = SafeProjectPath::resolve(component, folder);
    return folder;
}

}  // namespace

platform::PreferenceStore& defaults() {
    static platform::FilePreferenceStore store(platform::Folders::fromEnvironment().preferencesFile());
    return store;
}

std::filesystem::path internalSupport() { return platform::Folders::fromEnvironment().dataFolder(); }

std::filesystem::path support() { return support(ExternalStorage::shared()); }
std::filesystem::path support(ExternalStorage& storage) { return externalOrLocal(storage, {"Data"}, nullptr); }

std::filesystem::path projects() { return projects(ExternalStorage::shared()); }
std::filesystem::path projects(ExternalStorage& storage) {
    return externalOrLocal(storage, {"Data", "Projects"}, kLocalProjectsFolder);
}

std::filesystem::path cacheSupport() { return cacheSupport(ExternalStorage::shared()); }
std::filesystem::path cacheSupport(ExternalStorage& storage) {
    return externalOrLocal(storage, {"PreviewCache"}, nullptr);
}

std::filesystem::path diagnosticLocalProjects() {
    return platform::Folders::fromEnvironment().dataPath() / kLocalProjectsFolder;
}

}  // namespace selvarin::AppStorageLocations
