// Previews made from the pictures a camera file carries beside its main one:
// the EXIF thumbnail and the MPF preview of a JPEG, the thumbnail of an arw.
// The main picture of these files is one flat grey and their embedded
// pictures are quadrants, so every preview shows which picture it was made
// from; each case says whether the embedded one may be taken.
#include "imaging/EmbeddedPictures.h"

#include "imaging/ImageDecoder.h"
#include "imaging/ImageError.h"
#include "imaging/PixelProbe.h"
#include "imaging/PreviewDecoder.h"
#include "imaging/SmallPictureDecoder.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

using namespace test;

using fixtures::EmbeddedShape;
using fixtures::FixturePattern;
using fixtures::PhotoFixtureOptions;
using fixtures::TempFolder;
using Bytes = std::vector<std::uint8_t>;

constexpr int kTolerance = 48;  // the embedded pictures are coded at thumbnail quality

// The picture's outermost pixels: a letterboxed thumbnail's JPEG blocks blur
// them into the black band beside them, but a band left in the preview would
// be black.
constexpr int kEdgeTolerance = 100;

std::string text(const Rgb& c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

// Quadrants, upright, sampled at their centres and along the picture's first
// and last rows and columns: a band of black left in a preview shows there.
void expectQuadrants(const Image& image, const std::array<Rgb, 4>& corners) {
    const std::array<std::pair<double, double>, 8> at = {
        {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.25, 0.0}, {0.75, 0.0}, {0.25, 0.999}, {0.75, 0.999}}};
    const std::array<int, 8> corner = {0, 1, 2, 3, 0, 1, 2, 3};
    for (std::size_t i = 0; i < at.size(); ++i) {
        const Rgb got = pixelAt(image, at[i].first, at[i].second);
        EXPECT_TRUE(near(got, corners[static_cast<std::size_t>(corner[i])], i < 4 ? kTolerance : kEdgeTolerance))
            << "at " << at[i].first << "," << at[i].second << ": " << text(got);
    }
    for (const double fy : {0.25, 0.75}) {
        const Rgb left = pixelAt(image, 0.0, fy), right = pixelAt(image, 0.999, fy);
        EXPECT_TRUE(near(left, corners[fy < 0.5 ? 0u : 2u], kEdgeTolerance)) << "left edge " << text(left);
        EXPECT_TRUE(near(right, corners[fy < 0.5 ? 1u : 3u], kEdgeTolerance)) << "right edge " << text(right);
    }
}

void expectGrey(const Image& image) {
    for (const double f : {0.0, 0.25, 0.5, 0.75, 0.999}) {
        const Rgb got = pixelAt(image, f, f);
        EXPECT_TRUE(near(got, Rgb{128, 128, 128}, kTolerance)) << "at " << f << ": " << text(got);
    }
}

constexpr std::array<Rgb, 4> kUpright = {kRed, kGreen, kBlue, kWhite};
// Orientation 6: the stored picture turned a quarter clockwise.
constexpr std::array<Rgb, 4> kTurned = {kBlue, kRed, kWhite, kGreen};

// A camera-like JPEG: 640 × 426 grey, its IFD1 thumbnail (fitted: 160 × 107)
// and any MPF preview drawn as quadrants.
PhotoFixtureOptions cameraJpeg() {
    PhotoFixtureOptions photo;
    photo.width = 640;
    photo.height = 426;
    photo.pattern = FixturePattern::solid;
    photo.colour = {128, 128, 128};
    photo.embeddedPattern = FixturePattern::quadrants;
    return photo;
}

// An arw as Sony bodies write it, stored at `orientation`: a 256 × 160 frame
// with a letterboxed 160 × 120 thumbnail beside its larger preview.
PhotoFixtureOptions sonyArw(int orientation = 1) {
    PhotoFixtureOptions photo = cameraJpeg();
    photo.width = 256;
    photo.height = 160;
    photo.model = "ILCE-7M3";
    photo.orientation = orientation;
    photo.thumbnailShape = EmbeddedShape::letterboxed;
    return photo;
}

// The offset of the `n`th (0: the main picture's) start-of-image marker.
std::size_t startOfImage(const Bytes& b, int n) {
    for (std::size_t i = 0; i + 2 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF && n-- == 0) return i;
    throw std::runtime_error("no such picture");
}

