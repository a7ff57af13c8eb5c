// The fixtures are only useful if the libraries the application reads photos
// with see in them what the test asked for.
#include "support/PhotoFixtures.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>

namespace selvarin::fixtures {
namespace {

using Writer = std::function<void(const std::filesystem::path&, const PhotoFixtureOptions&)>;

// The writers share one signature, so a single table runs the same checks over each format. The
// order of the fields is the order the table fills them in.
struct FormatCase {
    const char* name;
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
    const char* fileName;
    Writer write;
};

class PhotoFixtureExifTest : public ::testing::TestWithParam<FormatCase> {};

// A missing tag becomes a visible text, so a failed comparison shows it and a tag that is present
// but empty is not mistaken for it. toString gives the stored value, such as "6" for the
// orientation, not Exiv2's description of it.
std::string exifText(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string("<missing>") : it->toString();
}

TEST_P(PhotoFixtureExifTest, Exiv2ReadsEveryCaptureField) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 40;
    photo.height = 30;
    photo.orientation = 6;
    // The three dates differ from one another, so a writer that put one under another's tag would
    // be caught.
    photo.dateTimeOriginal = "2024:05:01 10:20:30";
    photo.dateTimeDigitized = "2024:05:01 10:20:31";
    photo.dateTime = "2024:05:02 08:00:00";
    // The leading zero has to survive: the field is text, and passing it through a number would
    // give "45".
    photo.subSecTimeOriginal = "045";
    photo.offsetTimeOriginal = "+09:00";
    photo.model = "ILCE-7M3";
    photo.bodySerialNumber = "4012345";
    const auto path = folder / GetParam().fileName;
    GetParam().write(path, photo);

