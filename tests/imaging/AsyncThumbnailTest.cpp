/*
 * Drives AsyncThumbnail against an image cache over a temporary folder, with decoding on the
 * cache's own queue and delivery on a main loop that runs only when a test pumps it. A test writes
 * a JPEG, calls appear() and then settles both stages. Because the stages are separate, a test can
 * stop between them, with a result decoded but undelivered, and reuse or destroy the view there.
 */
#include "imaging/AsyncThumbnail.h"

#include "support/FolderImageCache.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace selvarin::imaging {
namespace {

namespace fs = std::filesystem;

class AsyncThumbnailTest : public ::testing::Test {
protected:
    AsyncThumbnailTest() {
        cache = testing::folderImageCache(folder.path(), access, loop, [this](const fs::path&) {
            decodedOnMain = decodedOnMain || loop.isMainThread();
        });
    }
    // decodedOnMain is declared after cache and so destroyed before it; a decode still running
    // then would write to a dead flag through the hook.
    ~AsyncThumbnailTest() override { cache->decodeQueue().waitUntilAllFinished(); }

    fs::path photo(const std::string& name, int width) {
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = 40;
        const fs::path file = folder.path() / name;
        fixtures::writeJpegFixture(file, options);
        return file;
    }
    // The order matters: finished decodes leave their results on the main loop, so pumping it
    // first would miss those still being decoded.
    void settle() {
        cache->decodeQueue().waitUntilAllFinished();
        loop.runUntilIdle();
    }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::unique_ptr<ImageCache> cache;
    std::atomic<bool> decodedOnMain{false};
};

TEST_F(AsyncThumbnailTest, theImageArrivesThroughTheMainQueueDecodedElsewhere) {
    const fs::path file = photo("a.jpg", 80);
    int changes = 0;
    AsyncThumbnail thumbnail(*cache, loop, file, 40, [&] { ++changes; });
    thumbnail.appear();
    EXPECT_FALSE(thumbnail.image());  // the placeholder until then
    settle();
    ASSERT_TRUE(thumbnail.image());
    EXPECT_EQ(thumbnail.image()->width(), 40);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(decodedOnMain);

    thumbnail.appear();  // shown already: no new request
    settle();
    EXPECT_EQ(cache->previewDecodeCount(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(AsyncThumbnailTest, aReusedViewNeverShowsTheOldPhotosLateResult) {
    const fs::path first = photo("a.jpg", 80);
    const fs::path second = photo("b.jpg", 60);
    std::vector<int> widths;
    AsyncThumbnail* view = nullptr;
    // The callback reads through view, which stays null until the next line; nothing may notify
    // before then.
    AsyncThumbnail thumbnail(*cache, loop, first, 40, [&] { widths.push_back(view->image() ? view->image()->width() : 0); });
    view = &thumbnail;
    thumbnail.appear();
    cache->decodeQueue().waitUntilAllFinished();  // the first result waits on the main queue
    thumbnail.setURL(second);
    EXPECT_FALSE(thumbnail.image());
    settle();
    // Both photos fit to width 40, so the single entry is the proof: a late first result would add
    // another.
    EXPECT_EQ(widths, std::vector<int>{40});  // only the second photo (60 × 40 fitted into 40) was shown
    EXPECT_EQ(thumbnail.requestedURL(), second);
}

TEST_F(AsyncThumbnailTest, appearingAgainWhileLoadingDecodesOnceAndAnUnreadableFileKeepsThePlaceholder) {
    const fs::path file = photo("a.jpg", 80);
    AsyncThumbnail thumbnail(*cache, loop, file, 40);
    thumbnail.appear();
    thumbnail.appear();
    settle();
    EXPECT_TRUE(thumbnail.image());
    EXPECT_EQ(cache->previewDecodeCount(), 1);

    AsyncThumbnail missing(*cache, loop, folder.path() / "gone.jpg", 40);
    missing.appear();
    settle();
    EXPECT_FALSE(missing.image());
}

TEST_F(AsyncThumbnailTest, aResultArrivingAfterTheViewIsGoneIsDropped) {
    const fs::path file = photo("a.jpg", 80);
    {
        AsyncThumbnail thumbnail(*cache, loop, file, 40, [] { FAIL() << "the view is gone"; });
        thumbnail.appear();
        // The result is already waiting on the loop when the view is destroyed, so the pump below
        // meets a dead view.
        cache->decodeQueue().waitUntilAllFinished();
    }
    loop.runUntilIdle();
}

}  // namespace
}  // namespace selvarin::imaging
