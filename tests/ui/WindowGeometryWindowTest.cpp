// The window opens where and as large as it was at the last quit, and at its
// default size when the kept file is damaged. Drives the real application
// over one home folder twice, offscreen.
#include "app/SelvarinApp.h"

#include "storage/locations/AppServices.h"
#include "storage/locations/WindowGeometryFile.h"
#include "support/TempFolder.h"
#include "ui/AppWindowRig.h"
#include "ui/shell/MainWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using selvarin::testing::AppWindowRig;
using selvarin::testing::TempFolder;

std::filesystem::path geometryFile(AppWindowRig& rig) {
    const auto file = selvarin::WindowGeometryFile::defaultURL(rig.app.services().storage());
    EXPECT_TRUE(file.has_value());
    return file.value_or(std::filesystem::path());
}

TEST(WindowGeometryWindow, theSizeAndPlaceOfTheLastQuitComeBackAtTheNextLaunch) {
    TempFolder home;
    std::filesystem::path file;
    {
        AppWindowRig first(home.path());
        EXPECT_EQ(first.window().size(), QSize(1280, 800)) << "the first launch's default";
        first.window().resize(1440, 900);
        first.window().move(60, 40);
        first.pump();
        first.window().applicationWillTerminate();
        file = geometryFile(first);
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    {
        AppWindowRig second(home.path());
        EXPECT_EQ(second.window().size(), QSize(1440, 900));
        EXPECT_EQ(second.window().pos(), QPoint(60, 40));
        second.screenshot("window-geometry-restored");
    }
    // A damaged file is ignored: the default size, and the next quit mends it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"width\":14";
    {
        AppWindowRig third(home.path());
        EXPECT_EQ(third.window().size(), QSize(1280, 800));
        third.window().applicationWillTerminate();
    }
    const auto mended = selvarin::WindowGeometryFile::load(file, selvarin::platform::realFileSystem());
    ASSERT_TRUE(mended.has_value());
    EXPECT_EQ(mended->width, 1280);
    EXPECT_EQ(mended->height, 800);
}

}  // namespace
