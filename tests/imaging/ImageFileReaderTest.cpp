// Reads by position through the file reader's kept head and its blocks of
// small reads give the file's bytes, and fail where the file has none.
#include "imaging/ImageFileReader.h"

#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TempFolder;

constexpr std::size_t kFileSize = 20000;  // five 4096-byte blocks, the last partial
constexpr std::size_t kHead = 5000;

Bytes pattern(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

struct ReadCase {
    const char* name;
    std::uint64_t offset;
    std::size_t count;
    bool there;
};

class ImageFileReaderReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ImageFileReaderReads, GiveTheFileBytesWithOrWithoutAKeptHead) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    const auto path = folder / "file.bin";
    const Bytes bytes = pattern(kFileSize);
    fixtures::writeFileBytes(path, bytes);
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "head kept" : "no head");
        ImageFileReader file(path);
        if (kept) file.keepHead(kHead);
        // Twice: the second read may come from a block the first one read;
        // between them, reads of two other blocks push that one out.
        for (int pass = 0; pass < 2; ++pass) {
            Bytes out(c.count, 0xEE);
            EXPECT_EQ(file.readAt(c.offset, c.count, out.data()), c.there) << pass;
            if (c.there)
                EXPECT_EQ(out, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + c.count)))
                    << pass;
            std::uint8_t other[4];
            ASSERT_TRUE(file.readAt(9000, 4, other));
            ASSERT_TRUE(file.readAt(13000, 4, other));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageFileReaderReads,
    ::testing::Values(ReadCase{"at_the_start", 0, 16, true}, ReadCase{"inside_the_head", 1000, 300, true},
                      ReadCase{"across_the_head_end", kHead - 10, 20, true},
                      ReadCase{"small_inside_a_block", 6000, 12, true},
                      ReadCase{"small_across_two_blocks", 8190, 8, true},
                      ReadCase{"large_across_blocks", 7000, 3000, true},
                      ReadCase{"up_to_the_last_byte", kFileSize - 6, 6, true},
                      ReadCase{"nothing_at_the_end", kFileSize, 0, true},
                      ReadCase{"one_byte_past_the_end", kFileSize - 5, 6, false},
                      ReadCase{"past_the_end", kFileSize + 10, 2, false},
                      ReadCase{"large_past_the_end", kFileSize - 100, 1000, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A file that shrinks after it is opened: a read of what is gone fails, a
// block that would reach past the new end does not keep the read from what
// remains.
TEST(ImageFileReaderTest, AFileCutShortAfterItIsOpenedFailsWhereItsBytesAreGone) {
    TempFolder folder;
    const auto path = folder / "file.bin";
    const Bytes bytes = pattern(kFileSize);
    fixtures::writeFileBytes(path, bytes);
    ImageFileReader file(path);
    std::filesystem::resize_file(path, 10000);
    std::uint8_t out[8];
    EXPECT_FALSE(file.readAt(15000, 8, out));
    EXPECT_FALSE(file.readAt(9996, 8, out));  // its block and the read both run past the end
    ASSERT_TRUE(file.readAt(9992, 8, out));   // its block runs past the end, the read does not
    EXPECT_EQ(Bytes(out, out + 8), Bytes(bytes.begin() + 9992, bytes.begin() + 10000));
}

}  // namespace
}  // namespace selvarin::imaging
