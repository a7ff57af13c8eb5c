/*
 * Chooses between the internal support folder and the checked external root for each kind of data,
 * asking ExternalStorage for the mode at every call so that a switch takes effect at once.
 */
#include "storage/locations/AppStorageLocations.h"

#include "platform/Folders.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/files/SafeProjectPath.h"

namespace selvarin::AppStorageLocations {
namespace {

// The external root and the components below it, each resolved under the one above.
std::filesystem::path externalOrLocal(ExternalStorage& storage, std::initializer_list<const char*> external,
                                      const char* local) {
    // False also after a failed activation or during a handoff; root then throws, which keeps data
    // out of the local folder.
    if (storage.mode().local()) {
        std::filesystem::path folder = storage.internalSupport();
        if (local) folder /= local;
        return folder;
    }
    std::filesystem::path folder = storage.root(false, 0);
    // For "Data", "Projects" this resolves Data under the root, then Projects under that result,
    // so each step gets its own path check.
    for (const char* component : external) folder = SafeProjectPath::resolve(component, folder);
    return folder;
}

}  // namespace

std::filesystem::path internalSupport(const platform::Folders& folders) { return folders.dataFolder(); }

std::filesystem::path support(ExternalStorage& storage) { return externalOrLocal(storage, {"Data"}, nullptr); }

std::filesystem::path projects(ExternalStorage& storage) {
    return externalOrLocal(storage, {"Data", "Projects"}, kLocalProjectsFolder);
}

std::filesystem::path cacheSupport(ExternalStorage& storage) {
    return externalOrLocal(storage, {"PreviewCache"}, nullptr);
}

std::filesystem::path diagnosticLocalProjects(const platform::Folders& folders) {
    // Uses dataPath, not the dataFolder call of internalSupport, which would create the folder.
    return folders.dataPath() / kLocalProjectsFolder;
}

}  // namespace selvarin::AppStorageLocations
