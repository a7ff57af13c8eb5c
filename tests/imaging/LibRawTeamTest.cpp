// LibRaw's one-thread loops, run side by side, give exactly the picture
// LibRaw develops alone: the full-resolution arw is the same, only sooner.
#include "imaging/LibRawTeam.h"

#include "imaging/RawCodec.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

using fixtures::PhotoFixtureOptions;
using fixtures::TempFolder;

// Pixels are packed rows of three 8-bit samples, so two developments compare as plain vectors. An
// empty vector means that no picture was made.
struct Developed {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// As RawCodec develops: camera white balance, AHD, 8 bits.
void configure(LibRaw& raw) {
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.output_bps = 8;
}

Developed alone(const std::filesystem::path& path) {
    LibRaw raw;
    // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS);
    configure(raw);
    EXPECT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.dcraw_process(), LIBRAW_SUCCESS);
    int error = 0;
    // LibRaw allocates this image and dcraw_clear_mem must free it, so the pixels are copied out
    // before the pointer goes.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(raw.dcraw_make_mem_image(&error),
                                                                                       LibRaw::dcraw_clear_mem);
    if (!image) return {};
    return {image->width, image->height, std::vector<std::uint8_t>(image->data, image->data + image->data_size)};
}

Developed sideBySide(const std::filesystem::path& path, int threads) {
    LibRawTeam raw(threads);
    EXPECT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS);
    configure(raw);
    EXPECT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.dcraw_process(), LIBRAW_SUCCESS);
    int width = 0, height = 0, colors = 0, bits = 0;
    // Asked after processing, the size is that of the upright picture: orientations 6 and 8 swap
    // the sides. A 224 by 320 result needs 224 * 320 * 3 = 215040 bytes, with a row step of 672.
    raw.get_mem_image_format(&width, &height, &colors, &bits);
    Developed out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    EXPECT_EQ(raw.copyImage(out.pixels.data(), width * 3), LIBRAW_SUCCESS);
    return out;
}

TEST(LibRawTeamTest, DevelopsExactlyWhatLibRawDevelopsAlone) {
    for (const bool compressed : {false, true})
        for (const int orientation : {1, 3, 6, 8}) {
            SCOPED_TRACE(std::string(compressed ? "compressed" : "uncompressed") + ", orientation " +
                         std::to_string(orientation));
            TempFolder folder;
            PhotoFixtureOptions photo;
            photo.width = 320;
            photo.height = 224;
            photo.model = "ILCE-7M3";
            photo.pattern = fixtures::FixturePattern::photographic;
            photo.orientation = orientation;
            photo.sonyCompressedRaw = compressed;
            const auto path = folder / "photo.arw";
            fixtures::writeArwFixture(path, photo);

            const Developed expected = alone(path);
            // A failed reference must stop here, or the comparisons below would run against
            // nothing.
            ASSERT_FALSE(expected.pixels.empty());
            for (const int threads : {1, 3, 8}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                const Developed got = sideBySide(path, threads);
                ASSERT_EQ(got.width, expected.width);
                ASSERT_EQ(got.height, expected.height);
                // Compared inside EXPECT_TRUE so that a failure does not print the two pixel
                // vectors.
                EXPECT_TRUE(got.pixels == expected.pixels) << "the pixels differ";
            }
            // The codec's own path must give the same bytes. Height needs no check of its own: at
            // equal width, a different one changes the vector's length.
            const Image developed = RawCodec::develop(path, false, RawThreads::everyCore);
            ASSERT_EQ(developed.width(), expected.width);
            EXPECT_TRUE(std::vector<std::uint8_t>(developed.data(), developed.data() + developed.byteCount()) ==
                        expected.pixels);
        }
}

TEST(LibRawTeamTest, CopyingBeforeTheDevelopmentIsRefused) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.model = "ILCE-7M3";
    fixtures::writeArwFixture(folder / "photo.arw", photo);
    LibRawTeam raw(4);
    ASSERT_EQ(raw.open_file((folder / "photo.arw").c_str()), LIBRAW_SUCCESS);
    // The buffer is big enough for the whole photo, so the refusal comes from the order of calls:
    // unpack() and dcraw_process() have not run.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(photo.width) * photo.height * 3);
    EXPECT_EQ(raw.copyImage(out.data(), photo.width * 3), LIBRAW_OUT_OF_ORDER_CALL);
}

}  // namespace
}  // namespace selvarin::imaging
