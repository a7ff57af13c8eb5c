/*
 * Starts the complete application over a temporary home folder and checks how it starts, how it
 * quits and how its parts are wired. Two tests set a preference, run the event loop until
 * something quits it, and destroy the application before reading the preference file with a new
 * store. The third never runs the loop and only compares the objects that the store, the window
 * and the services hold.
 */
#include "app/SelvarinApp.h"

#include "platform/FilePreferenceStore.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "storage/locations/AppServices.h"
#include "store/AppStore.h"
#include "support/TempFolder.h"
#include "ui/shell/MainWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace std::chrono_literals;

TEST(SelvarinApp, StartsWithItsWindowAndQuitsCleanlyFlushingThePreferences) {
    int argc = 1;
    // A writable array, since argv takes non-const strings. These locals are declared before the
    // application and so outlive it; Qt's application object keeps referring to argc and argv.
    char name[] = "selvarin";
    char* argv[] = {name, nullptr};
    const selvarin::testing::TempFolder home;
    const auto folders = selvarin::platform::Folders::under(home.path());
    {
        selvarin::app::SelvarinApp app(argc, argv, folders);
        app.preferences().setValue("Selvarin.simpleInterface", true);
        bool windowWasShown = false;
        app.mainQueue().postAfter(10ms, [&] {
            // Noted while the loop is still running, before quitting can change it.
            windowWasShown = app.window().isVisible();
            app.quit();
        });
        EXPECT_EQ(app.exec(), 0);
        EXPECT_TRUE(windowWasShown);
        EXPECT_EQ(app.window().objectName(), "main");
        EXPECT_EQ(app.window().windowTitle(), "Selvarin");
    }
    // A separate store on the same file sees only what was written there, not the application's
    // memory.
    EXPECT_EQ(selvarin::platform::FilePreferenceStore(folders.preferencesFile(), selvarin::platform::realFileSystem()).boolValue("Selvarin.simpleInterface"),
              true);
}

TEST(SelvarinApp, ATerminationSignalQuitsThroughTheEventLoopAndFlushes) {
    int argc = 1;
    char name[] = "selvarin";
    char* argv[] = {name, nullptr};
    const selvarin::testing::TempFolder home;
    const auto folders = selvarin::platform::Folders::under(home.path());
    {
        selvarin::app::SelvarinApp app(argc, argv, folders);
        app.preferences().setValue("Selvarin.signalled", 3);
        // Raised from inside the running loop. SIGTERM would end the process by default, so coming
        // back from exec() with 0 shows that it was turned into a normal quit.
        app.mainQueue().post([] { std::raise(SIGTERM); });
        EXPECT_EQ(app.exec(), 0);
    }
    EXPECT_EQ(selvarin::platform::FilePreferenceStore(folders.preferencesFile(), selvarin::platform::realFileSystem()).integerValue("Selvarin.signalled"), 3);
}

// The application builds one set of services over the folders it was given,
// with one preference store of its file, and hands that same set to the store
// and the window.
TEST(SelvarinApp, TheStoreAndTheWindowWorkOnTheOneSetOfServicesItBuilt) {
    int argc = 1;
    char name[] = "selvarin";
    char* argv[] = {name, nullptr};
    const selvarin::testing::TempFolder home;
    const auto folders = selvarin::platform::Folders::under(home.path());
    selvarin::app::SelvarinApp app(argc, argv, folders);

    selvarin::AppServices& services = app.services();
    EXPECT_EQ(services.folders().dataPath(), home.path() / "data");
    // Addresses are compared here and below, because an equal copy would not be the same set of
    // services.
    EXPECT_EQ(&app.window().services(), &services);
    EXPECT_EQ(&app.preferences(), &services.preferences());
    // The services expose only the general store; the cast reaches the file behind it and also
    // shows which kind of store was built.
    const auto* file = dynamic_cast<const selvarin::platform::FilePreferenceStore*>(&services.preferences());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->file(), folders.preferencesFile());

    const selvarin::PersistenceService::Services& persistence = app.store().core().environment().persistence;
    EXPECT_EQ(persistence.defaults.get(), &services.preferences());
    EXPECT_EQ(persistence.access.get(), &services.resolver());
    EXPECT_EQ(persistence.locations->internalSupport(), home.path() / "data");
}
