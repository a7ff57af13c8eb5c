/*
 * Builds the service set from its parts and hands out views of it: access gives plain pointers
 * into the set, persistence gives its shared services and a pointer to the file calls.
 */
#include "storage/locations/AppServices.h"

#include <stdexcept>

namespace selvarin {
namespace {

// Checked before any member is built over the parts.
AppServices::Parts complete(AppServices::Parts parts) {
    // Runs in the initializer of parts_, so the dereferences in storageEnvironment and the
    // header's accessors meet no null part.
    if (!parts.bookmarks || !parts.preferences || !parts.clock || !parts.now || !parts.freeSpace || !parts.files) {
        throw std::invalid_argument("AppServices needs every part");
    }
    return parts;
}

ExternalStorage::Environment storageEnvironment(const AppServices::Parts& parts) {
    ExternalStorage::Environment environment = ExternalStorage::Environment::system(parts.folders, *parts.bookmarks, *parts.files);
    // Replaces the probe that system put in, so root's write check asks the one given in the
    // parts.
    environment.freeSpace = parts.freeSpace;
    return environment;
}

}  // namespace

AppServices::Parts AppServices::systemParts(platform::Folders folders, std::shared_ptr<platform::FileSystem> files,
                                            std::shared_ptr<platform::PreferenceStore> preferences) {
    return Parts{std::move(folders),
                 std::make_shared<platform::SystemBookmarks>(),
                 std::move(preferences),
                 std::make_shared<platform::SystemClock>(),
                 [] { return platform::Date::now(); },
                 ExternalStorage::fileSystemFreeSpace,
                 std::move(files)};
}

// The members are built in declaration order: storage_ points into parts_ and locations_ refers to
// storage_, so reordering the declarations would break construction.
AppServices::AppServices(Parts parts)
    : parts_(complete(std::move(parts))),
      storage_(storageEnvironment(parts_)),
      resolver_(std::make_shared<ProjectResourceResolver>()),
      locations_(std::make_shared<AppPersistenceLocations>(storage_)) {}

ProjectAccessServices AppServices::access() noexcept {
    ProjectAccessServices services;
    services.resolver = resolver_.get();
    services.storage = &storage_;
    services.bookmarks = parts_.bookmarks.get();
    services.files = parts_.files.get();
    return services;
}

PersistenceService::Services AppServices::persistence() const {
    // Sharing locations_ does not keep storage_ alive, as it holds a plain reference to it.
    return {locations_, resolver_, parts_.preferences, parts_.files.get()};
}

}  // namespace selvarin
