#include "imaging/JpegCodec.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageError.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImageTransform.h"
#include "imaging/TiffDirectory.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

// A progressive stream with this many scans is hostile: each scan costs a
// pass over the coefficients.
constexpr int kMaxScans = 1000;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endOfData = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void onError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    // A stream cut short is padded by libjpeg with an end marker; for us it is damaged.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) err->endOfData = true;
}

void onProgress(j_common_ptr info) {
    if (info->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(info);
        if (d->input_scan_number > kMaxScans) {
            info->err->msg_code = JERR_BAD_PROGRESSION;
            onError(info);
        }
    }
}

void install(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = [](j_common_ptr) {};
}

int orientationOf(j_decompress_ptr info) {
    for (jpeg_saved_marker_ptr m = info->marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        MemorySource source(m->data + 6, m->data_length - 6);
        const auto dir = TiffDirectory::parse(source);
        if (dir) return dir->orientation().value_or(0);
        return 0;
    }
    return 0;
}

// Feeds libjpeg a file by position, a chunk at a time into a buffer the
// calling thread keeps, so that a decode neither holds the whole file nor
// touches fresh memory for it. The end of the data, or a read that fails,
// gives libjpeg an end marker with the end-of-file warning, which the decode
// reports as a stream cut short.
struct StreamSource {
    jpeg_source_mgr pub{};
    const ByteSource* source = nullptr;
    std::uint64_t offset = 0;
    std::uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
};

constexpr std::size_t kStreamChunk = 256 * 1024;
const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

boolean fillStream(j_decompress_ptr info) {
    auto* s = reinterpret_cast<StreamSource*>(info->src);
    const std::uint64_t size = s->source->size();
    const std::size_t count =
        s->offset < size ? static_cast<std::size_t>(std::min<std::uint64_t>(s->capacity, size - s->offset)) : 0;
    if (count > 0 && s->source->readAt(s->offset, count, s->buffer)) {
        s->offset += count;
        s->pub.next_input_byte = s->buffer;
        s->pub.bytes_in_buffer = count;
        return TRUE;
    }
    WARNMS(info, JWRN_JPEG_EOF);
    s->pub.next_input_byte = kEndMarker;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
}

void skipStream(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    auto* s = reinterpret_cast<StreamSource*>(info->src);
    const auto n = static_cast<std::size_t>(count);
    if (n <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += n;
        s->pub.bytes_in_buffer -= n;
        return;
    }
    s->offset += n - s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
}

void noStreamAction(j_decompress_ptr) {}

// Everything a decode owns, on the heap so that nothing on the stack changes
// between setjmp and a longjmp from libjpeg.
struct DecodeState {
    StreamSource stream;
    std::vector<std::uint8_t> exif;  // the APP1 EXIF segment's data, when wanted and present
    jpeg_decompress_struct info{};
    ErrorManager err;
    jpeg_progress_mgr progress{};
    bool created = false;
    std::optional<Image> image;
    std::optional<RowResizer> fitted;  // a fitted picture's rows, as they are read
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> cmykRow;
    JpegHeader header;
    ~DecodeState() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

[[noreturn]] void fail(const DecodeState& s) {
    if (s.err.pub.msg_code == JERR_IMAGE_TOO_BIG) throw ImageError(ImageError::Kind::tooLarge, s.err.message);
    throw ImageError(ImageError::Kind::damaged, std::string("JPEG: ") + s.err.message);
}

void begin(DecodeState& s, const std::uint8_t* data, std::size_t size) {
    install(s.err);
    s.info.err = &s.err.pub;
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.progress.progress_monitor = onProgress;
    s.info.progress = &s.progress;
    if (data != nullptr) {
        jpeg_mem_src(&s.info, data, static_cast<unsigned long>(size));
    } else {
        s.stream.pub.init_source = noStreamAction;
        s.stream.pub.fill_input_buffer = fillStream;
        s.stream.pub.skip_input_data = skipStream;
        s.stream.pub.resync_to_restart = jpeg_resync_to_restart;
        s.stream.pub.term_source = noStreamAction;
        s.info.src = &s.stream.pub;
    }
    jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xffff);
}

void keepExif(DecodeState& s) {
    for (jpeg_saved_marker_ptr m = s.info.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            s.exif.assign(m->data, m->data + m->data_length);
            return;
        }
}

