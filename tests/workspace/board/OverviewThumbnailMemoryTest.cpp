// The board's memory of tile pictures: a tile's own request finds its
// picture again with the file's state it shows, the least recently used
// pictures go first once the bound is reached, a picture larger than the
// bound or of the lightbox is not kept, nor one whose file state is unknown
// (which also forgets the older picture of its request).
#include "workspace/board/OverviewThumbnailMemory.h"

#include <gtest/gtest.h>

#include <memory>

namespace selvarin {
namespace {

imaging::SharedImage picture(int side) {
    return std::make_shared<const imaging::Image>(side, side, imaging::PixelFormat::rgb8);
}

OverviewTileShot memoryShot(imaging::SharedImage image, std::string state = "state-1") {
    return OverviewTileShot{std::move(image), std::move(state), 100, 80};
}

imaging::SharedImage memoryFound(OverviewThumbnailMemory& memory, const OverviewImageRequest& request) {
    const auto held = memory.find(request);
    return held ? held->image : nullptr;
}

OverviewImageRequest tile(const char* name, int pixels = 192) { return {std::string("/shoot/") + name, false, pixels}; }

TEST(OverviewThumbnailMemory, findsThePictureOfTheSameRequestOnly) {
    OverviewThumbnailMemory memory;
    const auto a = picture(10);
    memory.remember(tile("A.JPG"), memoryShot(a));
    EXPECT_EQ(memoryFound(memory, tile("A.JPG")), a);
    EXPECT_EQ(memoryFound(memory, tile("A.JPG", 320)), nullptr) << "another decode size is another picture";
    EXPECT_EQ(memoryFound(memory, tile("B.JPG")), nullptr);
    memory.remember(OverviewImageRequest{"/shoot/A.JPG", true, 560}, memoryShot(picture(20)));
    EXPECT_EQ(memoryFound(memory, OverviewImageRequest{"/shoot/A.JPG", true, 560}), nullptr) << "the lightbox is not kept";
    // A newer picture of the same request replaces the older one.
    const auto again = picture(11);
    memory.remember(tile("A.JPG"), memoryShot(again));
    EXPECT_EQ(memoryFound(memory, tile("A.JPG")), again);
    EXPECT_EQ(memory.count(), 1u);
    EXPECT_EQ(memory.bytes(), again->byteCount());
    // The state and box it was made at come back with it.
    memory.remember(tile("A.JPG"), memoryShot(again, "state-2"));
    ASSERT_TRUE(memory.find(tile("A.JPG")));
    EXPECT_EQ(memory.find(tile("A.JPG"))->state, "state-2");
    EXPECT_EQ(memory.find(tile("A.JPG"))->fitWidth, 100);
}

TEST(OverviewThumbnailMemory, aPictureOfAnUnknownFileStateIsNotKeptAndForgetsTheOlderOne) {
    OverviewThumbnailMemory memory;
    memory.remember(tile("A.JPG"), memoryShot(picture(10)));
    memory.remember(tile("A.JPG"), memoryShot(picture(10), ""));
    EXPECT_FALSE(memory.find(tile("A.JPG")).has_value()) << "the older picture shows an earlier state of the file";
    EXPECT_EQ(memory.count(), 0u);
    EXPECT_EQ(memory.bytes(), 0u);
}

TEST(OverviewThumbnailMemory, theLeastRecentlyUsedGoFirstWithinTheBound) {
    const std::size_t one = picture(10)->byteCount();
    OverviewThumbnailMemory memory(3 * one);
    memory.remember(tile("A.JPG"), memoryShot(picture(10)));
    memory.remember(tile("B.JPG"), memoryShot(picture(10)));
    memory.remember(tile("C.JPG"), memoryShot(picture(10)));
    ASSERT_NE(memoryFound(memory, tile("A.JPG")), nullptr);  // A is used again: B is now the oldest
    memory.remember(tile("D.JPG"), memoryShot(picture(10)));
    EXPECT_EQ(memoryFound(memory, tile("B.JPG")), nullptr);
    EXPECT_NE(memoryFound(memory, tile("A.JPG")), nullptr);
    EXPECT_NE(memoryFound(memory, tile("C.JPG")), nullptr);
    EXPECT_NE(memoryFound(memory, tile("D.JPG")), nullptr);
    EXPECT_LE(memory.bytes(), 3 * one);
    memory.remember(tile("E.JPG"), memoryShot(picture(40)));
    EXPECT_EQ(memoryFound(memory, tile("E.JPG")), nullptr) << "larger than the whole bound";
    EXPECT_EQ(memory.count(), 3u);
}

}  // namespace
}  // namespace selvarin
