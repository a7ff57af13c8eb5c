#include "imaging/JpegCodec.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageError.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegLayout.h"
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

// One chunk buffer per thread, reused by every decode on it.
std::vector<std::uint8_t>& streamChunk() {
    thread_local std::vector<std::uint8_t> chunk(kStreamChunk);
    return chunk;
}

// A part of the picture scaled to a size of its own (decodeArea), and what
// the pixels outside it held.
struct AreaRequest {
    PictureArea area;  // in stored pixels
    PixelSize size;
    // In output pixels, once the scale is chosen.
    int left = 0, top = 0, right = 0, bottom = 0;
    // Outside pixels, but the kBandMargin next to the area: samples, their sum, their largest.
    std::uint64_t count = 0, sum = 0;
    int largest = 0;
};

// Rows and columns next to the area that are not counted as its bands: a
// JPEG's blocks spread the picture's edge into them.
constexpr int kBandMargin = 2;
// Bands a camera draws are black; after JPEG coding at thumbnail quality
// they stay darker than this on average and at every sample.
constexpr int kBandMean = 12;
constexpr int kBandLargest = 64;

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
    std::optional<AreaRequest> area;
    // A fitted picture's EXIF orientation, applied as its rows are made: a
    // given one, or the stream's own (uprightFromHeader).
    int orientation = 1;
    bool uprightFromHeader = false;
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
// any pixel buffer exists (see checkJpegCodedSize).
void checkCodedSize(j_decompress_ptr info, std::uint64_t length) {
    JpegFrame frame;
    for (int c = 0; c < info->num_components; ++c)
        frame.blocks += std::uint64_t{info->comp_info[c].width_in_blocks} * info->comp_info[c].height_in_blocks;
    frame.progressive = info->progressive_mode;
    frame.arithmetic = info->arith_code;
    checkJpegCodedSize(frame, static_cast<int>(info->image_width), static_cast<int>(info->image_height), length);
}

// The smallest DCT scale whose output covers `target` (the whole picture when
// `area` is absent), leaving the output size in `info`.
void chooseScale(j_decompress_ptr info, PixelSize target, AreaRequest* area) {
    info->scale_denom = 8;
    // Only the scales libjpeg-turbo decodes with its vector code: the others
    // (3/8, 5/8, 6/8, 7/8) run a plain inverse DCT at a size of their own,
    // and chroma at twice it, which costs more than decoding at the next
    // larger of these and averaging the rows down.
    for (unsigned m = 1; m <= 8; m *= 2) {
        info->scale_num = m;
        jpeg_calc_output_dimensions(info);
        const auto ow = static_cast<std::int64_t>(info->output_width), oh = static_cast<std::int64_t>(info->output_height);
        if (area != nullptr) {
            const PictureArea& a = area->area;
            const std::int64_t iw = info->image_width, ih = info->image_height;
            area->left = static_cast<int>((a.x * ow + iw / 2) / iw);
            area->right = static_cast<int>(((a.x + a.width) * ow + iw / 2) / iw);
            area->top = static_cast<int>((a.y * oh + ih / 2) / ih);
            area->bottom = static_cast<int>(((a.y + a.height) * oh + ih / 2) / ih);
            if (area->right - area->left >= target.width && area->bottom - area->top >= target.height) return;
        } else if (ow >= target.width && oh >= target.height) {
            return;
        }
    }
}

// Counts the colour samples of row `y` (`step` bytes a pixel) outside the
// area, but those next to it.
void countBands(AreaRequest& a, const std::uint8_t* row, int y, int width, int step) {
    auto add = [&a, row, step](int from, int to) {
        // Summed here: the row's bytes may alias anything, the request's fields too.
        std::uint32_t sum = 0;
        int largest = a.largest;
        for (int x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = row[x * step + c];
                sum += static_cast<std::uint32_t>(v);
                largest = std::max(largest, v);
            }
        a.sum += sum;
        a.largest = largest;
        if (to > from) a.count += static_cast<std::uint64_t>(to - from) * 3;
    };
    if (y < a.top - kBandMargin || y >= a.bottom + kBandMargin) {
        add(0, width);
    } else if (y >= a.top && y < a.bottom) {
        add(0, a.left - kBandMargin);
        add(a.right + kBandMargin, width);
    }
}

