#include "imaging/Image.h"
#include "imaging/PixelPagesPeak.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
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

// The mappings of pictures let go, kept for the next picture that takes as
// many pages (the next preview of the same camera): it is given them as they
// are, guard page and all, without a new mapping, its pages made and cleared
// again. The most recently kept is given first; one kept when the keep is
// full sends the longest kept back to the system.
class KeptMappings {
public:
    // A kept mapping of `total` bytes, or null.
    void* take(std::size_t total) {
        const std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = count_; i-- > 0;) {
            if (kept_[i].total != total) continue;
            void* base = kept_[i].base;
            bytes_ -= total;
            for (std::size_t k = i + 1; k < count_; ++k) kept_[k - 1] = kept_[k];
            --count_;
            return base;
        }
        return nullptr;
    }
    // Keeps the mapping, or sends it back to the system when it is too large to keep.
    void keep(void* base, std::size_t total) noexcept {
        Kept evicted[kKeptMappings];
        std::size_t evictions = 0;
        if (total > kKeptMappingBytes) {
            ::munmap(base, total);
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            while (count_ > 0 && (count_ == kKeptMappings || bytes_ + total > kKeptBytes)) {
                evicted[evictions++] = kept_[0];
                bytes_ -= kept_[0].total;
                for (std::size_t k = 1; k < count_; ++k) kept_[k - 1] = kept_[k];
                --count_;
            }
            kept_[count_++] = Kept{base, total};
            bytes_ += total;
        }
        for (std::size_t i = 0; i < evictions; ++i) ::munmap(evicted[i].base, evicted[i].total);
    }
    std::int64_t bytes() {
        const std::lock_guard<std::mutex> hold(lock_);
        return static_cast<std::int64_t>(bytes_);
    }
    void drop() noexcept {
        std::array<Kept, kKeptMappings> all;
        std::size_t n = 0;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            for (n = 0; n < count_; ++n) all[n] = kept_[n];
            count_ = 0;
            bytes_ = 0;
        }
        for (std::size_t i = 0; i < n; ++i) ::munmap(all[i].base, all[i].total);
    }

private:
    struct Kept {
        void* base = nullptr;
        std::size_t total = 0;
    };
    std::mutex lock_;
    Kept kept_[kKeptMappings];
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

KeptMappings& keptMappings() {
    static KeptMappings* kept = new KeptMappings;  // never destroyed: pictures may go after the statics do
    return *kept;
}
}  // namespace

void* allocate(std::size_t bytes) {
    if (bytes < kOwnPagesFrom) return ::operator new(bytes);
    const Mapping m = mappingFor(bytes);
    void* base = keptMappings().take(m.total);
    if (!base) {
        base = ::mmap(nullptr, m.total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
    }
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
    keptMappings().keep(static_cast<std::uint8_t*>(block) - m.offset, m.total);
    mapped.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    if (threadTally) threadTally->fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

ThreadTally::ThreadTally(std::atomic<std::int64_t>& tally) noexcept : previous_(threadTally) { threadTally = &tally; }

ThreadTally::~ThreadTally() { threadTally = previous_; }

std::int64_t mappedBytes() noexcept { return mapped.load(std::memory_order_relaxed); }
std::int64_t keptBytes() noexcept { return keptMappings().bytes(); }
void dropKept() noexcept { keptMappings().drop(); }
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
