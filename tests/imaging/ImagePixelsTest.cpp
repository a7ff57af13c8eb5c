// Where an image's pixels live: a preview or full image has pages of its own
// that go back to the system as soon as the last copy of the image goes (so a
// page of photos decoded and dropped leaves nothing behind) but for the last
// few, kept for the next picture of their size, with a page after the last
// row that faults when touched; a thumbnail comes from the heap.
#include "imaging/Image.h"
#include "imaging/JpegCodec.h"
#include "imaging/PixelPagesPeak.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::imaging {
namespace {

std::size_t page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// Whether the pages under [data, data + bytes) are mapped in this process.
bool mapped(const std::uint8_t* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data) / page() * page();
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    std::vector<unsigned char> resident((end - start + page() - 1) / page());
    errno = 0;
    const int result = ::mincore(reinterpret_cast<void*>(start), end - start, resident.data());
    return result == 0 || errno != ENOMEM;
}

struct PixelCase {
    std::string name;
    int width;
    int height;
    PixelFormat format;
    bool ownPages;
};

class ImagePixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ImagePixels, OwnPagesGoBackWhenTheLastCopyGoes) {
    const PixelCase& c = GetParam();
    const std::uint8_t* original = nullptr;
    const std::uint8_t* copied = nullptr;
    std::size_t bytes = 0;
    {
        auto image = std::make_shared<Image>(c.width, c.height, c.format);
        bytes = image->byteCount();
        ASSERT_EQ(bytes, static_cast<std::size_t>(c.width) * c.height * image->channels());
        image->row(c.height - 1)[image->stride() - 1] = 200;  // the last byte is writable
        image->row(0)[0] = 100;
        original = image->data();
        EXPECT_TRUE(mapped(original, bytes));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(original) % 16, 0u) << "rows start aligned";
        {
            const Image copy = *image;  // a copy has pixels of its own
            copied = copy.data();
            EXPECT_NE(copied, original);
            EXPECT_EQ(copy, *image);
            EXPECT_EQ(copy.row(0)[0], 100);
            EXPECT_EQ(copy.row(c.height - 1)[copy.stride() - 1], 200);
        }
        if (c.ownPages) {
            EXPECT_GE(pixelpages::keptBytes(), static_cast<std::int64_t>(bytes)) << "the copy's pages are kept";
            pixelpages::dropKept();
            EXPECT_FALSE(mapped(copied, bytes)) << "the copy's pages stayed after they were dropped";
        }
        EXPECT_TRUE(mapped(original, bytes)) << "the copy took the original's pages with it";
        const std::shared_ptr<const Image> shared = image;  // a shared picture goes with its last holder
        image.reset();
        EXPECT_TRUE(mapped(original, bytes));
    }
    if (c.ownPages) {
        pixelpages::dropKept();
        EXPECT_FALSE(mapped(original, bytes)) << "the picture's pages stayed after they were dropped";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ImagePixels,
    ::testing::Values(PixelCase{"DisplayPreviewRgba", 1400, 933, PixelFormat::rgba8, true},
                      PixelCase{"PortraitPreviewRgb", 933, 1400, PixelFormat::rgb8, true},
                      PixelCase{"OddRowLength", 1001, 333, PixelFormat::rgb8, true},
                      PixelCase{"ExactlyAtTheOwnPagesSize", 256, 256, PixelFormat::rgba8, true},
                      PixelCase{"OneByteBelowTheOwnPagesSize", 87381, 1, PixelFormat::rgb8, false},
                      PixelCase{"SidebarThumbnail", 80, 53, PixelFormat::rgba8, false}),
    [](const auto& info) { return info.param.name; });

TEST(ImagePixelsSize, OwnPagesBeginAtTheirSize) {
    // The table's edge cases sit on either side of the size.
    EXPECT_EQ(std::size_t{256} * 256 * 4, pixelpages::kOwnPagesFrom);
    EXPECT_EQ(std::size_t{87381} * 3, pixelpages::kOwnPagesFrom - 1);
}

TEST(ImagePixelsSize, UninitializedAndConvertedPicturesHaveOwnPagesToo) {
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    {
        Image rgb = Image::uninitialized(1200, 800, PixelFormat::rgb8);
        for (int y = 0; y < rgb.height(); ++y) std::fill(rgb.row(y), rgb.row(y) + rgb.stride(), std::uint8_t{7});
        const Image rgba = toRgba(rgb);
        data = rgba.data();
        bytes = rgba.byteCount();
        EXPECT_EQ(rgba.row(799)[4 * 1199 + 3], 255);
        EXPECT_EQ(rgba.row(799)[4 * 1199], 7);
        EXPECT_TRUE(mapped(data, bytes));
    }
    pixelpages::dropKept();
    EXPECT_FALSE(mapped(data, bytes));
}

