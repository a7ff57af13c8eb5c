// Decoding real files of every format: sizes, orientation, previews versus
// developed RAW pixels, the scaling bound of thumbnails, and the display
// metadata a preview brings with it.
#include "imaging/ImageDecoder.h"

#include "imaging/ImageError.h"
#include "imaging/ImageTransform.h"
#include "imaging/PixelProbe.h"
#include "imaging/PreviewDecoder.h"
#include "imaging/RawCodec.h"
#include "model/ImageProperties.h"
#include "model/MetadataReader.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "platform/Sha256.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::imaging {
namespace {

using namespace test;

using fixtures::FixturePattern;
using fixtures::PhotoFixtureOptions;
using fixtures::TempFolder;
struct Format {
    const char* name;
    friend void PrintTo(const Format& c, std::ostream* os) { *os << c.name; }
    const char* fileName;
    std::function<void(const std::filesystem::path&, const PhotoFixtureOptions&)> write;
    ImageFormat format;
    int tolerance;   // per channel, for lossy formats
};

const Format kJpeg{"jpeg", "photo.jpg", fixtures::writeJpegFixture, ImageFormat::jpeg, 40};
const Format kPng{"png", "photo.png", fixtures::writePngFixture, ImageFormat::png, 0};
const Format kTiff{"tiff", "photo.tif", fixtures::writeTiffFixture, ImageFormat::tiff, 0};
const Format kArw{"arw", "photo.arw", fixtures::writeArwFixture, ImageFormat::raw, 40};

// The upright corners (top-left, top-right, bottom-left, bottom-right) of the
// quadrant pattern for each EXIF orientation.
struct OrientationCase {
    int orientation;
    std::array<Rgb, 4> corners;
};
const std::array<OrientationCase, 8> kOrientations = {{
    {1, {kRed, kGreen, kBlue, kWhite}},
    {2, {kGreen, kRed, kWhite, kBlue}},
    {3, {kWhite, kBlue, kGreen, kRed}},
    {4, {kBlue, kWhite, kRed, kGreen}},
    {5, {kRed, kBlue, kGreen, kWhite}},
    {6, {kBlue, kRed, kWhite, kGreen}},
    {7, {kWhite, kGreen, kBlue, kRed}},
    {8, {kGreen, kWhite, kRed, kBlue}},
}};

void expectCorners(const Image& image, const std::array<Rgb, 4>& corners, int tolerance) {
    const std::array<std::pair<double, double>, 4> at = {{{0.2, 0.2}, {0.8, 0.2}, {0.2, 0.8}, {0.8, 0.8}}};
    for (int i = 0; i < 4; ++i) {
        const Rgb got = pixelAt(image, at[i].first, at[i].second);
        EXPECT_TRUE(near(got, corners[i], tolerance))
            << "corner " << i << " is (" << got[0] << "," << got[1] << "," << got[2] << ")";
    }
}

class DecodeEveryFormat : public ::testing::TestWithParam<Format> {};

TEST_P(DecodeEveryFormat, PropertiesGiveStoredSizeAndOrientation) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 120;
    photo.height = 80;
    photo.orientation = 6;
    const auto path = folder / GetParam().fileName;
    GetParam().write(path, photo);

    const ImageProperties p = ImageDecoder::properties(path);
    EXPECT_EQ(p.format, GetParam().format);
    EXPECT_EQ(p.width, 120);
    EXPECT_EQ(p.height, 80);
    EXPECT_EQ(p.orientation, 6);
    EXPECT_EQ(p.orientedSize(), (PixelSize{80, 120}));
}

TEST_P(DecodeEveryFormat, MissingOrientationTagReadsAsOne) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.orientation = 0;
    const auto path = folder / GetParam().fileName;
    GetParam().write(path, photo);
    EXPECT_EQ(ImageDecoder::properties(path).orientation, 1);
}

