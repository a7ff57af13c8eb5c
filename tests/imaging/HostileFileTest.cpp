// Damaged, foreign and hostile files end in a typed ImageError from every
// decode call, never in a crash, a hang or a huge allocation.
#include "imaging/ImageDecoder.h"

#include "imaging/ImageError.h"
#include "support/HeapPeak.h"
#include "support/HostileImages.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace selvarin::imaging {
namespace {

using fixtures::PhotoFixtureOptions;
using fixtures::TempFolder;
using Bytes = std::vector<std::uint8_t>;
using Kind = ImageError::Kind;

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffU;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

void putBig32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

Bytes fixtureBytes(const std::function<void(const std::filesystem::path&, const PhotoFixtureOptions&)>& write,
                   const char* name, PhotoFixtureOptions photo = {}) {
    TempFolder folder;
    write(folder / name, photo);
    return fixtures::readFileBytes(folder / name);
}

Bytes truncated(Bytes b, double fraction) {
    b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * fraction));
    return b;
}

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes jpegWithSize(std::uint16_t width, std::uint16_t height) {
    Bytes b = fixtures::jpegFixtureBytes(PhotoFixtureOptions{});
    // Walk the segments (the EXIF thumbnail has a frame header of its own).
    for (std::size_t i = 2; i + 9 < b.size();) {
        const std::size_t length = static_cast<std::size_t>(b[i + 2] << 8 | b[i + 3]);
        if (b[i + 1] == 0xC0 || b[i + 1] == 0xC2) {
            b[i + 5] = static_cast<std::uint8_t>(height >> 8);
            b[i + 6] = static_cast<std::uint8_t>(height);
            b[i + 7] = static_cast<std::uint8_t>(width >> 8);
            b[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
        i += 2 + length;
    }
    return b;
}

Bytes pngWithSize(std::uint32_t width, std::uint32_t height) {
    Bytes b = fixtureBytes(fixtures::writePngFixture, "a.png");
    putBig32(b, 16, width);
    putBig32(b, 20, height);
    putBig32(b, 29, crc32(b.data() + 12, 17));
    return b;
}

// A minimal RGB TIFF header declaring the given size, with 16 bytes of
// pixels (uncompressed unless told); its one strip is declared at
// `stripOffset` when given.
Bytes tiffWithSize(std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> stripOffset = std::nullopt,
                   std::uint32_t stripBytes = 16, std::uint16_t compression = 1) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](std::uint16_t v) { b.push_back(static_cast<std::uint8_t>(v)); b.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        put16(tag); put16(type); put32(1);
        if (type == 3) { put16(static_cast<std::uint16_t>(value)); put16(0); } else { put32(value); }
    };
    put16(8);
    entry(0x100, 4, width);
    entry(0x101, 4, height);
    entry(0x102, 3, 8);
    entry(0x103, 3, compression);
    entry(0x106, 3, 1);
    entry(0x111, 4, stripOffset.value_or(8 + 2 + 8 * 12 + 4));
    entry(0x116, 4, height);
    entry(0x117, 4, stripBytes);
    put32(0);
    b.resize(b.size() + 16, 0x80);
    return b;
}

// A TIFF-based RAW whose IFD0 links back to itself.
Bytes loopingTiff() {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0};
    return b;
}

