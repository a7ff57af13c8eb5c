// What a benchmark over the real window offscreen needs before it measures:
// a shoot's photos written on several threads, and the application over a
// home folder with its window shown offscreen and the shoot opened for
// review (the open ended, its sheets and the start board closed). Main
// thread only, except the writers.
#pragma once

#include "WindowWaits.h"
#include "app/SelvarinApp.h"
#include "platform/Folders.h"
#include "store/AppStore.h"

#include <QByteArray>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace selvarin::bench {

// Calls `write` with 0 … count − 1, spread over four threads.
inline void writeInParallel(int count, const std::function<void(int)>& write) {
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([w, count, &write] {
            for (int i = w; i < count; i += 4) write(i);
        });
    for (auto& t : writers) t.join();
}

// Removes `folders` when the process exits: a screen kept to the end of the
// process leaves its home and photos (gigabytes of photos and their caches)
// behind otherwise.
inline void removeAtExit(const std::vector<std::filesystem::path>& folders) {
    static std::vector<std::filesystem::path> left;
    static const bool registered = [] {
        std::atexit([] {
            std::error_code ignored;
            for (const std::filesystem::path& folder : left) std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)registered;
    left.insert(left.end(), folders.begin(), folders.end());
}

// The process's one `Screen` (a type with a `home` and a `photos` folder),
// made at its first use and kept to the end of the process, when its folders
// go.
template <class Screen>
Screen& keptScreen() {
    static Screen* kept = [] {
        auto* made = new Screen();
        removeAtExit({made->home.path(), made->photos.path()});
        return made;
    }();
    return *kept;
}

// A new application (kept to the end of the process) over `folders`, its
// window 1680 × 1050 offscreen, with `shoot` opened for review.
inline app::SelvarinApp* openForReview(int& argc, char** argv, const platform::Folders& folders,
                                       const std::filesystem::path& shoot) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* application = new app::SelvarinApp(argc, argv, folders);
    application->window().resize(1680, 1050);
    application->window().show();
    closeSheets(*application);
    AppStore& store = application->store();
    store.opening().openChosenFolder(shoot);
    settle([&store] { return store.core().project().has_value() && !store.core().openRequest().isOpeningProject; },
           600000);  // a hang guard: an open of 10,000 photos under load takes minutes
    closeSheets(*application);
    if (store.opening().state().showingStartBoard) store.opening().setShowingStartBoard(false);
    return application;
}

}  // namespace selvarin::bench
