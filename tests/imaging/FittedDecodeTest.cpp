// A PNG or TIFF file decodes to the pixels it stores, whatever its layout,
// depth and alpha, and a thumbnail made while it is read (row by row, or a
// strip or a row of tiles at a time) has exactly the pixels of the whole
// picture fitted afterwards.
#include "imaging/ImageDecoder.h"

#include "imaging/ImageTransform.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

namespace fs = std::filesystem;
using fixtures::TempFolder;

constexpr int kWidth = 301;
constexpr int kHeight = 203;

// Sample `s` of pixel (x, y): smooth ramps under a fine pattern, so that an
// average taken over the wrong rows or columns shows.
std::uint16_t sample(int x, int y, int s) {
    const int v = (x * 181 + y * 97 + s * 71) % 251 + ((x * y + s) % 7) * 13;
    return static_cast<std::uint16_t>((v % 256) * 257);
}
int byteOf(int x, int y, int s) { return sample(x, y, s) >> 8; }

// A pixel as the picture means it: colour with straight alpha.
struct Rgba {
    int r, g, b, a;
};
Rgba grey(int v, int a = 255) { return {v, v, v, a}; }
// The alpha of the four-sample pictures below.
int alphaAt(int x, int y) { return (x + y) % 4 == 0 ? 0 : 200; }
// The colours of the palette pictures below.
Rgba paletteColour(int i) { return {i, 255 - i, i * 7 % 256, 255}; }

struct TiffLayout {
    std::uint16_t compression = COMPRESSION_LZW;
    std::uint16_t samples = 3;
    std::uint16_t bits = 8;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint32_t rowsPerStrip = 16;  // 0: tiled
    std::uint32_t tile = 0;
    std::uint16_t extra = EXTRASAMPLE_UNSPECIFIED;  // the alpha sample's kind, with four samples
    std::uint16_t planar = PLANARCONFIG_CONTIG;
};

// One packed row of sample plane `plane` (every plane when contiguous).
std::vector<std::uint8_t> tiffRow(const TiffLayout& l, int y, int plane) {
    const int perPixel = l.planar == PLANARCONFIG_CONTIG ? l.samples : 1;
    std::vector<std::uint8_t> row((static_cast<std::size_t>(kWidth) * perPixel * l.bits + 7) / 8, 0);
    for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < perPixel; ++k) {
            const int s = l.planar == PLANARCONFIG_CONTIG ? k : plane;
            std::uint16_t v = sample(x, y, s);
            if (l.samples == 4 && s == 3) v = static_cast<std::uint16_t>(alphaAt(x, y) * 257);
            const std::size_t i = static_cast<std::size_t>(x) * perPixel + static_cast<std::size_t>(k);
            if (l.bits == 16) {
                row[i * 2] = static_cast<std::uint8_t>(v);
                row[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
            } else if (l.bits == 8) {
                row[i] = static_cast<std::uint8_t>(v >> 8);
            } else if (v >= 0x8000) {
                row[i / 8] = static_cast<std::uint8_t>(row[i / 8] | (0x80 >> (i % 8)));
            }
        }
    // Associated alpha: the colour premultiplied by it, as such files store it.
    if (l.samples == 4 && l.extra == EXTRASAMPLE_ASSOCALPHA)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k) row[x * 4 + k] = static_cast<std::uint8_t>(row[x * 4 + k] * row[x * 4 + 3] / 255);
    return row;
}

void writeTiff(const fs::path& path, const TiffLayout& l) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if (l.samples == 4) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &l.extra);
    if (l.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
    // Written as RGB rows, stored as YCbCr with its colour at half resolution.
    if (l.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    std::vector<std::uint16_t> map(256);
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> red(256), green(256), blue(256);
        for (int i = 0; i < 256; ++i) {
            red[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 257);
            green[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((255 - i) * 257);
            blue[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((i * 7 % 256) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    const int planes = l.planar == PLANARCONFIG_CONTIG ? 1 : l.samples;
    if (l.tile == 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < kHeight; ++y) {
                auto row = tiffRow(l, y, p);
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(p)), 1);
            }
    } else {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile);
        const std::size_t pixelBytes = static_cast<std::size_t>(l.samples) * l.bits / 8;
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(l.tile) * l.tile * pixelBytes);
        for (std::uint32_t ty = 0; ty < static_cast<std::uint32_t>(kHeight); ty += l.tile)
            for (std::uint32_t tx = 0; tx < static_cast<std::uint32_t>(kWidth); tx += l.tile) {
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = ty; y < std::min<std::uint32_t>(ty + l.tile, kHeight); ++y) {
                    const auto row = tiffRow(l, static_cast<int>(y), 0);
                    for (std::uint32_t x = tx; x < std::min<std::uint32_t>(tx + l.tile, kWidth); ++x)
                        std::copy_n(row.data() + x * pixelBytes, pixelBytes,
                                    tile.data() + ((y - ty) * l.tile + (x - tx)) * pixelBytes);
                }
                ASSERT_GT(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
            }
    }
    TIFFClose(tif);
}