bool bandsAreDark(const AreaRequest& a) {
    return a.count > 0 && a.largest <= kBandLargest && a.sum <= a.count * kBandMean;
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
    if (s->uprightFromHeader) s->orientation = s->header.orientation;
    keepExif(*s);

    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    AreaRequest* area = s->area ? &*s->area : nullptr;
    // Rows that are averaged down come four bytes a pixel, as the resizer
    // reads them fastest; the colour conversion writes the padding for free.
    const bool padded = !cmyk && (maxPixel > 0 || area != nullptr);
    s->info.out_color_space = cmyk ? JCS_CMYK : padded ? JCS_EXT_RGBX : JCS_EXT_RGB;
    const int step = padded ? 4 : 3;
    if (maxPixel > 0 || area != nullptr) {
        // A fitted picture is averaged down afterwards: chroma needs no
        // smoothing and the colour conversion may run merged with upsampling.
        s->info.do_fancy_upsampling = FALSE;
        chooseScale(&s->info,
                    area ? area->size
                         : fitWithin(static_cast<int>(s->info.image_width), static_cast<int>(s->info.image_height), maxPixel),
                    area);
    }
    // A progressive file is read whole here.
    jpeg_start_decompress(&s->info);
    if (s->err.endOfData) return false;
    const int width = static_cast<int>(s->info.output_width);
    const int height = static_cast<int>(s->info.output_height);
    if (area != nullptr) {
        if (area->left < 0 || area->top < 0 || area->right > width || area->bottom > height ||
            area->right - area->left < area->size.width || area->bottom - area->top < area->size.height)
            return false;
        const int w = area->right - area->left, h = area->bottom - area->top;
        s->fitted.emplace(padded ? RowResizer::padded(w, h, area->size.width, area->size.height, s->orientation)
                                 : RowResizer(w, h, PixelFormat::rgb8, area->size.width, area->size.height,
                                              s->orientation));
    } else if (maxPixel > 0) {
        const PixelSize target = fitWithin(width, height, maxPixel);
        s->fitted.emplace(padded ? RowResizer::padded(width, height, target.width, target.height, s->orientation)
                                 : RowResizer(width, height, PixelFormat::rgb8, target.width, target.height,
                                              s->orientation));
    } else {
        // Every scanline is written below before the image is handed out.
        s->image = Image::uninitialized(width, height, PixelFormat::rgb8);
    }
    // As many rows a call as the upsampling makes at once, so that libjpeg
    // writes them in place, not through a spare row it then copies.
    const int batch = std::clamp(s->info.rec_outbuf_height, 1, 4);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(step);
    // Rows that are averaged down are read back at once. libjpeg-turbo
    // writes a row that starts on 16 bytes with stores that bypass the cache
    // (right for a picture kept for later), which would make every one of
    // those reads a miss: the rows start 4 bytes past a 16-byte boundary.
    constexpr std::size_t kOffAligned = 4;
    if (s->fitted) s->row.resize(rowBytes * static_cast<std::size_t>(batch) + 16);
    std::uint8_t* rowBase = nullptr;
    if (s->fitted) {
        const auto at = reinterpret_cast<std::uintptr_t>(s->row.data());
        rowBase = s->row.data() + ((kOffAligned - at % 16) + 16) % 16;
    }
    if (cmyk) s->cmykRow.resize(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(batch));
    const bool inverted = s->info.saw_Adobe_marker;
    while (s->info.output_scanline < s->info.output_height) {
        const int y0 = static_cast<int>(s->info.output_scanline);
        const int wanted = std::min(batch, height - y0);
        std::uint8_t* outs[4];
        JSAMPROW rows[4];
        for (int k = 0; k < wanted; ++k) {
            outs[k] = s->fitted ? rowBase + rowBytes * static_cast<std::size_t>(k) : s->image->row(y0 + k);
            rows[k] = cmyk ? s->cmykRow.data() + static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(k) : outs[k];
        }
        const int got = static_cast<int>(jpeg_read_scanlines(&s->info, rows, static_cast<JDIMENSION>(wanted)));
        if (s->err.endOfData) return false;
        for (int k = 0; k < got; ++k) {
            const int y = y0 + k;
            std::uint8_t* out = outs[k];
            if (cmyk) {
                for (std::size_t x = 0; x < s->info.output_width; ++x) {
                    const std::uint8_t* p = rows[k] + x * 4;
                    const int black = inverted ? p[3] : 255 - p[3];
                    for (int ch = 0; ch < 3; ++ch) {
                        const int v = inverted ? p[ch] : 255 - p[ch];
                        out[x * 3 + ch] = static_cast<std::uint8_t>((v * black + 127) / 255);
                    }
                }
            }
            if (area != nullptr) {
                if (area->area.banded) countBands(*area, out, y, width, step);
                if (y >= area->top && y < area->bottom)
                    s->fitted->addRow(out + static_cast<std::size_t>(area->left) * static_cast<std::size_t>(step));
            } else if (s->fitted) {
                s->fitted->addRow(out);
            }
        }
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
                              std::vector<std::uint8_t>* exifSegment, bool upright) {
    std::uint8_t head[3] = {};
    if (!source.readAt(0, sizeof head, head) || !looksLikeJpeg(head, sizeof head))
        throw ImageError(ImageError::Kind::unsupported, "not a JPEG stream");
    auto state = std::make_unique<DecodeState>();
    state->uprightFromHeader = upright;
    state->stream.source = &source;
    state->stream.buffer = streamChunk().data();
    state->stream.capacity = streamChunk().size();
    if (!runDecode(state.get(), nullptr, 0, source.size(), maxPixel)) {
        if (state->err.endOfData) throw ImageError(ImageError::Kind::damaged, "JPEG stream cut short");
        fail(*state);
    }
    header = state->header;
    if (exifSegment != nullptr) *exifSegment = std::move(state->exif);
    // A picture decoded whole is turned afterwards.
    if (upright && !state->fitted) return applyOrientation(std::move(*state->image), header.orientation);
    return std::move(*state->image);
}

std::optional<Image> JpegCodec::decodeArea(const ByteSource& source, const PictureArea& area, PixelSize target,
                                           int orientation) {
    std::uint8_t head[3] = {};
    if (!source.readAt(0, sizeof head, head) || !looksLikeJpeg(head, sizeof head) || target.width <= 0 ||
        target.height <= 0 || area.width < target.width || area.height < target.height)
        return std::nullopt;
    auto state = std::make_unique<DecodeState>();
    state->stream.source = &source;
    state->stream.buffer = streamChunk().data();
    state->stream.capacity = streamChunk().size();
    state->area = AreaRequest{area, target};
    state->orientation = orientation;
    try {
        if (!runDecode(state.get(), nullptr, 0, source.size(), 0)) return std::nullopt;
    } catch (const ImageError&) {
        return std::nullopt;  // a frame beyond what any decode takes
    }
    if (area.banded && !bandsAreDark(*state->area)) return std::nullopt;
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
