#include "app/SelvarinApp.h"

#include "platform/FilePreferenceStore.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace std::chrono_literals;

TEST(SelvarinApp, StartsWithItsWindowAndQuitsCleanlyFlushingThePreferences) {
    int argc = 1;
    char name[] = "selvarin";
    char* argv[] = {name, nullptr};
    const auto preferencesFile = selvarin::platform::Folders::fromEnvironment().preferencesFile();
    {
        selvarin::app::SelvarinApp app(argc, argv);
        app.preferences().setValue("Selvarin.simpleInterface", true);
        bool windowWasShown = false;
        app.mainQueue().postAfter(10ms, [&] {
            windowWasShown = app.window().isVisible();
            app.quit();
        });
        EXPECT_EQ(app.exec(), 0);
        EXPECT_TRUE(windowWasShown);
        EXPECT_EQ(app.window().objectName(), "main");
        EXPECT_EQ(app.window().windowTitle(), "Selvarin");
    }
    EXPECT_EQ(selvarin::platform::FilePreferenceStore(preferencesFile).boolValue("Selvarin.simpleInterface"), true);
}

TEST(SelvarinApp, ATerminationSignalQuitsThroughTheEventLoopAndFlushes) {
    int argc = 1;
    char name[] = "selvarin";
    char* argv[] = {name, nullptr};
    const auto preferencesFile = selvarin::platform::Folders::fromEnvironment().preferencesFile();
    {
        selvarin::app::SelvarinApp app(argc, argv);
        app.preferences().setValue("Selvarin.signalled", 3);
        app.mainQueue().post([] { std::raise(SIGTERM); });
        EXPECT_EQ(app.exec(), 0);
    }
    EXPECT_EQ(selvarin::platform::FilePreferenceStore(preferencesFile).integerValue("Selvarin.signalled"), 3);
}