// The offset of entry `n` of the MPF index (its fields little-endian, as
// the fixture writes them).
std::size_t mpfEntry(const Bytes& b, int n) {
    static const std::uint8_t signature[] = {'M', 'P', 'F', 0};
    const auto it = std::search(b.begin(), b.end(), std::begin(signature), std::end(signature));
    if (it == b.end()) throw std::runtime_error("no MPF index");
    return static_cast<std::size_t>(it - b.begin()) + 4 + 8 + 2 + 3 * 12 + 4 + 16 * static_cast<std::size_t>(n);
}

// The value of IFD1's `tag` (0x0201: the thumbnail's offset, 0x0202: its
// length), a LONG the fixture writes little-endian, and where it lies.
std::size_t thumbnailFieldAt(const Bytes& b, std::uint16_t tag) {
    const std::uint8_t entry[] = {static_cast<std::uint8_t>(tag & 0xFF), static_cast<std::uint8_t>(tag >> 8), 4, 0, 1, 0, 0, 0};
    const auto it = std::search(b.begin(), b.end(), std::begin(entry), std::end(entry));
    if (it == b.end()) throw std::runtime_error("no such IFD1 entry");
    return static_cast<std::size_t>(it - b.begin()) + sizeof entry;
}

std::uint32_t thumbnailField(const Bytes& b, std::uint16_t tag) {
    const std::size_t at = thumbnailFieldAt(b, tag);
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void setThumbnailField(Bytes& b, std::uint16_t tag, std::uint32_t value) {
    const std::size_t at = thumbnailFieldAt(b, tag);
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct EmbeddedCase {
    const char* name;
    friend void PrintTo(const EmbeddedCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(PhotoFixtureOptions&)> shape;
    std::function<void(Bytes&)> damage;  // edits of the written file; none: as written
    int maxPixel;
    bool embedded;  // the preview is made from an embedded picture
};

class CameraJpegPreview : public ::testing::TestWithParam<EmbeddedCase> {
protected:
    void SetUp() override {
        photo = cameraJpeg();
        if (GetParam().shape) GetParam().shape(photo);
        Bytes bytes = fixtures::jpegFixtureBytes(photo);
        if (GetParam().damage) GetParam().damage(bytes);
        fixtures::writeFileBytes(path, bytes);
    }
    TempFolder folder;
    const std::filesystem::path path = folder / "DSC00001.JPG";
    PhotoFixtureOptions photo;
};

// The scanner's thumbnail and the image cache's preview both take the
// embedded picture exactly when the case allows it, at the size the main
// picture fitted within the request has.
TEST_P(CameraJpegPreview, ComesFromTheEmbeddedPictureOnlyWhenItShowsThePictureAtTheSizeAsked) {
    const PixelSize expected = fitWithin(640, 426, GetParam().maxPixel);
    const std::vector<std::pair<const char*, std::function<Image()>>> calls = {
        {"thumbnail", [&] { return ImageDecoder::thumbnail(path, GetParam().maxPixel); }},
        {"preview", [&] { return decodePreview(path, GetParam().maxPixel).image; }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const Image image = call();
        ASSERT_EQ((PixelSize{image.width(), image.height()}), expected);
        if (GetParam().embedded) {
            expectQuadrants(image, kUpright);
        } else {
            expectGrey(image);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CameraJpegPreview,
    ::testing::Values(
        EmbeddedCase{"exif_thumbnail_that_covers_the_request", nullptr, nullptr, 96, true},
        EmbeddedCase{"exif_thumbnail_of_exactly_the_size_asked", nullptr, nullptr, 160, true},
        EmbeddedCase{"letterboxed_thumbnail_gives_the_picture_between_its_bands",
                     [](PhotoFixtureOptions& p) { p.thumbnailShape = EmbeddedShape::letterboxed; }, nullptr, 96, true},
        EmbeddedCase{"squeezed_thumbnail_is_not_the_picture",
                     [](PhotoFixtureOptions& p) { p.thumbnailShape = EmbeddedShape::stretched; }, nullptr, 96, false},
        EmbeddedCase{"request_beyond_the_thumbnail", nullptr, nullptr, 200, false},
        EmbeddedCase{"no_thumbnail", [](PhotoFixtureOptions& p) { p.embeddedPreview = false; }, nullptr, 96, false},
        EmbeddedCase{"thumbnail_whose_data_is_damaged", nullptr,
                     [](Bytes& b) {
                         // Its frame header and tables overwritten.
                         const std::size_t at = startOfImage(b, 1);
                         std::fill(b.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                                   b.begin() + static_cast<std::ptrdiff_t>(at) + 400, std::uint8_t{0x5A});
                     },
                     96, false},
        EmbeddedCase{"main_picture_followed_by_other_bytes", nullptr,
                     [](Bytes& b) { b.insert(b.end(), 64, std::uint8_t{0}); }, 96, false},
        EmbeddedCase{"mpf_preview_that_covers_the_request",
                     [](PhotoFixtureOptions& p) { p.mpfPreviewLongSide = 320; }, nullptr, 200, true},
        EmbeddedCase{"mpf_preview_below_the_request", [](PhotoFixtureOptions& p) { p.mpfPreviewLongSide = 320; },
                     nullptr, 400, false},
        EmbeddedCase{"mpf_image_that_is_another_view_not_a_preview",
                     [](PhotoFixtureOptions& p) {
                         p.mpfPreviewLongSide = 320;
                         p.mpfPreviewType = 0x020002;
                     },
                     nullptr, 200, false},
        EmbeddedCase{"mpf_preview_of_other_proportions",
                     [](PhotoFixtureOptions& p) {
                         p.mpfPreviewLongSide = 320;
                         p.mpfPreviewShape = EmbeddedShape::stretched;
                     },
                     nullptr, 200, false},
        EmbeddedCase{"mpf_preview_cut_off_the_file", [](PhotoFixtureOptions& p) { p.mpfPreviewLongSide = 320; },
                     [](Bytes& b) { b.resize(startOfImage(b, 2) + 100); }, 200, false},
        EmbeddedCase{"mpf_preview_shorter_than_its_coded_data",
                     [](PhotoFixtureOptions& p) { p.mpfPreviewLongSide = 320; },
                     [](Bytes& b) {
                         // The index gives it a third of its bytes: its decode runs out.
                         const std::size_t size = mpfEntry(b, 1) + 4;
                         const std::uint32_t declared = b[size] | b[size + 1] << 8 | b[size + 2] << 16 | b[size + 3] << 24;
                         const std::uint32_t third = declared / 3;
                         for (int i = 0; i < 4; ++i) b[size + i] = static_cast<std::uint8_t>(third >> (8 * i));
                     },
                     200, false},
        EmbeddedCase{"thumbnail_beside_an_mpf_preview", [](PhotoFixtureOptions& p) { p.mpfPreviewLongSide = 320; },
                     nullptr, 96, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraJpegPreviewTest, TheOrientationIsAppliedToTheEmbeddedPicture) {
    for (const int maxPixel : {96, 200}) {
        SCOPED_TRACE(maxPixel);
        TempFolder folder;
        PhotoFixtureOptions photo = cameraJpeg();
        photo.orientation = 6;
        photo.thumbnailShape = EmbeddedShape::letterboxed;
        photo.mpfPreviewLongSide = 320;
        const auto path = folder / "turned.jpg";
        fixtures::writeJpegFixture(path, photo);
        const DecodedPreview preview = decodePreview(path, maxPixel);
        const PixelSize fitted = fitWithin(640, 426, maxPixel);
        ASSERT_EQ((PixelSize{preview.image.width(), preview.image.height()}), (PixelSize{fitted.height, fitted.width}));
        EXPECT_EQ(preview.orientedSize, (PixelSize{426, 640}));
        expectQuadrants(preview.image, kTurned);
    }
}

// A file cut short is as unreadable as before, though its thumbnail and its
// index lie whole in its first bytes.
TEST(CameraJpegPreviewTest, AFileCutShortIsNotReadFromItsThumbnail) {
    for (const double kept : {0.3, 0.6, 0.95}) {
        SCOPED_TRACE(kept);
        TempFolder folder;
        PhotoFixtureOptions photo = cameraJpeg();
        photo.pattern = FixturePattern::photographic;  // a main picture of many bytes
        photo.mpfPreviewLongSide = 320;
        Bytes bytes = fixtures::jpegFixtureBytes(photo);
        bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * kept));
        const auto path = folder / "cut.jpg";
        fixtures::writeFileBytes(path, bytes);
        for (const int maxPixel : {96, 200}) {
            EXPECT_THROW(ImageDecoder::thumbnail(path, maxPixel), ImageError) << maxPixel;
            EXPECT_THROW(decodePreview(path, maxPixel), ImageError) << maxPixel;
        }
    }
}

TEST(EmbeddedPictureAreaTest, TheWholeImageOrTheBoxBetweenItsBands) {
    struct Case {
        int width, height, mainWidth, mainHeight;
        std::optional<PictureArea> area;
    };
    const Case cases[] = {
        {160, 107, 6000, 4000, PictureArea{0, 0, 160, 107, false}},     // the picture's proportions
        {160, 106, 6000, 4000, PictureArea{0, 0, 160, 106, false}},     // within 2 %
        {160, 120, 6000, 4000, PictureArea{0, 6, 160, 107, true}},      // 3:2 in 4:3, bands above and below
        {160, 120, 4000, 4000, PictureArea{20, 0, 120, 120, true}},     // square in 4:3, bands left and right
        {160, 120, 1920, 1080, PictureArea{0, 15, 160, 90, true}},      // 16:9 in 4:3 fills 75 %
        {120, 160, 6000, 4000, std::nullopt},                           // turned: would fill half
        {160, 120, 6000, 2000, std::nullopt},                           // 3:1 would fill 44 %
        {0, 120, 6000, 4000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " of " + std::to_string(c.mainWidth) +
                     "x" + std::to_string(c.mainHeight));
        const auto area = embeddedPictureArea(c.width, c.height, c.mainWidth, c.mainHeight);
        ASSERT_EQ(area.has_value(), c.area.has_value());
        if (!area) continue;
        EXPECT_EQ(area->x, c.area->x);
        EXPECT_EQ(area->y, c.area->y);
        EXPECT_EQ(area->width, c.area->width);
        EXPECT_EQ(area->height, c.area->height);
        EXPECT_EQ(area->banded, c.area->banded);
    }
}

// An arw as Sony bodies write it: a letterboxed 160 × 120 thumbnail in IFD1
// beside the larger preview, both of them quadrants over a grey sensor.
TEST(ArwEmbeddedPictureTest, ALetterboxedThumbnailGivesThePictureWithoutItsBands) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        TempFolder folder;
        PhotoFixtureOptions photo = sonyArw();
        photo.sonyCompressedRaw = compressed;
        const auto path = folder / "DSC00001.ARW";
        fixtures::writeArwFixture(path, photo);
        for (const int maxPixel : {96, 160}) {
            SCOPED_TRACE(maxPixel);
            const DecodedPreview preview = decodePreview(path, maxPixel);
            EXPECT_EQ((PixelSize{preview.image.width(), preview.image.height()}), fitWithin(256, 160, maxPixel));
            EXPECT_EQ(preview.orientedSize, (PixelSize{256, 160}));
            expectQuadrants(preview.image, kUpright);
        }
    }
}

// A tile's first look at an arw: its 160 × 120 thumbnail without its bands,
// upright, at its own size where the tile is larger and fitted where it is
// smaller, never the larger preview.
TEST(ArwEmbeddedPictureTest, TheFirstLookIsTheThumbnailUprightWithoutItsBands) {
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE(orientation);
        TempFolder folder;
        const PhotoFixtureOptions photo = sonyArw(orientation);
        const auto path = folder / "DSC00001.ARW";
        fixtures::writeArwFixture(path, photo);
        for (const int maxPixel : {192, 80}) {
            SCOPED_TRACE(maxPixel);
            const auto look = decodeFirstLook(path, maxPixel);
            ASSERT_NE(look, nullptr) << "an arw gives no first look";
            const int longer = std::max(look->image.width(), look->image.height());
            EXPECT_LE(longer, std::min(160, maxPixel)) << "the first look is not the thumbnail";
            EXPECT_GE(longer, std::min(150, maxPixel)) << "the first look is not the thumbnail at its own size";
            const bool sideways = orientation == 6;
            const double width = sideways ? look->image.height() : look->image.width();
            const double height = sideways ? look->image.width() : look->image.height();
            EXPECT_NEAR(width / height, 256.0 / 160.0, 0.05) << "the bands were kept";
            expectQuadrants(look->image, sideways ? kTurned : kUpright);
        }
    }
}

// A portrait frame stored sideways: every path that reads an arw's embedded
// pictures (its thumbnail, its preview) gives them upright, and the preview
// decode its upright size.
TEST(ArwEmbeddedPictureTest, TheOrientationIsAppliedToTheEmbeddedPictures) {
    TempFolder folder;
    const PhotoFixtureOptions photo = sonyArw(6);
    const auto path = folder / "DSC00001.ARW";
    fixtures::writeArwFixture(path, photo);
    for (const int maxPixel : {96, 160, 200}) {
        SCOPED_TRACE(maxPixel);
        const PixelSize fitted = fitWithin(256, 160, maxPixel);
        const PixelSize upright{fitted.height, fitted.width};
        const DecodedPreview preview = decodePreview(path, maxPixel);
        EXPECT_EQ(preview.orientedSize, (PixelSize{160, 256}));
        const std::pair<const char*, Image> pictures[] = {
            {"preview", preview.image},
            {"thumbnail", ImageDecoder::thumbnail(path, maxPixel)},
            {"ready-made", decodeReadyMadePreview(path, maxPixel).value_or(Image{})},
        };
        for (const auto& [name, image] : pictures) {
            SCOPED_TRACE(name);
            ASSERT_EQ((PixelSize{image.width(), image.height()}), upright);
            expectQuadrants(image, kTurned);
        }
    }
}

// A tile's first look: the JPEG's EXIF thumbnail at its own size, upright
// and without its bands (nor the row next to each, which carries a band's
// colour), read even where it is smaller than the tile; nothing
// where the thumbnail does not show the picture, is missing, or the file is
// cut short.
struct FirstLookCase {
    const char* name;
    std::function<void(PhotoFixtureOptions&)> shape;
    std::function<void(Bytes&)> damage;  // edits of the written file; none: as written
    double kept;         // the share of the file's bytes written
    int maxPixel;
    PixelSize expected;  // 0 × 0: no first look
    bool turned;
};

class FirstLooks : public ::testing::TestWithParam<FirstLookCase> {};

TEST_P(FirstLooks, AreTheThumbnailAtItsOwnSizeWhereItShowsThePicture) {
    const FirstLookCase& c = GetParam();
    TempFolder folder;
    PhotoFixtureOptions photo = cameraJpeg();
    photo.pattern = FixturePattern::photographic;  // a main picture of many bytes
    if (c.shape) c.shape(photo);
    Bytes bytes = fixtures::jpegFixtureBytes(photo);
    if (c.damage) c.damage(bytes);
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * c.kept));
    const auto path = folder / "DSC00001.JPG";
    fixtures::writeFileBytes(path, bytes);
    const auto look = decodeFirstLook(path, c.maxPixel);
    if (c.expected.width == 0) {
        EXPECT_EQ(look, nullptr);
        return;
    }
    ASSERT_NE(look, nullptr);
    ASSERT_EQ((PixelSize{look->image.width(), look->image.height()}), c.expected);
    expectQuadrants(look->image, c.turned ? kTurned : kUpright);
}

INSTANTIATE_TEST_SUITE_P(
    CameraJpegFirstLook, FirstLooks,
    ::testing::Values(
        FirstLookCase{"smaller_than_the_tile", nullptr, nullptr, 1.0, 192, {160, 107}, false},
        FirstLookCase{"fitted_to_a_smaller_bound", nullptr, nullptr, 1.0, 80, {80, 53}, false},
        FirstLookCase{"letterboxed_without_its_bands",
                      [](PhotoFixtureOptions& p) { p.thumbnailShape = EmbeddedShape::letterboxed; }, nullptr, 1.0,
                      192, {158, 105}, false},
        FirstLookCase{"turned_upright",
                      [](PhotoFixtureOptions& p) {
                          p.orientation = 6;
                          p.thumbnailShape = EmbeddedShape::letterboxed;
                      },
                      nullptr, 1.0, 192, {105, 158}, true},
        FirstLookCase{"stretched_shows_nothing",
                      [](PhotoFixtureOptions& p) { p.thumbnailShape = EmbeddedShape::stretched; }, nullptr, 1.0, 192,
                      {0, 0}, false},
        FirstLookCase{"without_a_thumbnail", [](PhotoFixtureOptions& p) { p.embeddedPreview = false; }, nullptr, 1.0,
                      192, {0, 0}, false},
        FirstLookCase{"cut_short", nullptr, nullptr, 0.6, 192, {0, 0}, false},
        FirstLookCase{"thumbnail_length_past_the_end", nullptr,
                      [](Bytes& b) { setThumbnailField(b, 0x0202, 0xFFFFFFF0u); }, 1.0, 192, {0, 0}, false},
        FirstLookCase{"thumbnail_offset_past_the_end", nullptr,
                      [](Bytes& b) { setThumbnailField(b, 0x0201, 0x7FFFFFF0u); }, 1.0, 192, {0, 0}, false},
        FirstLookCase{"thumbnail_offset_moved_into_other_bytes", nullptr,
                      [](Bytes& b) {
                          // It points a little before its JPEG: at bytes that start no picture.
                          const std::uint32_t at = thumbnailField(b, 0x0201);
                          setThumbnailField(b, 0x0201, at - 7);
                      },
                      1.0, 192, {0, 0}, false},
        FirstLookCase{"thumbnail_that_is_not_a_jpeg", nullptr,
                      [](Bytes& b) {
                          const std::size_t at = startOfImage(b, 1);
                          const std::uint32_t length = thumbnailField(b, 0x0202);
                          std::fill(b.begin() + static_cast<std::ptrdiff_t>(at),
                                    b.begin() + static_cast<std::ptrdiff_t>(at + length), std::uint8_t{0x5A});
                      },
                      1.0, 192, {0, 0}, false},
        FirstLookCase{"thumbnail_with_a_damaged_frame", nullptr,
                      [](Bytes& b) {
                          const std::size_t at = startOfImage(b, 1);
                          std::fill(b.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                                    b.begin() + static_cast<std::ptrdiff_t>(at) + 400, std::uint8_t{0x5A});
                      },
                      1.0, 192, {0, 0}, false},
        FirstLookCase{"thumbnail_shorter_than_its_coded_data", nullptr,
                      [](Bytes& b) { setThumbnailField(b, 0x0202, thumbnailField(b, 0x0202) / 3); }, 1.0, 192,
                      {0, 0}, false},
        FirstLookCase{"file_that_is_not_a_jpeg", nullptr,
                      [](Bytes& b) { std::fill(b.begin(), b.begin() + 64, std::uint8_t{0x5A}); }, 1.0, 192, {0, 0},
                      false},
        FirstLookCase{"file_with_only_its_first_bytes", nullptr, nullptr, 0.001, 192, {0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every EXIF orientation turns or mirrors the first look as it does the photo.
TEST(CameraJpegFirstLookOrientation, EveryOrientationShowsThePhotoUpright) {
    // The stored quadrants (red, green / blue, white) as each orientation shows them.
    const std::array<std::array<Rgb, 4>, 8> shown = {{
        {kRed, kGreen, kBlue, kWhite},  // 1
        {kGreen, kRed, kWhite, kBlue},  // 2: mirrored left to right
        {kWhite, kBlue, kGreen, kRed},  // 3: turned half round
        {kBlue, kWhite, kRed, kGreen},  // 4: mirrored top to bottom
        {kRed, kBlue, kGreen, kWhite},  // 5: mirrored over the diagonal
        {kBlue, kRed, kWhite, kGreen},  // 6: turned a quarter clockwise
        {kWhite, kGreen, kBlue, kRed},  // 7: mirrored over the other diagonal
        {kGreen, kWhite, kRed, kBlue},  // 8: turned a quarter anticlockwise
    }};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TempFolder folder;
        PhotoFixtureOptions photo = cameraJpeg();
        photo.orientation = orientation;
        const auto path = folder / "DSC00001.JPG";
        fixtures::writeJpegFixture(path, photo);
        const auto look = decodeFirstLook(path, 192);
        ASSERT_NE(look, nullptr);
        const bool sideways = orientation >= 5;
        EXPECT_EQ((PixelSize{look->image.width(), look->image.height()}),
                  (sideways ? PixelSize{107, 160} : PixelSize{160, 107}));
        expectQuadrants(look->image, shown[static_cast<std::size_t>(orientation - 1)]);
    }
}

}  // namespace
}  // namespace selvarin::imaging