TEST_P(DecodeEveryFormat, ThumbnailAppliesEachOrientation) {
    for (const auto& c : kOrientations) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        TempFolder folder;
        PhotoFixtureOptions photo;
        photo.width = 96;
        photo.height = 64;
        photo.orientation = c.orientation;
        const auto path = folder / GetParam().fileName;
        GetParam().write(path, photo);

        const Image thumb = ImageDecoder::thumbnail(path, 48);
        const PixelSize expected = c.orientation >= 5 ? PixelSize{32, 48} : PixelSize{48, 32};
        EXPECT_EQ((PixelSize{thumb.width(), thumb.height()}), expected);
        expectCorners(thumb, c.corners, GetParam().tolerance + 10);
    }
}

TEST_P(DecodeEveryFormat, FullImageIsUprightAtTheOrientedPixelSize) {
    for (int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        TempFolder folder;
        PhotoFixtureOptions photo;
        photo.width = 96;
        photo.height = 64;
        photo.orientation = orientation;
        photo.model = "ILCE-7M3";
        const auto path = folder / GetParam().fileName;
        GetParam().write(path, photo);

        const FullImage full = ImageDecoder::full(path);
        EXPECT_EQ(full.format, GetParam().format);
        // The image cache accepts a full decode only when it matches the properties exactly.
        EXPECT_EQ((PixelSize{full.image.width(), full.image.height()}), ImageDecoder::properties(path).orientedSize());
        if (GetParam().format == ImageFormat::raw) continue;   // developed colours are checked below
        expectCorners(full.image, kOrientations[static_cast<std::size_t>(orientation - 1)].corners, GetParam().tolerance);
    }
}

TEST_P(DecodeEveryFormat, ThumbnailKeepsProportionsAndNeverEnlarges) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 300;
    photo.height = 200;
    photo.pattern = FixturePattern::gradient;
    const auto path = folder / GetParam().fileName;
    GetParam().write(path, photo);

    const Image small = ImageDecoder::thumbnail(path, 96);
    EXPECT_EQ(small.width(), 96);
    EXPECT_EQ(small.height(), 64);
    const Image same = ImageDecoder::thumbnail(path, 1400);
    EXPECT_EQ(same.width(), 300);
    EXPECT_EQ(same.height(), 200);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeEveryFormat, ::testing::Values(kJpeg, kPng, kTiff, kArw),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDecodeTest, ScaledThumbnailMatchesTheFullImageReduced) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 1600;
    photo.height = 1200;
    photo.pattern = FixturePattern::gradient;
    const auto path = folder / "large.jpg";
    fixtures::writeJpegFixture(path, photo);

    for (int maxPixel : {96, 200, 399, 400, 401, 1400}) {
        SCOPED_TRACE("maxPixel " + std::to_string(maxPixel));
        const Image thumb = ImageDecoder::thumbnail(path, maxPixel);
        const PixelSize expected = fitWithin(1600, 1200, maxPixel);
        ASSERT_EQ(thumb.width(), expected.width);
        ASSERT_EQ(thumb.height(), expected.height);
        // The gradient survives the DCT scale and the reduction: red follows x, green follows y.
        const Rgb mid = pixelAt(thumb, 0.5, 0.25);
        EXPECT_NEAR(mid[0], 128, 12);
        EXPECT_NEAR(mid[1], 64, 12);
    }
}

class ArwDecodeTest : public ::testing::Test {
protected:
    TempFolder folder;
    PhotoFixtureOptions photo;
    void SetUp() override {
        photo.width = 320;
        photo.height = 200;
        photo.model = "ILCE-7M3";
    }
};

TEST_F(ArwDecodeTest, FullImageIsDevelopedFromTheSensorData) {
    photo.orientation = 6;
    const auto path = folder / "raw.arw";
    fixtures::writeArwFixture(path, photo);
    const FullImage full = ImageDecoder::full(path);
    ASSERT_EQ(full.image.width(), 200);
    ASSERT_EQ(full.image.height(), 320);
    // Upright quadrants after a quarter turn: blue top-left, red top-right.
    const Rgb topLeft = pixelAt(full.image, 0.2, 0.2);
    const Rgb topRight = pixelAt(full.image, 0.8, 0.2);
    EXPECT_GT(topLeft[2], topLeft[0] + 60);
    EXPECT_GT(topRight[0], topRight[2] + 60);
}

