#include "platform/SortedIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace selvarin::platform {
namespace {

// Sizes on both sides of the point where the search changes from one by one to by halves.
class SortedIdsSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SortedIdsSizes, holdsExactlyWhatItWasGivenOnceEach) {
    std::vector<Uuid> given;
    for (std::size_t i = 0; i < GetParam(); ++i) given.push_back(Uuid::random());
    std::vector<Uuid> twice = given;
    twice.insert(twice.end(), given.rbegin(), given.rend());

    const SortedIds ids(twice);
    EXPECT_EQ(ids.size(), given.size());
    for (const Uuid& id : given) EXPECT_TRUE(ids.contains(id));
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(ids.contains(Uuid::random()));
    EXPECT_FALSE(ids.contains(Uuid()));
    // An ID that differs from a held one only in its first byte passes the
    // filter (which looks at the last byte) and is still not held.
    for (const Uuid& id : given) {
        auto bytes = id.bytes();
        bytes[0] ^= 0x80;
        EXPECT_FALSE(ids.contains(Uuid(bytes)));
    }

    SortedIds grown;
    for (const Uuid& id : given) EXPECT_TRUE(grown.insert(id));
    for (const Uuid& id : given) EXPECT_FALSE(grown.insert(id));
    for (const Uuid& id : given) EXPECT_TRUE(grown.contains(id));
    EXPECT_EQ(grown.list(), ids.list());
    const std::set<Uuid> ordered(given.begin(), given.end());
    EXPECT_EQ(grown.list(), std::vector<Uuid>(ordered.begin(), ordered.end()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SortedIdsSizes, ::testing::Values(0, 1, 2, 15, 16, 17, 40, 300),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "ids" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace selvarin::platform
