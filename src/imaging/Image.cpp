#include "imaging/Image.h"

#include <cstring>
#include <stdexcept>

namespace selvarin::imaging {

Image::Image(int width, int height, PixelFormat format) : width_(width), height_(height), format_(format) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative image size");
    stride_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels());
    pixels_.assign(stride_ * static_cast<std::size_t>(height), 0);
}

Image Image::uninitialized(int width, int height, PixelFormat format) {
    Image out;
    if (width < 0 || height < 0) throw std::invalid_argument("negative image size");
    out.width_ = width;
    out.height_ = height;
    out.format_ = format;
    out.stride_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(out.channels());
    out.pixels_.resize(out.stride_ * static_cast<std::size_t>(height));
    return out;
}

Image toRgba(const Image& image) {
    if (image.format() == PixelFormat::rgba8) return image;
    Image out = Image::uninitialized(image.width(), image.height(), PixelFormat::rgba8);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* s = image.row(y);
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < image.width(); ++x) {
            d[4 * x] = s[3 * x];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
    return out;
}

}  // namespace selvarin::imaging