// The pages of a picture let go are given to the next of their size with
// nothing of the old pixels showing: a zeroed image is zero, a decode
// writes every byte of its own. Larger pictures, and more than the keep
// holds, go back to the system.
TEST(ImagePixelsKept, APictureOfTheSameSizeGetsTheKeptPagesWithoutTheOldPixels) {
    pixelpages::dropKept();
    const std::uint8_t* first = nullptr;
    {
        Image old = Image::uninitialized(1400, 933, PixelFormat::rgb8);
        std::fill(old.data(), old.data() + old.byteCount(), std::uint8_t{0xAB});
        first = old.data();
    }
    EXPECT_EQ(pixelpages::keptBytes(), static_cast<std::int64_t>((1400 * 933 * 3 + page() - 1) / page() * page() + page()));
    const Image zeroed(1400, 933, PixelFormat::rgb8);
    ASSERT_EQ(zeroed.data(), first) << "the kept pages were not given again";
    EXPECT_EQ(pixelpages::keptBytes(), 0);
    EXPECT_TRUE(std::all_of(zeroed.data(), zeroed.data() + zeroed.byteCount(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(mapped(zeroed.data(), zeroed.byteCount()));
}

TEST(ImagePixelsKept, ADecodeIntoKeptPagesGivesTheSamePixelsAsIntoFreshOnes) {
    fixtures::PhotoFixtureOptions photo;
    photo.width = 600;
    photo.height = 450;
    photo.pattern = fixtures::FixturePattern::photographic;
    const std::vector<std::uint8_t> jpeg = fixtures::jpegFixtureBytes(photo);
    pixelpages::dropKept();
    const Image fresh = JpegCodec::decode(jpeg.data(), jpeg.size());
    ASSERT_GE(fresh.byteCount(), pixelpages::kOwnPagesFrom);
    const std::uint8_t* poisoned = nullptr;
    {
        Image old = Image::uninitialized(fresh.width(), fresh.height(), fresh.format());
        std::fill(old.data(), old.data() + old.byteCount(), std::uint8_t{0xAB});
        poisoned = old.data();
    }
    const Image again = JpegCodec::decode(jpeg.data(), jpeg.size());
    ASSERT_EQ(again.data(), poisoned) << "the decode was not given the kept pages";
    EXPECT_EQ(again, fresh);
}

TEST(ImagePixelsKept, TheKeepIsBounded) {
    pixelpages::dropKept();
    {
        // Too large to keep: a full image's pages go back at once.
        const Image full = Image::uninitialized(3000, 2000, PixelFormat::rgb8);
        ASSERT_GT(full.byteCount(), pixelpages::kKeptMappingBytes);
    }
    EXPECT_EQ(pixelpages::keptBytes(), 0);
    std::vector<const std::uint8_t*> pages;
    {
        std::vector<Image> previews;
        for (std::size_t i = 0; i <= pixelpages::kKeptMappings; ++i) {
            previews.push_back(Image::uninitialized(1000 + static_cast<int>(i), 700, PixelFormat::rgb8));
            pages.push_back(previews.back().data());
        }
    }
    EXPECT_LE(pixelpages::keptBytes(), static_cast<std::int64_t>(pixelpages::kKeptBytes));
    EXPECT_FALSE(mapped(pages.front(), 1000 * 700 * 3)) << "the longest kept stayed beyond the keep";
    EXPECT_TRUE(mapped(pages.back(), 1004 * 700 * 3));
    pixelpages::dropKept();
    EXPECT_EQ(pixelpages::keptBytes(), 0);
    for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_FALSE(mapped(pages[i], 1000 * 700 * 3));
}

// The process's most pixel bytes held at once: raised by a picture while it
// lives, kept after it goes, started again from what is held by a reset.
TEST(ImagePixelsSize, ThePeakOfOwnPagesKeepsTheMostHeldAtOnce) {
    pixelpages::resetPeakMappedBytes();
    const std::int64_t held = pixelpages::mappedBytes();
    EXPECT_EQ(pixelpages::peakMappedBytes(), held);
    std::int64_t bigger = 0;
    {
        const Image first(1200, 800, PixelFormat::rgba8);
        bigger = static_cast<std::int64_t>(first.byteCount());
        EXPECT_EQ(pixelpages::peakMappedBytes(), held + bigger);
    }
    EXPECT_EQ(pixelpages::mappedBytes(), held);
    {
        const Image second(1000, 800, PixelFormat::rgba8);  // smaller than the first: the peak stays
        EXPECT_EQ(pixelpages::peakMappedBytes(), held + bigger);
        const Image third(1000, 800, PixelFormat::rgba8);  // both together above the first alone
        bigger = 2 * static_cast<std::int64_t>(second.byteCount());
        EXPECT_EQ(pixelpages::peakMappedBytes(), held + bigger);
    }
    const Image small(80, 53, PixelFormat::rgba8);  // from the heap: not counted
    EXPECT_EQ(pixelpages::peakMappedBytes(), held + bigger);
    pixelpages::resetPeakMappedBytes();
    EXPECT_EQ(pixelpages::peakMappedBytes(), held);
}

// A decode's tally: what the work on its thread holds of the own pages now,
// nothing another thread makes, and nothing after the tally ends.
TEST(ImagePixelsSize, AThreadTallyCountsThePicturesMadeAndLetGoOnItsThreadWhileItLives) {
    std::atomic<std::int64_t> tally{0};
    std::int64_t one = 0;
    std::optional<Image> kept;
    {
        const pixelpages::ThreadTally counting(tally);
        kept.emplace(600, 400, PixelFormat::rgb8);
        one = static_cast<std::int64_t>(kept->byteCount());
        EXPECT_EQ(tally.load(), one);
        {
            const Image turned(400, 600, PixelFormat::rgb8);  // a second picture made and let go on the thread
            EXPECT_EQ(tally.load(), 2 * one);
        }
        EXPECT_EQ(tally.load(), one);
        const Image small(80, 53, PixelFormat::rgb8);  // from the heap: not counted
        std::thread([] { const Image elsewhere(600, 400, PixelFormat::rgb8); }).join();
        EXPECT_EQ(tally.load(), one);
    }
    kept.reset();  // after the tally: its count stays as the work left it
    const Image later(600, 400, PixelFormat::rgb8);
    EXPECT_EQ(tally.load(), one);
}

// A picture's own pages are made when it is: its decoder's first writes
// fault nothing in, page by page.
TEST(ImagePixelsSize, OwnPagesAreInMemoryBeforeTheFirstWrite) {
#if defined(MADV_POPULATE_WRITE)
    void* probe = ::mmap(nullptr, page(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool populates = ::madvise(probe, page(), MADV_POPULATE_WRITE) == 0;
    ::munmap(probe, page());
    if (!populates) GTEST_SKIP() << "this kernel makes pages only when they are first written";
    const Image image = Image::uninitialized(1400, 933, PixelFormat::rgba8);
    const auto start = reinterpret_cast<std::uintptr_t>(image.data()) / page() * page();
    const auto end = reinterpret_cast<std::uintptr_t>(image.data()) + image.byteCount();
    std::vector<unsigned char> resident((end - start + page() - 1) / page());
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(start), end - start, resident.data()), 0);
    EXPECT_TRUE(std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
#else
    GTEST_SKIP() << "built without MADV_POPULATE_WRITE";
#endif
}

// A decoder that writes past the last row faults at once instead of
// overwriting whatever lies behind the picture.
TEST(ImagePixelsDeathTest, WritingPastTheLastRowFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Image image(1400, 933, PixelFormat::rgba8);
            volatile std::uint8_t* end = image.data() + image.byteCount();
            for (std::size_t i = 0; i < 2 * page(); ++i) end[i] = 1;
        },
        "");
}

TEST(ImagePixelsDeathTest, WritingPastTheLastRowOfKeptPagesFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            pixelpages::dropKept();
            const std::uint8_t* first = nullptr;
            {
                const Image old(1400, 933, PixelFormat::rgba8);
                first = old.data();
            }
            Image image(1400, 933, PixelFormat::rgba8);
            if (image.data() != first) std::_Exit(0);  // not the kept pages: lives, and the test fails
            volatile std::uint8_t* end = image.data() + image.byteCount();
            for (std::size_t i = 0; i < 2 * page(); ++i) end[i] = 1;
        },
        "");
}

}  // namespace
}  // namespace selvarin::imaging
