// The segments of a JPEG file before its main picture's frame: the frame's
// size, the EXIF segment and the smaller pictures a camera writes beside the
// main one, the EXIF thumbnail (IFD1) and the preview of an MPF index (its
// large thumbnail), with where their bytes lie. Read from the first segments
// and the main picture's last two bytes; nothing of the coded picture is
// read. Bounded: at most 64 segments and 4 MB are looked at a JPEG.
// Stateless; any thread.
#pragma once

#include "imaging/ImageFileReader.h"
#include "imaging/JpegCodec.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace selvarin::imaging {

// A JPEG inside the file: where its bytes lie and its stored size.
struct EmbeddedJpeg {
    std::uint64_t offset = 0;  // in the file
    std::uint32_t length = 0;
    int width = 0;
    int height = 0;
};

// The main frame's coding, as far as it bounds what its bytes can hold.
struct JpegFrame {
    std::uint64_t blocks = 0;  // 8 × 8 blocks of every component
    bool progressive = false;
    bool arithmetic = false;
};

struct JpegLayout {
    JpegHeader header;                  // the main picture
    JpegFrame frame;
    std::vector<std::uint8_t> exif;     // the APP1 EXIF data from its "Exif" signature on; empty when none
    std::uint64_t exifOffset = 0;       // where that data lies in the file
    std::optional<EmbeddedJpeg> thumbnail;  // IFD1's JPEG, inside the EXIF segment
    // The MPF index's large thumbnails, placed within the file but their
    // frames not read (width and height 0): see JpegLayoutReader::preview.
    std::vector<EmbeddedJpeg> previewEntries;
    // The main picture's bytes are all there: it ends with an end-of-image
    // marker where the MPF index says it ends, or, without an index, at the
    // end of the file.
    bool complete = false;
};

class JpegLayoutReader {
public:
    // Nothing when the file does not start as a JPEG, its segments before the
    // frame are malformed or too many, or the frame header is missing.
    static std::optional<JpegLayout> read(const ByteSource& source);

    // The largest of the layout's MPF previews whose frame header reads;
    // nothing when none does.
    static std::optional<EmbeddedJpeg> preview(const ByteSource& source, const JpegLayout& layout);
    // The JPEG `length` bytes long at `offset` with its frame size, read from
    // its segments (no decoder); nothing when they are not sound.
    static std::optional<EmbeddedJpeg> embedded(const ByteSource& source, std::uint64_t offset, std::uint64_t length);

    // The frame described by a SOF segment's data (after its length):
    // blocks per component from the sampling factors, as libjpeg lays them out.
    static std::optional<JpegFrame> frameOf(std::uint8_t marker, const std::uint8_t* data, std::size_t size,
                                            int& width, int& height);
};

// A frame larger than `length` bytes of coded data can hold is refused
// (ImageError damaged "... cannot hold ..."). Huffman coding spends at least
// one bit on every block of a scan: two (the DC difference and the end of
// the block) in a sequential scan, one in the first scan of a progressive
// file. Arithmetic coding can spend less, so there the pixels are bounded as
// a lossless format's are, by the most a deflate stream of that length
// expands to.
void checkJpegCodedSize(const JpegFrame& frame, int width, int height, std::uint64_t length);

}  // namespace selvarin::imaging