// A frame larger than `length` bytes of coded data can hold is refused before
// any pixel buffer exists. Huffman coding spends at least one bit on every
// block of a scan: two (the DC difference and the end of the block) in a
// sequential scan, one in the first scan of a progressive file. Arithmetic
// coding can spend less, so there the pixels are bounded as a lossless
// format's are, by the most a deflate stream of that length expands to.
void checkCodedSize(j_decompress_ptr info, std::uint64_t length) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info->num_components; ++c)
        blocks += std::uint64_t{info->comp_info[c].width_in_blocks} * info->comp_info[c].height_in_blocks;
    if (info->arith_code) {
        checkStoredPixels("JPEG", info->image_width, info->image_height, length);
    } else if (blocks * (info->progressive_mode ? 1 : 2) / 8 > length) {
        refuseStoredSize("JPEG", info->image_width, info->image_height, length);
    }
}

// Runs the whole decode of `length` bytes; returns false when libjpeg failed
// or the data ran out (the state says which). With maxPixel > 0 the rows are
// fitted within it as they are read; the decode stops at the first row that
// the data no longer covered.
bool runDecode(DecodeState* s, const std::uint8_t* data, std::size_t size, std::uint64_t length, int maxPixel) {
    if (setjmp(s->err.jump)) return false;
    begin(*s, data, size);
    jpeg_read_header(&s->info, TRUE);
    if (s->err.endOfData) return false;
    checkDecodeSize(s->info.image_width, s->info.image_height);
    checkCodedSize(&s->info, length);
    s->header.width = static_cast<int>(s->info.image_width);
    s->header.height = static_cast<int>(s->info.image_height);
    s->header.orientation = orientationOf(&s->info);
    keepExif(*s);

    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
    if (maxPixel > 0) {
        // A fitted picture is averaged down afterwards: chroma needs no
        // smoothing and the colour conversion may run merged with upsampling.
        s->info.do_fancy_upsampling = FALSE;
        const PixelSize target = fitWithin(static_cast<int>(s->info.image_width), static_cast<int>(s->info.image_height), maxPixel);
        s->info.scale_denom = 8;
        for (unsigned m = 1; m <= 8; ++m) {
            s->info.scale_num = m;
            jpeg_calc_output_dimensions(&s->info);
            if (static_cast<int>(s->info.output_width) >= target.width &&
                static_cast<int>(s->info.output_height) >= target.height)
                break;
        }
    }
    // A progressive file is read whole here.
    jpeg_start_decompress(&s->info);
    if (s->err.endOfData) return false;
    const int width = static_cast<int>(s->info.output_width);
    const int height = static_cast<int>(s->info.output_height);
    if (maxPixel > 0) {
        s->fitted.emplace(RowResizer::fitting(width, height, PixelFormat::rgb8, maxPixel));
        s->row.resize(static_cast<std::size_t>(width) * 3);
    } else {
        // Every scanline is written below before the image is handed out.
        s->image = Image::uninitialized(width, height, PixelFormat::rgb8);
    }
    if (cmyk) s->cmykRow.resize(static_cast<std::size_t>(width) * 4);
    const bool inverted = s->info.saw_Adobe_marker;
    while (s->info.output_scanline < s->info.output_height) {
        const int y = static_cast<int>(s->info.output_scanline);
        std::uint8_t* out = s->fitted ? s->row.data() : s->image->row(y);
        JSAMPROW row = cmyk ? s->cmykRow.data() : out;
        jpeg_read_scanlines(&s->info, &row, 1);
        if (s->err.endOfData) return false;
        if (cmyk) {
            for (std::size_t x = 0; x < s->info.output_width; ++x) {
                const std::uint8_t* p = &s->cmykRow[x * 4];
                const int k = inverted ? p[3] : 255 - p[3];
                for (int ch = 0; ch < 3; ++ch) {
                    const int v = inverted ? p[ch] : 255 - p[ch];
                    out[x * 3 + ch] = static_cast<std::uint8_t>((v * k + 127) / 255);
                }
            }
        }
        if (s->fitted) s->fitted->addRow(out);
    }
    jpeg_finish_decompress(&s->info);
    if (s->err.endOfData) return false;
    if (s->fitted) s->image = s->fitted->take();
    return true;
}

bool runHeader(DecodeState* s, const std::uint8_t* data, std::size_t size) {
    if (setjmp(s->err.jump)) return false;
    begin(*s, data, size);
    jpeg_read_header(&s->info, TRUE);
    if (s->err.endOfData) return false;
    s->header.width = static_cast<int>(s->info.image_width);
    s->header.height = static_cast<int>(s->info.image_height);
    s->header.orientation = orientationOf(&s->info);
    return true;
}