Rgba tiffPixel(const TiffLayout& l, int x, int y) {
    if (l.photometric == PHOTOMETRIC_PALETTE) return paletteColour(byteOf(x, y, 0));
    if (l.bits == 1) return grey(sample(x, y, 0) >= 0x8000 ? 0 : 255);  // white is zero
    if (l.samples == 1) return grey(byteOf(x, y, 0));
    return {byteOf(x, y, 0), byteOf(x, y, 1), byteOf(x, y, 2), l.samples == 4 ? alphaAt(x, y) : 255};
}

struct PngLayout {
    int colour = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    bool transparentIndex = false;  // a palette with a tRNS entry
};

void writePng(const fs::path& path, const PngLayout& l) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "libpng refused the test picture";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, l.depth, l.colour, l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    std::vector<png_byte> alphas(256);
    if (l.colour == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i) {
            palette[static_cast<std::size_t>(i)] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                                                    static_cast<png_byte>(i * 7)};
            alphas[static_cast<std::size_t>(i)] = static_cast<png_byte>(i % 3 == 0 ? 0 : 255 - i / 2);
        }
        png_set_PLTE(png, info, palette.data(), 256);
        if (l.transparentIndex) png_set_tRNS(png, info, alphas.data(), 256, nullptr);
    }
    png_write_info(png, info);
    if (l.depth == 16) png_set_swap(png);
    const int channels = l.colour == PNG_COLOR_TYPE_RGB ? 3 : l.colour == PNG_COLOR_TYPE_RGBA ? 4
                         : l.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    std::vector<std::vector<png_byte>> rows(kHeight);
    std::vector<png_bytep> pointers;
    for (int y = 0; y < kHeight; ++y) {
        auto& row = rows[static_cast<std::size_t>(y)];
        row.assign((static_cast<std::size_t>(kWidth) * channels * l.depth + 7) / 8, 0);
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < channels; ++k) {
                const std::uint16_t v = sample(x, y, k);
                const std::size_t i = static_cast<std::size_t>(x) * channels + static_cast<std::size_t>(k);
                if (l.depth == 16) {
                    row[i * 2] = static_cast<png_byte>(v);
                    row[i * 2 + 1] = static_cast<png_byte>(v >> 8);
                } else if (l.depth == 8) {
                    row[i] = static_cast<png_byte>(v >> 8);
                } else if (v >= 0x8000) {
                    row[i / 8] = static_cast<png_byte>(row[i / 8] | (0x80 >> (i % 8)));
                }
            }
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

Rgba pngPixel(const PngLayout& l, int x, int y) {
    switch (l.colour) {
    case PNG_COLOR_TYPE_PALETTE: {
        const int i = byteOf(x, y, 0);
        Rgba p = paletteColour(i);
        if (l.transparentIndex) p.a = i % 3 == 0 ? 0 : 255 - i / 2;
        return p;
    }
    case PNG_COLOR_TYPE_GRAY: return grey(l.depth == 1 ? (sample(x, y, 0) >= 0x8000 ? 255 : 0) : byteOf(x, y, 0));
    case PNG_COLOR_TYPE_GRAY_ALPHA: return grey(byteOf(x, y, 0), byteOf(x, y, 1));
    case PNG_COLOR_TYPE_RGBA: return {byteOf(x, y, 0), byteOf(x, y, 1), byteOf(x, y, 2), byteOf(x, y, 3)};
    default: return {byteOf(x, y, 0), byteOf(x, y, 1), byteOf(x, y, 2), 255};
    }
}

struct FittedCase {
    std::string name;
    std::string fileName;
    std::function<void(const fs::path&)> write;
    std::function<Rgba(int, int)> pixel;  // what the file stores at (x, y)
    int tolerance = 0;                    // lossy compression: how far a sample may stray
    bool lumaOnly = false;                // colour stored at half resolution: only brightness is compared
};

