// The simple sidebar's row pictures over a long group list offscreen: the
// rows in view get their pictures, a row scrolled far away lets its picture
// go (so what is kept does not grow with the rows passed), and scrolled back
// it shows its picture again from the cache without a new decode.
#include "ui/simple/GroupRowPictures.h"

#include "support/FolderImageCache.h"
#include "support/PhotoFixtures.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace selvarin::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 600;  // a wedding's worth of groups

class GroupRowPicturesTest : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        cache = testing::folderImageCache(folder.path(), access, loop);
        // Eight photos shared by the rows, so that the test decodes little.
        std::vector<fs::path> photos;
        for (int i = 0; i < 8; ++i) {
            fixtures::PhotoFixtureOptions options;
            options.width = 160;
            options.height = 120;
            photos.push_back(folder.path() / ("DSC0" + std::to_string(i) + ".JPG"));
            fixtures::writeJpegFixture(photos.back(), options);
        }
        list = std::make_unique<QListWidget>();
        list->setIconSize(QSize(GroupRowPictures::kIconSize, GroupRowPictures::kIconSize));
        std::vector<GroupRowPictures::Row> rows;
        for (int i = 0; i < kRows; ++i) {
            list->addItem(QStringLiteral("グループ %1").arg(i + 1));
            rows.push_back({"group-" + std::to_string(i), photos[static_cast<std::size_t>(i % 8)]});
        }
        list->resize(300, 480);
        list->show();
        QApplication::processEvents();
        pictures = new GroupRowPictures(*list, *cache, loop);  // the list's child
        pictures->setRows(std::move(rows), true);
        settle();
    }
    void TearDown() override {
        list.reset();
        cache->decodeQueue().waitUntilAllFinished();
        loop.runUntilIdle();
        cache.reset();
        QtTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            cache->decodeQueue().waitUntilAllFinished();
            loop.runUntilIdle();
        }
    }
    // Scrolls a screen at a time from the top to the bottom, as a photographer passing every group.
    void scrollThroughEveryRow() {
        QScrollBar* bar = list->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            settle();
        }
    }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::unique_ptr<imaging::ImageCache> cache;
    std::unique_ptr<QListWidget> list;
    GroupRowPictures* pictures = nullptr;
};

TEST_F(GroupRowPicturesTest, rowsScrolledFarAwayLetTheirPicturesGoAndGetThemBackFromTheCache) {
    ASSERT_TRUE(pictures->showsPicture(0));
    ASSERT_FALSE(pictures->showsPicture(kRows - 1));
    scrollThroughEveryRow();

    // The last rows show their pictures; the first, far above, the symbol again.
    EXPECT_TRUE(pictures->showsPicture(kRows - 1));
    EXPECT_FALSE(pictures->showsPicture(0));
    // What is kept is the rows about the view, not every row passed.
    EXPECT_LT(pictures->requested(), static_cast<std::size_t>(kRows / 3));

    const auto decoded = cache->previewDecodeCount();
    list->scrollToTop();
    settle();
    EXPECT_TRUE(pictures->showsPicture(0));
    EXPECT_EQ(cache->previewDecodeCount(), decoded);  // the cache's previews, not decoded again
}

}  // namespace
}  // namespace selvarin::ui
