// LibRaw with the per-pixel loops it runs on one thread run side by side:
// the colour scaling and the conversion to RGB (the two loops LibRaw lets a
// derived class replace), and the last step, the developed picture's copy
// through the gamma curve into 8-bit RGB. Each gives exactly the pixels
// LibRaw's own loop gives (each pixel depends on itself only; the histogram
// the gamma curve is made from is summed per thread, then added up); the
// cases our loops do not cover (a black level that varies in a pattern,
// four-colour or raw-colour output) are left to LibRaw's own. One instance
// per development, on one thread.
#pragma once

#include <libraw/libraw.h>

#include <cstdint>

namespace selvarin::imaging {

class LibRawTeam final : public LibRaw {
public:
    // `threads`: how many run side by side (1: LibRaw's own loops throughout).
    explicit LibRawTeam(int threads) : LibRaw(LIBRAW_OPTIONS_NONE), threads_(threads) {}

    // After dcraw_process: the picture as dcraw_make_mem_image gives it, 8-bit
    // RGB turned upright, into `out` (get_mem_image_format's size, `stride`
    // bytes a row). LIBRAW_OUT_OF_ORDER_CALL before processing; the output
    // must be 3 colours of 8 bits.
    int copyImage(std::uint8_t* out, int stride);

protected:
    void scale_colors_loop(float scale_mul[4]) override;
    void convert_to_rgb_loop(float out_cam[3][4]) override;

private:
    int threads_;
};

}  // namespace selvarin::imaging