int luma(int r, int g, int b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

void PrintTo(const FittedCase& c, std::ostream* out) { *out << c.name; }

// The case's file, written, and its whole picture decoded.
class FittedDecode : public ::testing::TestWithParam<FittedCase> {
protected:
    void SetUp() override {
        GetParam().write(path);
        whole = ImageDecoder::full(path).image;
        ASSERT_EQ(whole.width(), kWidth);
        ASSERT_EQ(whole.height(), kHeight);
    }
    TempFolder folder;
    const fs::path path = folder / GetParam().fileName;
    Image whole;
};

TEST_P(FittedDecode, TheWholePictureHasThePixelsTheFileStores) {
    const bool alpha = whole.format() == PixelFormat::rgba8;
    const int channels = alpha ? 4 : 3;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba want = GetParam().pixel(x, y);
            const std::uint8_t* got = whole.row(y) + static_cast<std::size_t>(x) * channels;
            const int a = alpha ? got[3] : 255;
            // Colour under partial alpha is stored premultiplied by some files: it comes back within rounding.
            const int slack = GetParam().tolerance + (want.a == 255 ? 0 : 2);
            const bool colour = GetParam().lumaOnly
                                    ? std::abs(luma(got[0], got[1], got[2]) - luma(want.r, want.g, want.b)) <= slack
                                    : std::abs(got[0] - want.r) <= slack && std::abs(got[1] - want.g) <= slack &&
                                          std::abs(got[2] - want.b) <= slack;
            const bool same = a == want.a && (want.a == 0 || colour);
            if (!same && ++wrong <= 3)
                ADD_FAILURE() << "at " << x << "," << y << ": " << int{got[0]} << " " << int{got[1]} << " "
                              << int{got[2]} << " " << a << ", stored " << want.r << " " << want.g << " " << want.b
                              << " " << want.a;
        }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the stored ones";
}

TEST_P(FittedDecode, TheThumbnailIsTheWholePictureFitted) {
    for (const int maxPixel : {96, 300, 301, 2000}) {
        SCOPED_TRACE(maxPixel);
        const Image thumbnail = ImageDecoder::thumbnail(path, maxPixel);
        const Image expected = fitImage(whole, maxPixel);
        ASSERT_EQ(thumbnail.width(), expected.width());
        ASSERT_EQ(thumbnail.height(), expected.height());
        ASSERT_EQ(thumbnail.format(), expected.format());
        EXPECT_TRUE(thumbnail == expected) << "the pixels differ";
    }
}

FittedCase tiff(std::string name, TiffLayout layout) {
    return {"tiff_" + name, "photo.tif", [layout](const fs::path& p) { writeTiff(p, layout); },
            [layout](int x, int y) { return tiffPixel(layout, x, y); },
            layout.compression == COMPRESSION_JPEG ? 8 : 0, layout.photometric == PHOTOMETRIC_YCBCR};
}
FittedCase png(std::string name, PngLayout layout) {
    return {"png_" + name, "photo.png", [layout](const fs::path& p) { writePng(p, layout); },
            [layout](int x, int y) { return pngPixel(layout, x, y); }};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FittedDecode,
    ::testing::Values(
        tiff("lzw_strips_of_sixteen", {}),
        tiff("strips_of_seven_rows", {.compression = COMPRESSION_NONE, .rowsPerStrip = 7}),
        tiff("one_deflated_strip", {.compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = kHeight}),
        tiff("tiles_that_overhang", {.compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 0, .tile = 64}),
        tiff("sixteen_bit", {.bits = 16}),
        tiff("separate_planes", {.rowsPerStrip = 10, .planar = PLANARCONFIG_SEPARATE}),
        tiff("straight_alpha", {.samples = 4, .extra = EXTRASAMPLE_UNASSALPHA}),
        tiff("premultiplied_alpha", {.samples = 4, .extra = EXTRASAMPLE_ASSOCALPHA}),
        tiff("grey", {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK}),
        tiff("jpeg_strips", {.compression = COMPRESSION_JPEG}),
        tiff("jpeg_ycbcr_in_one_strip", {.compression = COMPRESSION_JPEG, .photometric = PHOTOMETRIC_YCBCR,
                                         .rowsPerStrip = kHeight}),
        tiff("one_bit", {.compression = COMPRESSION_PACKBITS, .samples = 1, .bits = 1,
                         .photometric = PHOTOMETRIC_MINISWHITE}),
        tiff("palette", {.samples = 1, .photometric = PHOTOMETRIC_PALETTE}),
        png("rgb", {}),
        png("rgba", {.colour = PNG_COLOR_TYPE_RGBA}),
        png("grey", {.colour = PNG_COLOR_TYPE_GRAY}),
        png("grey_alpha", {.colour = PNG_COLOR_TYPE_GRAY_ALPHA}),
        png("palette_with_transparency", {.colour = PNG_COLOR_TYPE_PALETTE, .transparentIndex = true}),
        png("sixteen_bit", {.depth = 16}),
        png("one_bit", {.colour = PNG_COLOR_TYPE_GRAY, .depth = 1}),
        png("interlaced", {.interlaced = true})),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin::imaging