    auto image = Exiv2::ImageFactory::open(path.string());
    ASSERT_TRUE(image.get() != nullptr);
    // Opening only recognises the format; the Exif data stays empty until this call. The reference
    // taken next belongs to `image` and is valid only as long as it lives.
    image->readMetadata();
    const auto& exif = image->exifData();
    EXPECT_EQ(exifText(exif, "Exif.Photo.DateTimeOriginal"), "2024:05:01 10:20:30");
    EXPECT_EQ(exifText(exif, "Exif.Photo.DateTimeDigitized"), "2024:05:01 10:20:31");
    EXPECT_EQ(exifText(exif, "Exif.Image.DateTime"), "2024:05:02 08:00:00");
    EXPECT_EQ(exifText(exif, "Exif.Photo.SubSecTimeOriginal"), "045");
    EXPECT_EQ(exifText(exif, "Exif.Photo.OffsetTimeOriginal"), "+09:00");
    EXPECT_EQ(exifText(exif, "Exif.Image.Model"), "ILCE-7M3");
    EXPECT_EQ(exifText(exif, "Exif.Photo.BodySerialNumber"), "4012345");
    EXPECT_EQ(exifText(exif, "Exif.Image.Orientation"), "6");
}

TEST_P(PhotoFixtureExifTest, AbsentFieldsAreNotWritten) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    // Zero asks for no orientation tag at all; Exif's own values run from 1 to 8. The other fields
    // checked below keep their defaults, which must leave no tag either.
    photo.orientation = 0;
    const auto path = folder / GetParam().fileName;
    GetParam().write(path, photo);
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    const auto& exif = image->exifData();
    EXPECT_EQ(exifText(exif, "Exif.Photo.DateTimeOriginal"), "<missing>");
    EXPECT_EQ(exifText(exif, "Exif.Photo.DateTimeDigitized"), "<missing>");
    EXPECT_EQ(exifText(exif, "Exif.Image.DateTime"), "<missing>");
    EXPECT_EQ(exifText(exif, "Exif.Image.Orientation"), "<missing>");
    EXPECT_EQ(exifText(exif, "Exif.Photo.BodySerialNumber"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PhotoFixtureExifTest,
    ::testing::Values(FormatCase{"jpeg", "a.jpg", writeJpegFixture}, FormatCase{"png", "a.png", writePngFixture},
                      FormatCase{"tiff", "a.tif", writeTiffFixture}, FormatCase{"arw", "a.arw", writeArwFixture}),
    [](const auto& info) { return std::string(info.param.name); });

// A small arw of a Sony body.
PhotoFixtureOptions sonyPhoto(FixturePattern pattern) {
    PhotoFixtureOptions photo;
    // The tests below repeat 128 and 96 in their size checks, sample positions and loop bound, so
    // a change here has to be made there as well.
    photo.width = 128;
    photo.height = 96;
    photo.model = "ILCE-7M3";
    photo.pattern = pattern;
    return photo;
}

TEST(PhotoFixtureArwTest, LibRawDevelopsTheRawPixelsWithTheirColours) {
    TempFolder folder;
    const PhotoFixtureOptions photo = sonyPhoto(FixturePattern::quadrants);
    const auto path = folder / "raw.arw";
    writeArwFixture(path, photo);

    // LibRaw's steps depend on each other: open, unpack, process, then make the picture. Each is
    // asserted, as a later one has nothing to work on after a failure.
    LibRaw raw;
    ASSERT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.imgdata.sizes.width, 128);
    EXPECT_EQ(raw.imgdata.sizes.height, 96);
    ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    // Equal multipliers in place of the camera's white balance keep the red and blue compared
    // below from being scaled apart.
    raw.imgdata.params.use_camera_wb = 0;
    raw.imgdata.params.user_mul[0] = raw.imgdata.params.user_mul[1] = raw.imgdata.params.user_mul[2] =
        raw.imgdata.params.user_mul[3] = 1.0f;
    ASSERT_EQ(raw.dcraw_process(), LIBRAW_SUCCESS);
    int error = 0;
    libraw_processed_image_t* image = raw.dcraw_make_mem_image(&error);
    ASSERT_NE(image, nullptr);
    // The lookup below steps three bytes a pixel, so any other number of channels would make it
    // read the wrong places.
    ASSERT_EQ(image->colors, 3);
    // With a width of 128, the blue of (20, 70) is at (70 * 128 + 20) * 3 + 2 = 26942.
    auto at = [&](int x, int y, int c) { return image->data[(y * image->width + x) * 3 + c]; };
    // Top-left quadrant red, bottom-left blue: the dominant channel survives development.
    EXPECT_GT(at(20, 20, 0), at(20, 20, 2));
    EXPECT_GT(at(20, 70, 2), at(20, 70, 0));
    // The picture was allocated by LibRaw and belongs to the caller, who has to give it back
    // through LibRaw.
    LibRaw::dcraw_clear_mem(image);
}

// Sony's compressed raw data is read by LibRaw's own decoder for it, to the
// values the uncompressed file holds within the compression's steps.
TEST(PhotoFixtureArwTest, SonyCompressedRawDataIsReadByLibRawsSonyDecoder) {
    TempFolder folder;
    PhotoFixtureOptions photo = sonyPhoto(FixturePattern::gradient);
    writeArwFixture(folder / "plain.arw", photo);
    // Only this flag differs between the two files, so any difference in their samples comes from
    // the compression.
    photo.sonyCompressedRaw = true;
    writeArwFixture(folder / "compressed.arw", photo);

    LibRaw plain, compressed;
    ASSERT_EQ(plain.open_file((folder / "plain.arw").c_str()), LIBRAW_SUCCESS);
    ASSERT_EQ(compressed.open_file((folder / "compressed.arw").c_str()), LIBRAW_SUCCESS);
    // The decoder is known once the file is open. Close samples alone would not prove the point,
    // since a file written uncompressed by mistake would pass that check too.
    EXPECT_STREQ(compressed.unpack_function_name(), "sony_arw2_load_raw()");
    ASSERT_EQ(plain.unpack(), LIBRAW_SUCCESS);
    ASSERT_EQ(compressed.unpack(), LIBRAW_SUCCESS);
    // Both pointers lead into buffers owned by the LibRaw objects, so they must not outlive them.
    // LibRaw leaves raw_image null when it holds the data in another layout, hence the checks.
    const ushort* a = plain.imgdata.rawdata.raw_image;
    const ushort* b = compressed.imgdata.rawdata.raw_image;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A code of the tone curve's top stretch is 32 values wide, and a block
    // whose samples spread wide codes them in steps of up to 16 codes.
    int far = 0, largest = 0;
    for (int i = 0; i < 128 * 96; ++i) {
        const int difference = std::abs(int{a[i]} - int{b[i]});
        largest = std::max(largest, difference);
        // The allowance grows with the sample: 16 at 0, 116 at 1600 and 516 at 8000. A fixed one
        // would be too strict for bright samples or too loose for dark ones.
        if (difference > 16 + a[i] / 16) ++far;
    }
    // Counting first gives one message instead of thousands. The largest difference is taken over
    // all samples, including those within the allowance.
    EXPECT_EQ(far, 0) << "samples far from the uncompressed ones; the farthest by " << largest;
}

TEST(PhotoFixtureArwTest, LibRawFindsTheEmbeddedPreview) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 400;
    photo.height = 300;
    photo.previewLongSide = 200;
    const auto path = folder / "preview.arw";
    writeArwFixture(path, photo);
    LibRaw raw;
    ASSERT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS);
    // The preview is unpacked separately from the raw pixels, so unpack is not needed first. Only
    // its format is checked here, not its size.
    ASSERT_EQ(raw.unpack_thumb(), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.imgdata.thumbnail.tformat, LIBRAW_THUMBNAIL_JPEG);
}

}  // namespace
}  // namespace selvarin::fixtures
