/*
 * Pins the exact text that a face page's key is hashed from, and shows which inputs change the
 * key.
 */
#include "faces/FacePageKey.h"

#include "platform/Sha256.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Uuid;

TEST(FacePageKey, HashOfTheDocumentedText) {
    const Uuid group = *Uuid::parse("3D806F51-4E70-4192-BDCE-3F4051627D8E");
    const Uuid a = *Uuid::parse("0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B");
    const Uuid b = *Uuid::parse("1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C");
    // Photos are passed with b before a, yet the expected text lists a first: entries are sorted
    // by ID and joined by line breaks, with none at the end.
    const std::string key = facePageKey(group, std::nullopt, {{b, "fb"}, {a, "fa"}}, "dlib 19.24 / abc");
    EXPECT_EQ(key, platform::sha256Hex("3D806F51-4E70-4192-BDCE-3F4051627D8E||dlib 19.24 / abc|"
                                       "0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B:fa\n"
                                       "1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C:fb"));
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key, facePageKey(group, std::nullopt, {{a, "fa"}, {b, "fb"}}, "dlib 19.24 / abc"))
        << "photo order does not matter";
    EXPECT_NE(key, facePageKey(group, std::nullopt, {{a, "fa"}, {b, "fb2"}}, "dlib 19.24 / abc"));
    EXPECT_NE(key, facePageKey(group, std::nullopt, {{a, "fa"}, {b, "fb"}}, "dlib 19.25 / abc"));
    // With nothing given, the three separators remain.
    EXPECT_EQ(facePageKey(std::nullopt, std::nullopt, {}, ""), platform::sha256Hex("|||"));
}

}  // namespace
}  // namespace selvarin
