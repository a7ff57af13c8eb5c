// The board's memory of tile pictures: a tile's own request finds its
// picture again, the least recently used pictures go first once the bound is
// reached, a picture larger than the bound or of the lightbox is not kept.
#include "workspace/board/OverviewThumbnailMemory.h"

#include <gtest/gtest.h>

#include <memory>

namespace selvarin {
namespace {

imaging::SharedImage picture(int side) {
    return std::make_shared<const imaging::Image>(side, side, imaging::PixelFormat::rgb8);
}

OverviewImageRequest tile(const char* name, int pixels = 192) { return {std::string("/shoot/") + name, false, pixels}; }

TEST(OverviewThumbnailMemory, findsThePictureOfTheSameRequestOnly) {
    OverviewThumbnailMemory memory;
    const auto a = picture(10);
    memory.remember(tile("A.JPG"), a);
    EXPECT_EQ(memory.find(tile("A.JPG")), a);
    EXPECT_EQ(memory.find(tile("A.JPG", 320)), nullptr) << "another decode size is another picture";
    EXPECT_EQ(memory.find(tile("B.JPG")), nullptr);
    memory.remember(OverviewImageRequest{"/shoot/A.JPG", true, 560}, picture(20));
    EXPECT_EQ(memory.find(OverviewImageRequest{"/shoot/A.JPG", true, 560}), nullptr) << "the lightbox is not kept";
    // A newer picture of the same request replaces the older one.
    const auto again = picture(11);
    memory.remember(tile("A.JPG"), again);
    EXPECT_EQ(memory.find(tile("A.JPG")), again);
    EXPECT_EQ(memory.count(), 1u);
    EXPECT_EQ(memory.bytes(), again->byteCount());
}

TEST(OverviewThumbnailMemory, theLeastRecentlyUsedGoFirstWithinTheBound) {
    const std::size_t one = picture(10)->byteCount();
    OverviewThumbnailMemory memory(3 * one);
    memory.remember(tile("A.JPG"), picture(10));
    memory.remember(tile("B.JPG"), picture(10));
    memory.remember(tile("C.JPG"), picture(10));
    ASSERT_NE(memory.find(tile("A.JPG")), nullptr);  // A is used again: B is now the oldest
    memory.remember(tile("D.JPG"), picture(10));
    EXPECT_EQ(memory.find(tile("B.JPG")), nullptr);
    EXPECT_NE(memory.find(tile("A.JPG")), nullptr);
    EXPECT_NE(memory.find(tile("C.JPG")), nullptr);
    EXPECT_NE(memory.find(tile("D.JPG")), nullptr);
    EXPECT_LE(memory.bytes(), 3 * one);
    memory.remember(tile("E.JPG"), picture(40));
    EXPECT_EQ(memory.find(tile("E.JPG")), nullptr) << "larger than the whole bound";
    EXPECT_EQ(memory.count(), 3u);
}

}  // namespace
}  // namespace selvarin
