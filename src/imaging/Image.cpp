#include "imaging/Image.h"
#include "imaging/PixelPagesPeak.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

namespace selvarin::imaging {

namespace pixelpages {
namespace {
std::atomic<std::int64_t> mapped{0};
std::atomic<std::int64_t> peak{0};
thread_local std::atomic<std::int64_t>* threadTally = nullptr;

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The pixels' pages, rounded up, and one page after them that may not be
// touched: a decoder writing past its picture's end faults at once.
struct Mapping {
    std::size_t pixels;  // bytes of the pages the pixels take
    std::size_t total;   // with the guard page
    std::size_t offset;  // of the pixels from the mapping's start: their end is near the guard page, 64-aligned start
};

Mapping mappingFor(std::size_t bytes) {
    const std::size_t page = pageSize();
    const std::size_t pixels = (bytes + page - 1) / page * page;
    return {pixels, pixels + page, (pixels - bytes) & ~std::size_t{63}};
}
}  // namespace

void* allocate(std::size_t bytes) {
    if (bytes < kOwnPagesFrom) return ::operator new(bytes);
    const Mapping m = mappingFor(bytes);
    void* base = ::mmap(nullptr, m.total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    if (::mprotect(static_cast<std::uint8_t*>(base) + m.pixels, m.total - m.pixels, PROT_NONE) != 0) {
        ::munmap(base, m.total);
        throw std::bad_alloc();
    }
#if defined(MADV_POPULATE_WRITE)
    // Every byte of a picture is written (a decoder's rows, or zeros): its
    // pages are made in one call rather than one fault each. A kernel without
    // the call leaves them to their first writes.
    ::madvise(base, m.pixels, MADV_POPULATE_WRITE);
#endif
    const std::int64_t now = mapped.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed) +
                             static_cast<std::int64_t>(bytes);
    if (threadTally) threadTally->fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    for (std::int64_t high = peak.load(std::memory_order_relaxed);
         now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed);) {
    }
    return static_cast<std::uint8_t*>(base) + m.offset;
}

void release(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes < kOwnPagesFrom) {
        ::operator delete(block);
        return;
    }
    const Mapping m = mappingFor(bytes);
    ::munmap(static_cast<std::uint8_t*>(block) - m.offset, m.total);
    mapped.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    if (threadTally) threadTally->fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

ThreadTally::ThreadTally(std::atomic<std::int64_t>& tally) noexcept : previous_(threadTally) { threadTally = &tally; }

ThreadTally::~ThreadTally() { threadTally = previous_; }

std::int64_t mappedBytes() noexcept { return mapped.load(std::memory_order_relaxed); }
std::int64_t peakMappedBytes() noexcept { return peak.load(std::memory_order_relaxed); }
void resetPeakMappedBytes() noexcept { peak.store(mapped.load(std::memory_order_relaxed), std::memory_order_relaxed); }
}  // namespace pixelpages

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