int coresThisProcessMayUse() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// LibRaw's OpenMP teams stay behind as idle threads after the call: the
// previews, which run side by side on the decode queue, develop on their
// caller's thread alone, so none appear; the full-resolution image of a
// photo shown at 100 % develops in teams on every core. Run in a thread of
// its own, whose teams have not been started by another test.
TEST_F(ArwDecodeTest, OnlyTheFullImageDevelopsOnEveryCore) {
    photo.width = 1200;
    photo.height = 800;
    const auto path = folder / "raw.arw";
    fixtures::writeArwFixture(path, photo);
    std::thread([&] {
        const std::size_t before = threadsOfThisProcess();
        for (const bool half : {false, true}) {
            const Image image = RawCodec::develop(path, half);
            EXPECT_FALSE(image.empty());
            EXPECT_EQ(threadsOfThisProcess(), before) << (half ? "half size" : "full size");
        }
        EXPECT_FALSE(ImageDecoder::thumbnail(path, 96).empty());
        EXPECT_FALSE(decodePreview(path, 1400).image.empty());
        EXPECT_EQ(threadsOfThisProcess(), before) << "previews";
        EXPECT_EQ(ImageDecoder::full(path).image.width(), 1200);
        if (coresThisProcessMayUse() > 1) EXPECT_GT(threadsOfThisProcess(), before) << "full image";
    }).join();
}

TEST_F(ArwDecodeTest, PreviewOnlyFileGivesThumbnailsButNoFullImage) {
    photo.rawPixels = false;
    const auto path = folder / "preview-only.arw";
    fixtures::writeArwFixture(path, photo);
    const Image thumb = ImageDecoder::thumbnail(path, 96);
    EXPECT_EQ(thumb.width(), 96);
    EXPECT_EQ(thumb.height(), 60);
    const ImageProperties p = ImageDecoder::properties(path);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 200);
    EXPECT_THROW(ImageDecoder::full(path), ImageError);
}

TEST_F(ArwDecodeTest, FileWithoutPreviewsIsDevelopedForThumbnails) {
    photo.embeddedPreview = false;
    photo.orientation = 3;
    const auto path = folder / "no-preview.arw";
    fixtures::writeArwFixture(path, photo);
    const Image thumb = ImageDecoder::thumbnail(path, 100);
    EXPECT_EQ(thumb.width(), 100);
    EXPECT_EQ(thumb.height(), 63);
    // Turned half a round: white (bright in every channel) is now top-left.
    const Rgb topLeft = pixelAt(thumb, 0.2, 0.2);
    EXPECT_GT(std::min({topLeft[0], topLeft[1], topLeft[2]}), 150);
}

}  // namespace
}  // namespace selvarin::imaging

namespace selvarin::imaging {
namespace {

TEST(PhotographicFixtureTest, UprightSceneStandsUpAfterTheOrientationIsApplied) {
    for (int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE(orientation);
        TempFolder folder;
        PhotoFixtureOptions photo;
        photo.width = 240;
        photo.height = 160;
        photo.pattern = FixturePattern::photographic;
        photo.orientation = orientation;
        photo.uprightScene = true;
        fixtures::writeJpegFixture(folder / "p.jpg", photo);
        const Image upright = ImageDecoder::full(folder / "p.jpg").image;
        // Sky above, ground below, in the upright view.
        const Rgb sky = pixelAt(upright, 0.1, 0.05);
        const Rgb ground = pixelAt(upright, 0.1, 0.95);
        EXPECT_GT(sky[2], sky[0] + 40);
        EXPECT_GT(ground[0], ground[2]);
    }
}

}  // namespace
}  // namespace selvarin::imaging