struct HostileCase {
    const char* name;
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
    const char* fileName;
    std::function<Bytes()> bytes;
    std::optional<Kind> kind;   // the kind every call must report; absent: any ImageError
    bool headerIntact = false;  // properties may be read; only the pixels are broken
};

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, EveryDecodeCallFailsWithATypedError) {
    TempFolder folder;
    const auto path = folder / GetParam().fileName;
    fixtures::writeFileBytes(path, GetParam().bytes());
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"properties", [&] { ImageDecoder::properties(path); }},
        {"thumbnail 96", [&] { ImageDecoder::thumbnail(path, 96); }},
        {"thumbnail 1400", [&] { ImageDecoder::thumbnail(path, 1400); }},
        {"full", [&] { ImageDecoder::full(path); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const bool mayRead = GetParam().headerIntact && std::string(name) == "properties";
        try {
            call();
            if (!mayRead) ADD_FAILURE() << "decoded a hostile file";
        } catch (const ImageError& e) {
            if (GetParam().kind) {
                EXPECT_EQ(e.kind(), *GetParam().kind) << e.detail();
            }
            EXPECT_FALSE(e.message().empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFile,
    ::testing::Values(
        HostileCase{"empty_jpg", "empty.jpg", [] { return Bytes{}; }, Kind::empty},
        HostileCase{"empty_arw", "empty.arw", [] { return Bytes{}; }, Kind::empty},
        HostileCase{"truncated_jpeg", "cut.jpg",
                    [] { PhotoFixtureOptions s; s.width = 400; s.height = 300; s.pattern = fixtures::FixturePattern::photographic;
                         return truncated(fixtures::jpegFixtureBytes(s), 0.5); },
                    Kind::damaged, true},
        HostileCase{"jpeg_header_only", "head.jpg", [] { return truncated(fixtures::jpegFixtureBytes({}), 0.02); }, std::nullopt},
        HostileCase{"truncated_png", "cut.png", [] { return truncated(fixtureBytes(fixtures::writePngFixture, "a.png"), 0.6); },
                    Kind::damaged, true},
        HostileCase{"truncated_tiff", "cut.tif",
                    [] { PhotoFixtureOptions s; s.width = 200; s.height = 200; return truncated(fixtureBytes(fixtures::writeTiffFixture, "a.tif", s), 0.5); },
                    Kind::damaged, true},
        HostileCase{"random_jpg", "noise.jpg", [] { return randomBytes(5000, 1); }, Kind::unsupported},
        HostileCase{"random_after_jpeg_marker", "noise2.jpg",
                    [] { Bytes b = randomBytes(5000, 2); b[0] = 0xFF; b[1] = 0xD8; b[2] = 0xFF; return b; }, std::nullopt},
        HostileCase{"random_arw", "noise.arw", [] { return randomBytes(5000, 3); }, std::nullopt},
        HostileCase{"text_file", "notes.txt", [] { return Bytes{'h', 'e', 'l', 'l', 'o'}; }, Kind::unsupported},
        HostileCase{"huge_jpeg", "huge.jpg", [] { return jpegWithSize(65535, 65535); }, Kind::tooLarge},
        HostileCase{"huge_png", "huge.png", [] { return pngWithSize(100000, 100000); }, Kind::tooLarge},
        HostileCase{"huge_png_sides_in_limit", "wide.png", [] { return pngWithSize(60000, 60000); }, Kind::tooLarge},
        HostileCase{"huge_tiff", "huge.tif", [] { return tiffWithSize(70000, 70000); }, Kind::tooLarge},
        HostileCase{"looping_ifd_arw", "loop.arw", [] { return loopingTiff(); }, std::nullopt},
        HostileCase{"jpeg_cut_after_headers", "cut.jpg", [] { return fixtures::jpegCutAfterHeaders(4000, 3000); },
                    Kind::damaged, true},
        HostileCase{"png_exif_past_the_end", "exif.png", [] { return fixtures::pngWithOversizedExif(1u << 29); },
                    Kind::damaged},
        HostileCase{"tiff_strip_per_plane_past_what_a_band_may_hold", "planes.tif",
                    [] { return fixtures::deflateRgbTiff(4400, fixtures::TiffLayout::onePlanePerStrip); },
                    Kind::tooLarge, true},
        HostileCase{"tiff_tile_past_what_a_band_may_hold", "tile.tif",
                    [] { return fixtures::deflateRgbTiff(4400, fixtures::TiffLayout::oneTile); }, Kind::tooLarge, true},
        HostileCase{"png_exif_of_two_gigabytes", "exif.png", [] { return fixtures::pngWithOversizedExif(0x7FFFFFFFu); },
                    Kind::damaged},
        HostileCase{"truncated_arw", "cut.arw",
                    [] { PhotoFixtureOptions s; s.width = 256; s.height = 160; s.model = "ILCE-7M3";
                         return truncated(fixtureBytes(fixtures::writeArwFixture, "a.arw", s), 0.3); },
                    std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Files under 64 KB that declare a page of 200 million pixels, or an EXIF
// block of a gigabyte, or hold as many pixels as their bytes can in the
// layouts hardest to read in parts, cost no more memory than their thumbnail:
// whether a call decodes them or refuses them, it never holds more than
// 64 MB at once beside the picture it hands back.
class HostileShape : public ::testing::TestWithParam<fixtures::HostileImage> {};

TEST_P(HostileShape, NoDecodeCallHoldsMoreThan64MegabytesBesideItsResult) {
    if (!testing::HeapPeak::available()) GTEST_SKIP() << "the heap is measured under the sanitizers' allocator";
    constexpr std::size_t kLimit = 64u << 20;
    const Bytes bytes = GetParam().bytes();
    ASSERT_LT(bytes.size(), 64u * 1024) << "a hostile file under 64 KB";
    TempFolder folder;
    const auto path = folder / GetParam().fileName;
    fixtures::writeFileBytes(path, bytes);
    // Each call gives the bytes of the picture it returns (none for properties).
    const std::vector<std::pair<const char*, std::function<std::size_t()>>> calls = {
        {"properties", [&] { ImageDecoder::properties(path); return std::size_t{0}; }},
        {"thumbnail 96", [&] { return ImageDecoder::thumbnail(path, 96).byteCount(); }},
        {"thumbnail 512", [&] { return ImageDecoder::thumbnail(path, 512).byteCount(); }},
        {"full", [&] { return ImageDecoder::full(path).image.byteCount(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        std::size_t result = 0;
        const std::size_t peak = testing::HeapPeak::of([&] {
            try {
                result = call();
            } catch (const ImageError& e) {
                EXPECT_FALSE(e.message().empty());
            }
        });
        EXPECT_LE(peak, kLimit + result) << peak / (1 << 20) << " MB held at once, " << result / (1 << 20)
                                         << " MB of them the result";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileShape, ::testing::ValuesIn(fixtures::hostileImages()),
                         [](const auto& info) { return info.param.name; });

struct DeclaredSizeCase {
    const char* name;
    friend void PrintTo(const DeclaredSizeCase& c, std::ostream* os) { *os << c.name; }
    const char* fileName;
    std::function<Bytes()> bytes;
    const char* reason;  // in the error's detail: the file was refused before its pixels were decoded
};

class DeclaredSizeFile : public ::testing::TestWithParam<DeclaredSizeCase> {};

// A small file that declares a picture of hundreds of megabytes fails as
// damaged on its header, before a pixel buffer of that size is allocated.
TEST_P(DeclaredSizeFile, IsRefusedBeforeThePixelBufferIsAllocated) {
    TempFolder folder;
    const auto path = folder / GetParam().fileName;
    fixtures::writeFileBytes(path, GetParam().bytes());
    for (const int maxPixel : {96, 0}) {
        SCOPED_TRACE(maxPixel);
        try {
            if (maxPixel > 0) ImageDecoder::thumbnail(path, maxPixel);
            else ImageDecoder::full(path);
            ADD_FAILURE() << "decoded a file too small for its pixels";
        } catch (const ImageError& e) {
            EXPECT_EQ(e.kind(), Kind::damaged) << e.detail();
            EXPECT_NE(e.detail().find(GetParam().reason), std::string::npos) << e.detail();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeclaredSizeFile,
    ::testing::Values(
        DeclaredSizeCase{"png_14142_square", "big.png", [] { return pngWithSize(14142, 14142); }, "cannot hold"},
        DeclaredSizeCase{"tiff_strip_past_end", "far.tif",
                         [] { return tiffWithSize(14142, 14142, 1u << 20, 14142u * 14142u * 3u); }, "past the end"},
        DeclaredSizeCase{"uncompressed_tiff_cut_short", "short.tif", [] { return tiffWithSize(14142, 14142); },
                         "past the end"},
        DeclaredSizeCase{"deflate_tiff_strip_too_small", "small.tif",
                         [] { return tiffWithSize(14142, 14142, std::nullopt, 16, 8); }, "cannot hold"},
        DeclaredSizeCase{"tiff_strip_overflowing_offset", "wrap.tif",
                         [] { return tiffWithSize(4000, 4000, 0xFFFFFFF0u, 0x20u); }, "past the end"},
        DeclaredSizeCase{"quicktake_like_raw", "take.raw", [] { return fixtures::quickTakeLikeRaw(11700, 11700); },
                         "cannot hold"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedRawTest, SensorDataCutShortIsNotDevelopedAsAPicture) {
    // The directories stay intact but the raw strip runs past the end of the
    // file, as a copy that stopped early leaves it.
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 256;
    photo.height = 160;
    photo.model = "ILCE-7M3";
    photo.embeddedPreview = false;
    const auto path = folder / "cut.arw";
    fixtures::writeArwFixture(path, photo);
    Bytes b = fixtures::readFileBytes(path);
    const std::uint32_t rawBytes = 256 * 160 * 2;
    const std::uint8_t entry[] = {0x11, 0x01, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0};
    auto it = std::search(b.begin(), b.end(), std::begin(entry), std::end(entry));
    ASSERT_NE(it, b.end());
    const auto moved = static_cast<std::uint32_t>(b.size() - rawBytes / 2);
    for (int i = 0; i < 4; ++i) it[8 + i] = static_cast<std::uint8_t>(moved >> (8 * i));
    fixtures::writeFileBytes(path, b);

    try {
        ImageDecoder::full(path);
        ADD_FAILURE() << "developed a raw file whose sensor data is cut short";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.kind(), Kind::damaged);
    }
    EXPECT_THROW(ImageDecoder::thumbnail(path, 96), ImageError);
}

TEST(ForeignFileTest, PngNamedJpgDecodesByItsContent) {
    TempFolder folder;
    PhotoFixtureOptions photo;
    photo.width = 50;
    photo.height = 40;
    fixtures::writePngFixture(folder / "a.png", photo);
    std::filesystem::rename(folder / "a.png", folder / "misnamed.jpg");
    EXPECT_EQ(ImageDecoder::properties(folder / "misnamed.jpg").format, ImageFormat::png);
    const Image image = ImageDecoder::full(folder / "misnamed.jpg").image;
    EXPECT_EQ(image.width(), 50);
    EXPECT_EQ(image.height(), 40);
}

TEST(ForeignFileTest, MissingFilesAndFoldersAreUnreadable) {
    TempFolder folder;
    for (const auto& path : {folder / "missing.jpg", folder.path()}) {
        try {
            ImageDecoder::thumbnail(path, 96);
            ADD_FAILURE() << path;
        } catch (const ImageError& e) {
            EXPECT_EQ(e.kind(), Kind::unreadable);
            EXPECT_EQ(e.message(), "画像ファイルを読み取れません");
        }
    }
}

}  // namespace
}  // namespace selvarin::imaging
