// The thumbnail view offscreen: the placeholder until the cache has decoded
// the preview elsewhere, then the photo; a view moved to another file shows
// the placeholder at once and never the old file's late picture.
#include "ui/widgets/AsyncThumbnailView.h"

#include "imaging/AsyncThumbnail.h"
#include "support/FolderImageCache.h"
#include "support/PhotoFixtures.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace selvarin::ui {
namespace {

namespace fs = std::filesystem;

// Drives a thumbnail view through a real decode of small JPEG files written to a temporary folder.
// The cache decodes on its own queue and hands results back through a manually run main loop, so a
// test decides when a finished picture reaches the view. Each test builds a view, checks it before
// the loop has run, then settles and compares pixels grabbed from the widget.
class AsyncThumbnailViewTest : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        // The callback ORs into the flag, so one decode on the main thread keeps it true whatever
        // later decodes do.
        cache = testing::folderImageCache(folder.path(), access, loop, [this](const fs::path&) {
            decodedOnMain = decodedOnMain || loop.isMainThread();
        });
    }
    void TearDown() override {
        // The decode callback uses this fixture's loop and flag, so running decodes must end
        // before the cache and the fixture go.
        cache->decodeQueue().waitUntilAllFinished();
        cache.reset();
        QtTest::TearDown();
    }
    fs::path photo(const std::string& name, fixtures::FixturePattern pattern) {
        fixtures::PhotoFixtureOptions options;
        options.width = 160;
        options.height = 120;
        options.pattern = pattern;
        const fs::path file = folder.path() / name;
        fixtures::writeJpegFixture(file, options);
        return file;
    }
    void settle() {
        // The wait comes first: a loop run earlier could go idle before a decode has posted its
        // result, leaving the view without its picture.
        cache->decodeQueue().waitUntilAllFinished();
        loop.runUntilIdle();
    }
    QImage grab(QWidget& view) { return view.grab().toImage(); }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::unique_ptr<imaging::ImageCache> cache;
    // Atomic because decode threads write it while the test body reads it on the main thread.
    std::atomic<bool> decodedOnMain{false};
};

TEST_F(AsyncThumbnailViewTest, ShowsThePlaceholderThenThePhotoDecodedElsewhere) {
    const fs::path red = photo("red.jpg", fixtures::FixturePattern::quadrants);
    AsyncThumbnailView view(*cache, loop, red, 80);
    view.resize(80, 60);
    view.show();
    EXPECT_FALSE(view.state().image());
    const QImage waiting = grab(view);
    settle();
    ASSERT_TRUE(view.state().image());
    EXPECT_FALSE(decodedOnMain);
    const QImage shown = grab(view);
    // The quadrants: red top-left, white bottom-right.
    const QColor topLeft = shown.pixelColor(10, 10), bottomRight = shown.pixelColor(70, 50);
    // JPEG is lossy, so the colours are tested by range. Low green tells red from white.
    EXPECT_GT(topLeft.red(), 150);
    EXPECT_LT(topLeft.green(), 120);
    EXPECT_GT(bottomRight.green(), 200);
    EXPECT_NE(waiting.pixelColor(10, 10), topLeft);
    if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
        fs::create_directories(dir);
        ASSERT_TRUE(waiting.save(QString::fromStdString((fs::path(dir) / "thumbnail-waiting.png").string())));
        ASSERT_TRUE(shown.save(QString::fromStdString((fs::path(dir) / "thumbnail-shown.png").string())));
    }
}

TEST_F(AsyncThumbnailViewTest, AnotherFileShowsThePlaceholderAtOnceAndDropsTheOldResult) {
    const fs::path first = photo("a.jpg", fixtures::FixturePattern::quadrants);
    const fs::path second = photo("b.jpg", fixtures::FixturePattern::solid);
    AsyncThumbnailView view(*cache, loop, first, 80);
    view.resize(80, 60);
    view.show();
    // Calling settle() here would deliver the first picture before the switch, and no late result
    // would be left to drop.
    cache->decodeQueue().waitUntilAllFinished();  // the first result waits on the main queue
    view.setURL(second);
    EXPECT_FALSE(view.state().image());
    settle();
    ASSERT_TRUE(view.state().image());
    // The solid picture, not the quadrants that arrived late.
    const QImage shown = grab(view);
    // The mask keeps the top four bits of each channel, so 0x93 and 0x9A both count as 0x90. Red
    // and white corners would still differ.
    EXPECT_EQ(shown.pixelColor(10, 10).rgb() & 0xF0F0F0, shown.pixelColor(70, 50).rgb() & 0xF0F0F0);
}

}  // namespace
}  // namespace selvarin::ui
