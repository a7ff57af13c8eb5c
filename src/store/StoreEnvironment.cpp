#include "store/StoreEnvironment.h"

#include "imaging/PressureStallMemorySource.h"
#include "storage/locations/AppServices.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/persistence/BrowseFavoritesFile.h"

#include <utility>

namespace selvarin {

StoreEnvironment StoreEnvironment::of(AppServices& services, platform::MainQueue& mainQueue, AppStoreHooks hooks) {
    StoreEnvironment environment;
    environment.persistence = services.persistence();
    environment.mainQueue = &mainQueue;
    environment.hooks = hooks;
    environment.now = services.now();
    environment.recentProjectsFile = RecentProjectRegistry::defaultURL(services.storage());
    environment.browseFavoritesFile = BrowseFavoritesFile::defaultURL(services.folders());
    environment.transfer.files = &services.files();
    environment.transfer.storage = &services.storage();
    environment.transfer.preferences = &services.preferences();
    environment.transfer.bookmarks = &services.bookmarks();
    imaging::PressureStallMemorySource::Options pressure;
    pressure.mainQueue = &mainQueue;
    pressure.files = imaging::PressureStallMemorySource::systemFiles();
    environment.memoryPressure = std::make_shared<imaging::PressureStallMemorySource>(std::move(pressure));
    ExternalStorage* storage = &services.storage();
    const platform::Folders folders = services.folders();
    imaging::PreparedPreviewStore::Location previews;
    previews.cacheSupport = [storage, folders] {
        return storage->mode().local() ? folders.cacheFolder() : AppStorageLocations::cacheSupport(*storage);
    };
    previews.selectionKey = [storage] { return storage->previewSelectionKey(); };
    environment.preparedPreviews = std::make_shared<imaging::PreparedPreviewStores>(previews, services.files());
    return environment;
}

}  // namespace selvarin