struct EncodeState {
    jpeg_compress_struct info{};
    ErrorManager err;
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~EncodeState() {
        if (created) jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

bool runEncode(EncodeState* s, const Image* image, int quality) {
    if (setjmp(s->err.jump)) return false;
    install(s->err);
    s->info.err = &s->err.pub;
    jpeg_create_compress(&s->info);
    s->created = true;
    jpeg_mem_dest(&s->info, &s->buffer, &s->size);
    s->info.image_width = static_cast<JDIMENSION>(image->width());
    s->info.image_height = static_cast<JDIMENSION>(image->height());
    s->info.input_components = image->channels();
    s->info.in_color_space = image->format() == PixelFormat::rgba8 ? JCS_EXT_RGBA : JCS_EXT_RGB;
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, quality, TRUE);
    jpeg_start_compress(&s->info, TRUE);
    while (s->info.next_scanline < s->info.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(image->row(static_cast<int>(s->info.next_scanline)));
        jpeg_write_scanlines(&s->info, &row, 1);
    }
    jpeg_finish_compress(&s->info);
    return true;
}

}  // namespace

bool JpegCodec::looksLikeJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

JpegHeader JpegCodec::readHeader(const std::uint8_t* data, std::size_t size) {
    if (!looksLikeJpeg(data, size)) throw ImageError(ImageError::Kind::unsupported, "not a JPEG stream");
    auto state = std::make_unique<DecodeState>();
    if (!runHeader(state.get(), data, size)) {
        if (state->err.endOfData) throw ImageError(ImageError::Kind::damaged, "JPEG header cut short");
        fail(*state);
    }
    return state->header;
}

Image JpegCodec::decode(const std::uint8_t* data, std::size_t size, int maxPixel, int* orientation) {
    JpegHeader header;
    Image image = decodeWithHeader(data, size, maxPixel, header);
    if (orientation != nullptr) *orientation = header.orientation;
    return image;
}

Image JpegCodec::decodeWithHeader(const std::uint8_t* data, std::size_t size, int maxPixel, JpegHeader& header) {
    if (!looksLikeJpeg(data, size)) throw ImageError(ImageError::Kind::unsupported, "not a JPEG stream");
    auto state = std::make_unique<DecodeState>();
    if (!runDecode(state.get(), data, size, size, maxPixel)) {
        if (state->err.endOfData) throw ImageError(ImageError::Kind::damaged, "JPEG stream cut short");
        fail(*state);
    }
    header = state->header;
    return std::move(*state->image);
}

Image JpegCodec::decodeStream(const ByteSource& source, int maxPixel, JpegHeader& header,
                              std::vector<std::uint8_t>* exifSegment) {
    std::uint8_t head[3] = {};
    if (!source.readAt(0, sizeof head, head) || !looksLikeJpeg(head, sizeof head))
        throw ImageError(ImageError::Kind::unsupported, "not a JPEG stream");
    // One chunk buffer per thread, reused by every decode on it.
    thread_local std::vector<std::uint8_t> chunk(kStreamChunk);
    auto state = std::make_unique<DecodeState>();
    state->stream.source = &source;
    state->stream.buffer = chunk.data();
    state->stream.capacity = chunk.size();
    if (!runDecode(state.get(), nullptr, 0, source.size(), maxPixel)) {
        if (state->err.endOfData) throw ImageError(ImageError::Kind::damaged, "JPEG stream cut short");
        fail(*state);
    }
    header = state->header;
    if (exifSegment != nullptr) *exifSegment = std::move(state->exif);
    return std::move(*state->image);
}

std::vector<std::uint8_t> JpegCodec::encode(const Image& image, double quality) {
    if (image.empty()) throw ImageError(ImageError::Kind::encodeFailed, "empty image");
    if (image.width() > 65500 || image.height() > 65500) throw ImageError(ImageError::Kind::encodeFailed, "too large for JPEG");
    const int q = std::clamp(static_cast<int>(std::lround((std::isfinite(quality) ? quality : 0.9) * 100.0)), 1, 100);
    auto state = std::make_unique<EncodeState>();
    if (!runEncode(state.get(), &image, q)) throw ImageError(ImageError::Kind::encodeFailed, state->err.message);
    return std::vector<std::uint8_t>(state->buffer, state->buffer + state->size);
}

}  // namespace selvarin::imaging
