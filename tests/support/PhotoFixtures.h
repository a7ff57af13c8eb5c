// Writers of small, real photo files for tests: JPEG, PNG, TIFF and Sony-style
// arw files of a chosen size and picture, with chosen EXIF. Every function is
// self-contained and thread-safe; failures throw std::runtime_error.
//
// What each format carries:
// - JPEG: EXIF in an APP1 segment; `embeddedPreview` adds a small thumbnail
//   (at most 160 pixels long) in IFD1, as cameras write it, and
//   `mpfPreviewLongSide` a larger preview as the second image of an MPF
//   index (APP2), appended after the main picture.
// - PNG: EXIF in an eXIf chunk; no preview.
// - TIFF: uncompressed 8-bit RGB strips, EXIF in the Exif IFD; no preview.
// - arw: a TIFF-structured file laid out as a Sony camera writes it, with
//   Make "SONY": IFD0 points at a JPEG preview (`embeddedPreview`), IFD1 holds
//   a 160-pixel thumbnail, a SubIFD holds the raw sensor data (`rawPixels`) as
//   uncompressed 14-bit RGGB samples in 16-bit words, or with
//   `sonyCompressedRaw` in Sony's lossy compression of 8 bits a pixel (with its
//   tone curve), and the Exif IFD holds the capture data. LibRaw decodes these
//   raw pixels.
//
// The stored (unrotated) pixels are those of `fixtureColour`; `orientation`
// only writes the EXIF tag, so a decoder that honours it turns the picture.
// EXIF text fields are written exactly as given, so a test can also write
// malformed values (e.g. a date without seconds).
#pragma once

#include "support/TempFolder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::fixtures {

enum class FixturePattern {
    // Four flat quadrants: top-left red, top-right green, bottom-left blue,
    // bottom-right white. Shows any turn or mirror of the picture.
    quadrants,
    // Smooth horizontal red and vertical green ramps over `colour`'s blue.
    gradient,
    // Every pixel `colour`.
    solid,
    // Photograph-like content (sky, hills, texture, fine noise) drawn from
    // `seed`; JPEG compresses it about as hard as a real photo.
    photographic,
};

// How an embedded picture holds the main one.
enum class EmbeddedShape {
    // At the picture's own proportions.
    fitted,
    // In a 4:3 box (160 × 120 for a thumbnail, 3:4 for a taller picture),
    // fitted between black bands, as most camera bodies write their thumbnails.
    letterboxed,
    // Squeezed into the same 4:3 box, filling it.
    stretched,
};

struct PhotoFixtureOptions {
    int width = 64;
    int height = 48;
    FixturePattern pattern = FixturePattern::quadrants;
    std::array<std::uint8_t, 3> colour{200, 120, 40};
    std::uint32_t seed = 1;
    // photographic: frame number within a burst; the subject moves by 1% of
    // the width per frame while the scene stays.
    int frame = 0;
    // photographic: draw the scene upright in the oriented view, as a camera
    // turned for a portrait frame stores it sideways. Other patterns are
    // always drawn in stored pixels.
    bool uprightScene = false;

    // EXIF orientation 1-8; 0 writes no orientation tag.
    int orientation = 1;
    // "YYYY:MM:DD HH:MM:SS" as EXIF writes it; absent writes no tag.
    std::optional<std::string> dateTimeOriginal;
    std::optional<std::string> dateTimeDigitized;    // Exif DateTimeDigitized
    std::optional<std::string> dateTime;             // IFD0 DateTime (last change)
    std::optional<std::string> subSecTimeOriginal;   // e.g. "045"
    std::optional<std::string> offsetTimeOriginal;   // e.g. "+09:00"
    std::optional<std::string> make;                 // arw defaults to "SONY"
    std::optional<std::string> model;                // e.g. "ILCE-7M3"
    std::optional<std::string> bodySerialNumber;     // e.g. "4012345"
    // Further entries of the Exif IFD, as stored: TIFF type, count and the
    // value's bytes, little-endian (the files' byte order).
    struct ExifEntry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> value;
    };
    std::vector<ExifEntry> exifEntries;

    // JPEG: IFD1 thumbnail. arw: the IFD0 JPEG preview (and IFD1 thumbnail).
    bool embeddedPreview = true;
    // The shape of the IFD1 thumbnail (JPEG and arw; at most 160 pixels long).
    EmbeddedShape thumbnailShape = EmbeddedShape::fitted;
    // JPEG: longer side of a preview written as the second image of an MPF
    // index, appended after the main picture; 0 writes none.
    int mpfPreviewLongSide = 0;
    EmbeddedShape mpfPreviewShape = EmbeddedShape::fitted;
    // JPEG: the MP type code the preview's index entry declares (0x010002: a
    // large thumbnail; 0x020002, say, the other view of a stereo pair).
    std::uint32_t mpfPreviewType = 0x010002;
    // The embedded pictures (thumbnails and previews of both formats) drawn
    // with this pattern in place of the picture's own, so that a test can
    // tell which picture a decode read.
    std::optional<FixturePattern> embeddedPattern;
    // arw: longer side of the JPEG preview; 0 takes min(1616, longer side).
    int previewLongSide = 0;
    // arw: write the raw sensor data (false leaves only the previews).
    bool rawPixels = true;
    // arw: the raw data in Sony's compression (16 same-colour pixels in 16
    // bytes: their extremes in 11 bits, the rest as 7-bit steps, through a
    // tone curve), as camera bodies write it by default; the width must be a
    // multiple of 32.
    bool sonyCompressedRaw = false;
    // JPEG encoder quality 1-100 of the main image and the previews.
    int jpegQuality = 90;
};

// The stored RGB colour of pixel (x, y), before any orientation.
std::array<std::uint8_t, 3> fixtureColour(const PhotoFixtureOptions& photo, int x, int y);

// The stored pixels, RGB, rows top to bottom, width × 3 bytes per row.
std::vector<std::uint8_t> fixturePixels(const PhotoFixtureOptions& photo);

void writeJpegFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo);
void writePngFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo);
void writeTiffFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo);
void writeArwFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo);
// A 1200 × 900 arw whose embedded preview is all blue and `previewLongSide`
// long on its longer side (0: no embedded preview).
void writeArwWithBluePreview(const std::filesystem::path& path, int previewLongSide);

// A JPEG file's bytes as writeJpegFixture writes them.
std::vector<std::uint8_t> jpegFixtureBytes(const PhotoFixtureOptions& photo);

// A JPEG of the given RGB pixels (width × 3 bytes per row) with no metadata.
std::vector<std::uint8_t> encodePlainJpeg(const std::vector<std::uint8_t>& rgb, int width, int height,
                                          int quality);
// The same with the EXIF fields of `metadata` (capture time, camera) as
// writeJpegFixture writes them, without a thumbnail; its size and pattern are
// not used.
std::vector<std::uint8_t> encodeJpegWithMetadata(const std::vector<std::uint8_t>& rgb, int width, int height,
                                                 int quality, PhotoFixtureOptions metadata);

// Whole-file helpers for hostile and damaged files.
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

using TempFolder = selvarin::testing::TempFolder;

}  // namespace selvarin::fixtures