namespace selvarin::imaging {
namespace {

TEST(ConcurrentDecodeTest, ThreadsDecodingAtOnceGetTheSameImages) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 200;
    photo.height = 120;
    photo.pattern = FixturePattern::gradient;
    photo.orientation = 6;
    photo.model = "ILCE-7M3";
    const std::vector<Format> formats = {kJpeg, kPng, kTiff, kArw};
    std::vector<std::filesystem::path> paths;
    for (const auto& f : formats) {
        paths.push_back(folder / f.fileName);
        f.write(paths.back(), photo);
    }
    std::vector<Image> expected;
    for (const auto& p : paths) expected.push_back(ImageDecoder::thumbnail(p, 64));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    const std::size_t k = (i + static_cast<std::size_t>(t)) % paths.size();
                    if (!(ImageDecoder::thumbnail(paths[k], 64) == expected[k])) ++mismatches[static_cast<std::size_t>(t)];
                    ImageDecoder::full(paths[k]);
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace selvarin::imaging

namespace selvarin::imaging {
namespace {

TEST_F(ArwDecodeTest, LibRawPreviewIsTheLargestEmbeddedJpeg) {
    // The path taken for RAW containers our TIFF reader does not walk.
    photo.previewLongSide = 160;
    const auto path = folder / "libraw-preview.arw";
    fixtures::writeArwFixture(path, photo);
    const auto preview = RawCodec::librawPreview(path, 100);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width(), 100);
    EXPECT_EQ(preview->height(), 63);
    EXPECT_FALSE(RawCodec::librawPreview(path, 400));
}

// --- Display metadata ----------------------------------------------------------------
//
// The display metadata a preview brings with it is read from the directories
// its decode already read (a JPEG's EXIF segment, an arw's TIFF header), not
// by a second reading of the file through Exiv2; it is the dictionary Exiv2
// reads from the file, entry for entry, for a camera JPEG and an arw alike,
// with the entries' odd types and texts.

using ExifField = PhotoFixtureOptions::ExifEntry;

constexpr std::uint16_t kTypeByte = 1, kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5, kTypeUndefined = 7,
                        kTypeSignedRational = 10, kTypeFloat = 11, kTypeDouble = 12;

void putLittle32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

ExifField asciiEntry(std::uint16_t tag, std::string value, std::uint16_t type = kTypeAscii) {
    value.push_back('\0');
    return {tag, type, static_cast<std::uint32_t>(value.size()), std::vector<std::uint8_t>(value.begin(), value.end())};
}
ExifField rationalEntry(std::uint16_t tag, std::int64_t num, std::int64_t den, std::uint16_t type = kTypeRational) {
    ExifField e{tag, type, 1, {}};
    putLittle32(e.value, static_cast<std::uint32_t>(num));
    putLittle32(e.value, static_cast<std::uint32_t>(den));
    return e;
}
ExifField rationalsEntry(std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values) {
    ExifField e{tag, kTypeRational, static_cast<std::uint32_t>(values.size()), {}};
    for (const auto& [n, d] : values) {
        putLittle32(e.value, n);
        putLittle32(e.value, d);
    }
    return e;
}
ExifField shortsEntry(std::uint16_t tag, std::vector<std::uint16_t> values) {
    ExifField e{tag, kTypeShort, static_cast<std::uint32_t>(values.size()), {}};
    for (const auto v : values) {
        e.value.push_back(static_cast<std::uint8_t>(v));
        e.value.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return e;
}
ExifField longEntry(std::uint16_t tag, std::uint32_t value) {
    ExifField e{tag, kTypeLong, 1, {}};
    putLittle32(e.value, value);
    return e;
}
ExifField floatEntry(std::uint16_t tag, float value) {
    ExifField e{tag, kTypeFloat, 1, {}};
    putLittle32(e.value, std::bit_cast<std::uint32_t>(value));
    return e;
}
ExifField doubleEntry(std::uint16_t tag, double value) {
    ExifField e{tag, kTypeDouble, 1, {}};
    const auto bits = std::bit_cast<std::uint64_t>(value);
    putLittle32(e.value, static_cast<std::uint32_t>(bits));
    putLittle32(e.value, static_cast<std::uint32_t>(bits >> 32));
    return e;
}

constexpr std::uint16_t kExposureTime = 0x829A, kFNumber = 0x829D, kIso = 0x8827, kFocalLength = 0x920A,
                        kLensModel = 0xA434;

struct MetadataCase {
    const char* name;
    std::function<void(PhotoFixtureOptions&)> write;
    friend void PrintTo(const MetadataCase& c, std::ostream* os) { *os << c.name; }
};

class PreviewProperties : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(PreviewProperties, AreWhatExiv2ReadsFromTheFile) {
    for (const bool arw : {false, true}) {
        SCOPED_TRACE(arw ? "arw" : "jpeg");
        TempFolder folder;
        PhotoFixtureOptions photo;
        photo.width = 256;
        photo.height = 160;
        photo.make = "SONY";
        photo.model = "ILCE-7M3";
        GetParam().write(photo);
        const auto path = folder / (arw ? "DSC00001.ARW" : "DSC00001.JPG");
        if (arw) {
            fixtures::writeArwFixture(path, photo);
        } else {
            fixtures::writeJpegFixture(path, photo);
        }
        const auto expected = readImageProperties(path);
        ASSERT_TRUE(expected);
        // The embedded thumbnail, the main picture or the arw's preview, and the metadata alone.
        for (const int maxPixel : {96, 400}) {
            SCOPED_TRACE(maxPixel);
            EXPECT_EQ(decodePreview(path, maxPixel).properties, *expected);
        }
        const DecodedPreview metadata = readPreviewMetadata(path);
        EXPECT_EQ(metadata.properties, *expected);
        EXPECT_EQ(metadata.orientedSize, ImageDecoder::properties(path).orientedSize());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PreviewProperties,
    ::testing::Values(
        MetadataCase{"aCamerasUsualEntries",
                     [](PhotoFixtureOptions& p) {
                         p.orientation = 6;
                         p.dateTimeOriginal = "2024:06:15 10:00:01";
                         p.subSecTimeOriginal = "045";
                         p.offsetTimeOriginal = "+09:00";
                         p.bodySerialNumber = "4012345";
                         p.exifEntries = {rationalEntry(kExposureTime, 1, 250), rationalEntry(kFNumber, 28, 10),
                                          shortsEntry(kIso, {400}), rationalEntry(kFocalLength, 50, 1),
                                          asciiEntry(kLensModel, "FE 24-70mm F2.8 GM")};
                     }},
        MetadataCase{"textsThatAreNotUtf8",
                     [](PhotoFixtureOptions& p) {
                         p.model = "Caf\xE9";
                         p.exifEntries = {asciiEntry(kLensModel, "Objectif \xE9l\xE9gant")};
                     }},
        MetadataCase{"aTextCutAtItsFirstNul",
                     [](PhotoFixtureOptions& p) { p.exifEntries = {asciiEntry(kLensModel, std::string("FE 50mm\0junk", 12))}; }},
        MetadataCase{"severalValuesAndOtherNumberTypes",
                     [](PhotoFixtureOptions& p) {
                         p.exifEntries = {rationalEntry(kExposureTime, 1, 60, kTypeSignedRational), floatEntry(kFNumber, 1.8f),
                                          shortsEntry(kIso, {100, 200}), doubleEntry(kFocalLength, 35.3)};
                     }},
        MetadataCase{"aLongIsoAByteFocalLengthAndTwoExposures",
                     [](PhotoFixtureOptions& p) {
                         p.exifEntries = {rationalsEntry(kExposureTime, {{1, 125}, {1, 60}}), longEntry(kIso, 3200),
                                          ExifField{kFocalLength, kTypeByte, 1, {85}}};
                     }},
        MetadataCase{"aZeroDenominatorAndALensOfUndefinedBytesAreLeftOut",
                     [](PhotoFixtureOptions& p) {
                         p.dateTimeOriginal = "2024:06:15 10:00:01";
                         p.exifEntries = {rationalEntry(kFNumber, 28, 0), asciiEntry(kLensModel, "FE 50mm F1.8", kTypeUndefined)};
                     }},
        MetadataCase{"noExifDirectory", [](PhotoFixtureOptions&) {}},
        MetadataCase{"noOrientation", [](PhotoFixtureOptions& p) { p.orientation = 0; }}),
    [](const ::testing::TestParamInfo<MetadataCase>& info) { return std::string(info.param.name); });

// What the display texts are made of comes through whole.
TEST(PreviewPropertiesTexts, AreTheOverlaysTexts) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 256;
    photo.height = 160;
    photo.dateTimeOriginal = "2024:06:15 10:00:01";
    photo.exifEntries = {rationalEntry(kExposureTime, 1, 250), rationalEntry(kFNumber, 28, 10), shortsEntry(kIso, {400}),
                         rationalEntry(kFocalLength, 50, 1), asciiEntry(kLensModel, "FE 50mm F1.8")};
    const auto path = folder / "DSC00001.ARW";
    fixtures::writeArwFixture(path, photo);
    const DisplayExifInfo info = MetadataReader::displayInfo(decodePreview(path, 96).properties);
    EXPECT_EQ(info.capture, "2024:06:15 10:00:01");
    EXPECT_EQ(info.lens, "FE 50mm F1.8");
    EXPECT_EQ(info.exposure, "1/250s  f/2.8  ISO 400  50mm");
}

// --- Previews byte for byte -------------------------------------------------------------
//
// Every picture the decoders give for a set of camera-like files (JPEG with
// its EXIF thumbnail and MPF preview, arw with its previews, PNG and TIFF),
// in every orientation, at the sizes the board, the sidebar and the viewer
// ask for, held byte for byte against digests recorded from an earlier,
// plainer decoder: one that decoded the stored pixels, scaled them, and only
// then turned the whole picture upright, pixel by pixel, with the resizer's
// portable passes. A faster resizer, turn or metadata reading must give the
// very same previews, sizes and display properties.
//
// How the digests were made: this test, built and run on that earlier
// decoder (the tree at commit 9c5765b, the sanitized test build), printed
// each file's record (below) and its SHA-256; the record is
// each decode's name, its picture's size, samples a pixel and the SHA-256 of
// its rows (padding left out), the file's upright size and the SHA-256 of
// its property dictionary as compact JSON with sorted keys. The fixtures are
// those of support/PhotoFixtures.h, encoded by the libjpeg-turbo of
// scripts/setup; a change to them or to that library changes the digests
// without any fault here, and the digests are then made again the same way.

using fixtures::EmbeddedShape;

enum class PreviewFileKind { jpeg, arw, png, tiff };

struct PreviewFileCase {
    std::string name;
    PreviewFileKind kind;
    PhotoFixtureOptions photo;
    const char* digest;  // of the file's record, as the earlier decoder gave it
};

std::string pictureRecord(const Image& image) {
    platform::Sha256 hash;
    const auto rowBytes = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.channels());
    for (int y = 0; y < image.height(); ++y) hash.update(image.row(y), rowBytes);
    return std::to_string(image.width()) + "x" + std::to_string(image.height()) + "x" +
           std::to_string(image.channels()) + " " + hash.finishHex();
}

std::string uprightRecord(PixelSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

std::string propertiesRecord(const platform::Json& properties) {
    return platform::sha256Hex(platform::writeJson(properties, platform::JsonWriteOptions{}));
}

// One decode's line of the record; a decode that throws records its error's kind.
std::string decodeLine(const std::string& name, const std::function<std::string()>& decode) {
    try {
        return name + ": " + decode() + "\n";
    } catch (const ImageError& e) {
        return name + ": error " + std::to_string(static_cast<int>(e.kind())) + "\n";
    }
}

std::string previewFileRecord(const std::filesystem::path& path, PreviewFileKind kind) {
    std::string record;
    for (const int maxPixel : {96, 160, 400, 1400}) {
        const std::string at = std::to_string(maxPixel);
        record += decodeLine("preview " + at, [&] {
            const DecodedPreview p = decodePreview(path, maxPixel);
            return pictureRecord(p.image) + " upright " + uprightRecord(p.orientedSize) + " properties " +
                   propertiesRecord(p.properties);
        });
        record += decodeLine("ready-made " + at, [&] {
            const auto image = decodeReadyMadePreview(path, maxPixel);
            return image ? pictureRecord(*image) : std::string("none");
        });
        record += decodeLine("thumbnail " + at, [&] { return pictureRecord(ImageDecoder::thumbnail(path, maxPixel)); });
    }
    record += decodeLine("metadata", [&] {
        const DecodedPreview p = readPreviewMetadata(path);
        return "upright " + uprightRecord(p.orientedSize) + " properties " + propertiesRecord(p.properties);
    });
    // An arw's whole picture is developed from its sensor data, which these carry none of.
    if (kind != PreviewFileKind::arw) record += decodeLine("full", [&] { return pictureRecord(ImageDecoder::full(path).image); });
    return record;
}

PhotoFixtureOptions cameraLike(int width, int height, int orientation) {
    PhotoFixtureOptions photo;
    photo.width = width;
    photo.height = height;
    photo.orientation = orientation;
    photo.pattern = FixturePattern::photographic;
    photo.seed = 7;
    photo.uprightScene = orientation >= 5;
    photo.dateTimeOriginal = "2024:06:15 10:00:01";
    photo.subSecTimeOriginal = "045";
    photo.make = "SONY";
    photo.model = "ILCE-7M3";
    photo.bodySerialNumber = "4012345";
    return photo;
}

std::vector<PreviewFileCase> previewFileCases() {
    // Digests by orientation 1-8.
    const char* jpegDigests[8] = {
        "5e5c35c0847c83aeb3bc45d5a5426ffe932d54786608ad1e3dc441955d6f47f6",
        "4d896c70d84481f8f986f234f6cb1dca491bac9c87166f11f020cafc30c1c7d9",
        "ef204edfad737df7c4328effe32d378ae9ee262234897a15b5f042746277dda7",
        "acf9a3d13f7d22bac2269c1668dcc37722ab9ae7c4e983d598745d3ab8e0ddb1",
        "f99041b49fe30bcda50bcfb444ea928bf7a013b5445023c40580a76d1570fe3f",
        "f9844b4c6b476734072186b3ff253f5114657d11266e91b32b2b37821536f1be",
        "57dbdd7bedb95fba9d16e0c9be386a18bd0fe89a6d769cbd3d009d79ff9c6e68",
        "3388a1c8aa2f0cc15895a4585676af8ece52312a1a4feaa99caa1c043e0c038e",
    };
    const char* arwDigests[8] = {
        "7b99d132514b81ac5c4fa7059c4626c15e5cccda6e892ed7f4bcb93695159279",
        "28a19c09347d27b3274ccc81624a157e991595f99fed6bbae7c01cf06f9f2a70",
        "8604888f7b017bfe9749324143fb266c45d9cbf1d87fb3194ff3f67ad8bc0111",
        "1a0dea9d55a1e38c6ef37510cd6127b351202c4dc800286dbcb90a488cd67fbf",
        "36beb95ee1b74077ec82bd379141a9c0d3e406da595039f88d73ae9155996d5c",
        "a7c02424cfd6090e8b51df46b78157f69847a399d7c40d1928b5dff3b19982f8",
        "85f7463fbdf0f37ee6dfbedffc9a71141a62b4cbc99bf3db61e50747c2149ff5",
        "9df100835ee7673a4e8b564ddebd82154c99458f0d86e4c639ea3aa72bea893f",
    };
    std::vector<PreviewFileCase> cases;
    for (int o = 1; o <= 8; ++o) {
        cases.push_back({"jpeg1616x1080Orientation" + std::to_string(o), PreviewFileKind::jpeg, cameraLike(1616, 1080, o),
                         jpegDigests[o - 1]});
        PhotoFixtureOptions arw = cameraLike(1616, 1080, o);
        arw.rawPixels = false;
        arw.thumbnailShape = EmbeddedShape::letterboxed;
        cases.push_back({"arw1616x1080Orientation" + std::to_string(o), PreviewFileKind::arw, arw, arwDigests[o - 1]});
    }
    // Odd sizes, the other thumbnail shapes and an MPF preview.
    PhotoFixtureOptions mpf = cameraLike(1201, 803, 6);
    mpf.thumbnailShape = EmbeddedShape::stretched;
    mpf.mpfPreviewLongSide = 1000;
    mpf.mpfPreviewShape = EmbeddedShape::letterboxed;
    cases.push_back({"jpeg1201x803WithAnMpfPreviewOrientation6", PreviewFileKind::jpeg, mpf, "90c4078cf94a9f1498403d4c7dad1645217a0c3b80a292e31fb98cb155fe0648"});
    PhotoFixtureOptions mpfMirrored = cameraLike(1201, 803, 3);
    mpfMirrored.mpfPreviewLongSide = 1000;
    cases.push_back({"jpeg1201x803WithAnMpfPreviewOrientation3", PreviewFileKind::jpeg, mpfMirrored, "802f4fa9dec35491e7ce76abe8d5eb9189941a1aa28bdba486a2a1459a54e690"});
    PhotoFixtureOptions oddArw = cameraLike(1203, 799, 8);
    oddArw.rawPixels = false;
    oddArw.previewLongSide = 1203;
    cases.push_back({"arw1203x799Orientation8", PreviewFileKind::arw, oddArw, "d948c66dab34090f4ab3ad62a221e70f2be891cb641ba1fd173b486995c168ea"});
    const char* smallDigests[4] = {
        "38d385421355ddd00387471d47ba046b42641933a35267f9a23727c618939da6",
        "1b128462f2f3e17f25bd78cb5ebfe5eeb83f71e7f5ccb2a9ca3b6fd0918a3145",
        "83664af18431c95c651bff0dae98ecdc2a531f27aa3ef87d16464c4eab7e9b8b",
        "8f8735b3ab0f987f4f93ad95f2eda3858a63e244536d6ffd341e2cc57f88f0c8",
    };
    for (const int o : {1, 2, 6, 7}) {
        PhotoFixtureOptions small = cameraLike(301, 203, o);
        small.pattern = FixturePattern::gradient;
        const char* digest = smallDigests[o == 1 ? 0 : o == 2 ? 1 : o == 6 ? 2 : 3];  // PNG and TIFF alike
        cases.push_back({"png301x203Orientation" + std::to_string(o), PreviewFileKind::png, small, digest});
        cases.push_back({"tiff301x203Orientation" + std::to_string(o), PreviewFileKind::tiff, small, digest});
    }
    return cases;
}

TEST(PreviewBytes, EveryPreviewOfTheCameraFilesIsTheEarlierDecodersByteForByte) {
    TempFolder folder;
    for (const PreviewFileCase& c : previewFileCases()) {
        SCOPED_TRACE(c.name);
        const char* suffix = c.kind == PreviewFileKind::jpeg  ? ".JPG"
                             : c.kind == PreviewFileKind::arw ? ".ARW"
                             : c.kind == PreviewFileKind::png ? ".png"
                                                              : ".tif";
        const auto path = folder / (c.name + suffix);
        switch (c.kind) {
        case PreviewFileKind::jpeg: fixtures::writeJpegFixture(path, c.photo); break;
        case PreviewFileKind::arw: fixtures::writeArwFixture(path, c.photo); break;
        case PreviewFileKind::png: fixtures::writePngFixture(path, c.photo); break;
        case PreviewFileKind::tiff: fixtures::writeTiffFixture(path, c.photo); break;
        }
        // With the resizer's AVX2 passes where the processor has them, and with its portable passes alone.
        for (const bool avx2 : {true, false}) {
            SCOPED_TRACE(avx2 ? "AVX2 passes allowed" : "portable passes");
            allowAvx2Passes(avx2);
            const std::string record = previewFileRecord(path, c.kind);
            allowAvx2Passes(true);
            EXPECT_EQ(platform::sha256Hex(record), c.digest) << "record of " << c.name << ":\n" << record;
        }
    }
}

}  // namespace
}  // namespace selvarin::imaging
