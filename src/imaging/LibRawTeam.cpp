/*
 * Splits three per-pixel passes over LibRaw's image buffer among threads, each pass joining its
 * threads before it returns. LibRaw calls the two overrides while it processes; the conversion
 * leaves a histogram of its output, from which copyImage, called afterwards, builds the gamma
 * curve it then applies. Each part gets its own range of pixels or rows, so the parts write
 * without locks.
 */
#include "imaging/LibRawTeam.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace selvarin::imaging {
namespace {

// Runs body(begin, end, part) over [0, count) cut into `threads` parts, side
// by side, the calling thread taking the first; returns when all are done.
template <class Body>
void sideBySide(int threads, std::size_t count, const Body& body) {
    // Never more parts than items and at least one, so a count of 0 still calls body once, over an
    // empty range. With count 10 and 4 parts the cuts fall at 2, 5 and 7, each part beginning
    // where the one before it ends.
    const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), std::max<std::size_t>(count, 1));
    std::vector<std::thread> team;
    team.reserve(parts - 1);
    for (std::size_t p = 1; p < parts; ++p) team.emplace_back([&body, count, parts, p] { body(count * p / parts, count * (p + 1) / parts, p); });
    body(0, count / parts, 0);
    // The threads hold body by reference, so they must finish before this returns.
    for (auto& member : team) member.join();
}

// Clamps before narrowing, as a plain cast to ushort would wrap: 65536 would become 0.
inline ushort clip(int value) { return static_cast<ushort>(std::clamp(value, 0, 65535)); }

using Histogram = std::array<int, LIBRAW_HISTOGRAM_SIZE>;

}  // namespace

void LibRawTeam::scale_colors_loop(float scale_mul[4]) {
    const auto& colour = imgdata.color;
    if (threads_ <= 1 || (colour.cblack[4] && colour.cblack[5])) {
        LibRaw::scale_colors_loop(scale_mul);  // a black level that varies in a pattern
        return;
    }
    const bool black = colour.cblack[0] || colour.cblack[1] || colour.cblack[2] || colour.cblack[3];
    const int cblack[4] = {static_cast<int>(colour.cblack[0]), static_cast<int>(colour.cblack[1]),
                           static_cast<int>(colour.cblack[2]), static_cast<int>(colour.cblack[3])};
    const float scale[4] = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
    ushort(*image)[4] = imgdata.image;
    const std::size_t size = static_cast<std::size_t>(imgdata.sizes.iheight) * imgdata.sizes.iwidth;
    sideBySide(threads_, size, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i)
            for (int c = 0; c < 4; ++c) {
                int value = image[i][c];
                if (black) {
                    if (value == 0) continue;  // an unset sample stays unset
                    value -= cblack[c];
                }
                // With black 512 and scale 2 a sample of 1000 becomes 976, while one of 500 goes
                // negative and is clipped to 0. The cast drops the fraction, it does not round.
                image[i][c] = clip(static_cast<int>(static_cast<float>(value) * scale[c]));
            }
    });
}

void LibRawTeam::convert_to_rgb_loop(float out_cam[3][4]) {
    if (threads_ <= 1 || libraw_internal_data.internal_output_params.raw_color || imgdata.idata.colors != 3) {
        LibRaw::convert_to_rgb_loop(out_cam);
        return;
    }
    int(*histogram)[LIBRAW_HISTOGRAM_SIZE] = libraw_internal_data.output_data.histogram;
    std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = out_cam[r][c];
    ushort(*image)[4] = imgdata.image;
    const std::size_t size = static_cast<std::size_t>(imgdata.sizes.height) * imgdata.sizes.width;
    // One set of counts per thread, since increments of a shared histogram would race. sideBySide
    // makes at most max(threads_, 1) parts, so `part` stays in range.
    std::vector<std::array<Histogram, 3>> counts(static_cast<std::size_t>(std::max(threads_, 1)));
    for (auto& part : counts)
        for (auto& channel : part) channel.fill(0);
    sideBySide(threads_, size, [&](std::size_t begin, std::size_t end, std::size_t part) {
        auto& count = counts[part];
        for (std::size_t i = begin; i < end; ++i) {
            ushort* img = image[i];
            const float r = m[0][0] * img[0] + m[0][1] * img[1] + m[0][2] * img[2];
            const float g = m[1][0] * img[0] + m[1][1] * img[1] + m[1][2] * img[2];
            const float b = m[2][0] * img[0] + m[2][1] * img[1] + m[2][2] * img[2];
            // Written only after all three sums are taken, as each of them reads the old img[0] to
            // img[2].
            img[0] = clip(static_cast<int>(r));
            img[1] = clip(static_cast<int>(g));
            img[2] = clip(static_cast<int>(b));
            // Eight neighbouring values share a bin, so 65535 lands in bin 8191, the last.
            ++count[0][img[0] >> 3];
            ++count[1][img[1] >> 3];
            ++count[2][img[2] >> 3];
        }
    });
    for (const auto& part : counts)
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < LIBRAW_HISTOGRAM_SIZE; ++v) histogram[c][v] += part[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)];
}

