// The services the application runs on, made once at start-up and handed to
// whatever needs them: nothing in the program finds a service by itself. The
// application builds the real set (`systemParts`); tests build their own over
// temporary folders and fakes. Each service is as safe for concurrent use as
// its own header says; the set is built and destroyed on the main thread and
// must outlive everything it was handed to.
#pragma once

#include "platform/Bookmark.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/PreferenceStore.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/locations/AppPersistenceLocations.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/PersistenceService.h"

#include <functional>
#include <memory>

namespace selvarin {

class AppServices {
public:
    // What the set is made of; every part must be given.
    struct Parts {
        platform::Folders folders;
        std::shared_ptr<const platform::BookmarkService> bookmarks;
        // The process's one file-backed store of folders.preferencesFile(),
        // opened by the application (or its in-memory stand-in when the file
        // cannot be opened). No other store of that file may exist in the process.
        std::shared_ptr<platform::PreferenceStore> preferences;
        std::shared_ptr<const platform::Clock> clock;  // monotonic
        std::function<platform::Date()> now;           // the wall clock
        ExternalStorage::FreeSpaceProbe freeSpace;
        // Every file call of the records, grants and preferences goes through it.
        std::shared_ptr<platform::FileSystem> files;
    };

    // The system's own parts over `folders`, the application's `preferences`
    // and the file calls `files` (the ones the preferences were opened with):
    // the system bookmarks, the steady and wall clocks and the file system's
    // free space.
    static Parts systemParts(platform::Folders folders, std::shared_ptr<platform::FileSystem> files,
                             std::shared_ptr<platform::PreferenceStore> preferences);

    // Loads nothing and touches no disk. Throws std::invalid_argument when a
    // part is missing.
    explicit AppServices(Parts parts);
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    const platform::Folders& folders() const noexcept { return parts_.folders; }
    const platform::BookmarkService& bookmarks() const noexcept { return *parts_.bookmarks; }
    platform::PreferenceStore& preferences() const noexcept { return *parts_.preferences; }
    const platform::Clock& clock() const noexcept { return *parts_.clock; }
    const std::function<platform::Date()>& now() const noexcept { return parts_.now; }
    platform::FileSystem& files() const noexcept { return *parts_.files; }

    // The external data folder service over the data folder of `folders`.
    ExternalStorage& storage() noexcept { return storage_; }
    // The registry of open folder contexts every photo and record lookup asks.
    ProjectResourceResolver& resolver() noexcept { return *resolver_; }

    // What folder access works with: this set's resolver, data folder service
    // and bookmarks; the grants file in the internal support folder.
    ProjectAccessServices access() noexcept;
    // What persistence works with: the data locations over this set's data
    // folder service, its resolver and its one preference store. The same
    // objects at every call.
    PersistenceService::Services persistence() const;

private:
    Parts parts_;
    ExternalStorage storage_;
    std::shared_ptr<ProjectResourceResolver> resolver_;
    std::shared_ptr<AppPersistenceLocations> locations_;
};

}  // namespace selvarin
