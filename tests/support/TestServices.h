// The application's services for a test: folders under a temporary home of
// the test's own, an in-memory preference store, a fake steady clock and a
// wall clock the test sets; bookmarks over an empty mount table unless the test
// passes its own, and the file system's free space.
#pragma once

#include "platform/FakeClock.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/PosixFileSystem.h"
#include "storage/locations/AppServices.h"
#include "support/TempFolder.h"

#include <memory>
#include <vector>

namespace selvarin::testing {

class TestServices {
public:
    explicit TestServices(std::shared_ptr<const platform::BookmarkService> bookmarks = nullptr)
        : services_(parts(std::move(bookmarks))) {}

    AppServices& services() { return services_; }
    const TempFolder& home() const { return home_; }
    platform::InMemoryPreferenceStore& preferences() { return *preferences_; }
    platform::FakeClock& clock() { return *clock_; }

    platform::Date wallClock = platform::Date::fromSecondsSince1970(1765000000);

private:
    AppServices::Parts parts(std::shared_ptr<const platform::BookmarkService> bookmarks) {
        if (!bookmarks) {
            bookmarks = std::make_shared<platform::SystemBookmarks>([] { return std::vector<platform::MountEntry>{}; });
        }
        return AppServices::Parts{platform::Folders::under(home_.path()), std::move(bookmarks), preferences_, clock_,
                                  [this] { return wallClock; }, ExternalStorage::fileSystemFreeSpace,
                                  std::make_shared<platform::PosixFileSystem>()};
    }

    TempFolder home_;
    std::shared_ptr<platform::InMemoryPreferenceStore> preferences_ = std::make_shared<platform::InMemoryPreferenceStore>();
    std::shared_ptr<platform::FakeClock> clock_ = std::make_shared<platform::FakeClock>();
    AppServices services_;
};

}  // namespace selvarin::testing
