/*
 * Pins down how a preview cache with a byte budget chooses what to drop. Images of known byte size
 * are stored under a key and a file path, the budget is filled exactly, and one more insert forces
 * an eviction. Lookups then show which keys survived. Since a successful lookup also makes its
 * entry the newest, the order of the checks is part of each scenario.
 */
#include "imaging/DecodedPreviewCache.h"

#include <gtest/gtest.h>

namespace selvarin::imaging {
namespace {

// An RGB image of exactly `bytes` bytes (one row).
SharedImage imageOf(int bytes) { return std::make_shared<const Image>(bytes / 3, 1, PixelFormat::rgb8); }

TEST(DecodedPreviewCache, aHitMakesTheEntryTheMostRecentlyUsed) {
    DecodedPreviewCache cache(600);
    cache.insert(imageOf(300), "A", "/a");
    cache.insert(imageOf(300), "B", "/b");
    EXPECT_TRUE(cache.image("A"));
    // The lookup above left B as the oldest, so going from 600 to 900 bytes against a budget of
    // 600 drops B, not A.
    cache.insert(imageOf(300), "C", "/c");
    EXPECT_TRUE(cache.image("A"));
    EXPECT_FALSE(cache.image("B"));
    EXPECT_TRUE(cache.image("C"));
    EXPECT_EQ(cache.cost(), 600);
}

TEST(DecodedPreviewCache, aPreviewStoredForLaterGoesFirstAndPushesOutNothingShown) {
    DecodedPreviewCache full(600);
    full.insert(imageOf(300), "A", "/a");
    full.insert(imageOf(300), "B", "/b");
    full.insertAsLeastRecentlyUsed(imageOf(300), "later", "/later");
    EXPECT_TRUE(full.image("A"));
    EXPECT_TRUE(full.image("B"));
    EXPECT_FALSE(full.image("later")) << "with no room it is the one to go";

    DecodedPreviewCache roomy(900);
    roomy.insert(imageOf(300), "A", "/a");
    roomy.insertAsLeastRecentlyUsed(imageOf(300), "first later", "/l1");
    roomy.insertAsLeastRecentlyUsed(imageOf(300), "second later", "/l2");
    // The cache is full at 900 bytes, so B needs one entry gone. Both previews stored for later
    // rank below A, and the earlier of them goes.
    roomy.insert(imageOf(300), "B", "/b");
    EXPECT_FALSE(roomy.image("first later")) << "the earlier one made for later went first";
    EXPECT_TRUE(roomy.image("second later"));  // a hit: now the most recently used
    // From oldest to newest the entries are now A, B, "second later", so C displaces A.
    roomy.insert(imageOf(300), "C", "/c");
    EXPECT_FALSE(roomy.image("A")) << "after its hit it counts as any other";
    EXPECT_TRUE(roomy.image("second later"));
    EXPECT_TRUE(roomy.image("B"));
    EXPECT_TRUE(roomy.image("C"));
    EXPECT_EQ(roomy.cost(), 900);
}

TEST(DecodedPreviewCache, reinsertingReplacesImageCostAndPathAndCountsOnce) {
    DecodedPreviewCache cache(1000);
    cache.insert(imageOf(300), "A", "/a");
    const SharedImage replacement = imageOf(600);
    cache.insert(replacement, "A", "/elsewhere");
    // Compares shared pointers, so the very same image object must come back, not just equal
    // pixels.
    EXPECT_EQ(cache.image("A"), replacement);
    EXPECT_EQ(cache.cost(), 600);
    EXPECT_EQ(cache.count(), 1u);
    cache.retain({"/a"});
    EXPECT_EQ(cache.count(), 0u);  // the path was replaced too
}

TEST(DecodedPreviewCache, anImageLargerThanTheBudgetIsNotStoredAndRemovesTheOldEntry) {
    DecodedPreviewCache cache(600);
    cache.insert(imageOf(300), "A", "/a");
    // 900 bytes can never fit in 600. The old A must go as well, or the key would still return the
    // superseded image.
    cache.insert(imageOf(900), "A", "/a");
    EXPECT_FALSE(cache.image("A"));
    EXPECT_EQ(cache.cost(), 0);
}

TEST(DecodedPreviewCache, retainKeepsEveryPreviewOfTheNamedPathsAndRecountsTheCost) {
    DecodedPreviewCache cache(10'000);
    cache.insert(imageOf(300), "a|96", "/a");
    cache.insert(imageOf(600), "a|1400", "/a");
    cache.insert(imageOf(900), "b|1400", "/b");
    // Two keys share "/a", so both stay, at 300 + 600 = 900 bytes; a path without entries is
    // harmless.
    cache.retain({"/a", "/nothing"});
    EXPECT_TRUE(cache.image("a|96"));
    EXPECT_TRUE(cache.image("a|1400"));
    EXPECT_FALSE(cache.image("b|1400"));
    EXPECT_EQ(cache.cost(), 900);

    cache.retain({});
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.cost(), 0);
}

TEST(DecodedPreviewCache, aMissChangesNothing) {
    DecodedPreviewCache cache(600);
    cache.insert(imageOf(300), "A", "/a");
    cache.insert(imageOf(300), "B", "/b");
    EXPECT_FALSE(cache.image("Z"));
    cache.insert(imageOf(300), "C", "/c");  // A is still the oldest
    EXPECT_FALSE(cache.image("A"));
    EXPECT_TRUE(cache.image("B"));
}

}  // namespace
}  // namespace selvarin::imaging