int LibRawTeam::copyImage(std::uint8_t* out, int stride) {
    if ((imgdata.progress_flags & LIBRAW_PROGRESS_THUMB_MASK) < LIBRAW_PROGRESS_PRE_INTERPOLATE)
        return LIBRAW_OUT_OF_ORDER_CALL;
    if (imgdata.idata.colors != 3 || imgdata.params.output_bps != 8) return LIBRAW_OUT_OF_ORDER_CALL;
    if (threads_ <= 1) return copy_mem_image(out, stride, 0);
    auto& s = imgdata.sizes;
    const auto& o = imgdata.params;
    // The gamma curve, brightened from the histogram as LibRaw does.
    const auto* histogram = libraw_internal_data.output_data.histogram;
    if (histogram != nullptr) {
        int white = 0x2000;
        // How many pixels a channel may have above white: about 8000 for 1000 × 800 at a threshold
        // of 0.01.
        int perc = static_cast<int>(static_cast<float>(s.width * s.height) * o.auto_bright_thr);
        if (libraw_internal_data.internal_output_params.fuji_width) perc /= 2;
        if (!((o.highlight & ~2) || o.no_auto_bright)) {
            white = 0;
            for (int c = 0; c < imgdata.idata.colors; ++c) {
                int value = 0x2000;
                // Adds up bins from the brightest down until the total passes perc, going no lower
                // than 32. The highest bin found among the channels becomes white.
                for (int total = 0; --value > 32;)
                    if ((total += histogram[c][value]) > perc) break;
                white = std::max(white, value);
            }
        }
        // The shift undoes the histogram's: an untouched 0x2000 gives 65536, the full range. A
        // larger bright lowers the white point. This has to come before the copy below reads the
        // curve.
        gamma_curve(o.gamm[0], o.gamm[1], 2, static_cast<int>(static_cast<float>(white << 3) / o.bright));
    }
    // Where each row of the upright picture starts and how it steps, read
    // with the turned sizes LibRaw's own copy uses, which are then put back.
    const ushort saved[4] = {s.iheight, s.iwidth, s.width, s.height};
    s.iheight = s.height;
    s.iwidth = s.width;
    if (s.flip & 4) std::swap(s.height, s.width);
    const int height = s.height, width = s.width;
    const int first = flip_index(0, 0);
    const int across = flip_index(0, 1) - first;
    // Reduces to flip_index(1, 0) - first. For 3 × 2 stored pixels with flip 6 the result is 2
    // wide and 3 high: first 3, across -3, down 1, so the rows read pixels 3 0, 4 1 and 5 2.
    const int down = width * across + flip_index(1, 0) - flip_index(0, width);
    s.iheight = saved[0];
    s.iwidth = saved[1];
    s.width = saved[2];
    s.height = saved[3];
    const ushort* curve = imgdata.color.curve;
    const ushort(*image)[4] = imgdata.image;
    sideBySide(threads_, static_cast<std::size_t>(height), [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t row = begin; row < end; ++row) {
            std::uint8_t* p = out + row * static_cast<std::size_t>(stride);
            // Computed from the row number, not carried over from the row before, so a part can
            // begin at any row.
            long at = first + static_cast<long>(row) * down;
            for (int col = 0; col < width; ++col, at += across)
                for (int c = 0; c < 3; ++c) *p++ = static_cast<std::uint8_t>(curve[image[at][c]] >> 8);
        }
    });
    return LIBRAW_SUCCESS;
}

}  // namespace selvarin::imaging
