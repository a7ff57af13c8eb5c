// A decoded picture in memory: 8-bit RGB or RGBA (straight, not premultiplied
// alpha), rows top to bottom. A plain value; copies copy the pixels, so share
// an image between threads through std::shared_ptr<const Image>.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace selvarin::imaging {

// An allocator whose value-less construction leaves bytes unset, so that a
// decoder that writes every pixel does not pay for clearing them first.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Where the pixels of an image live. A picture of kOwnPagesFrom bytes or
// more is given pages of its own (and an untouchable page after its last
// row), handed back to the system when the image goes, so that the previews
// and full images decoded and dropped on every page do not stay behind in
// the allocator's pools of the threads that decoded them; smaller ones come
// from the ordinary heap. Bytes are not set. Own pages are made writable at
// once, not a fault at a time.
// The pages of the last few pictures let go (kKeptMappings at most, of up to
// kKeptMappingBytes each and kKeptBytes in all) are kept instead for the next
// picture that takes as many pages, given to it as they are, guard page
// included: a preview decoded after one of the same size is not made,
// cleared and faulted in again. Such a picture's bytes hold the last one's
// pixels until it writes them (a zeroed image clears them).
namespace pixelpages {
inline constexpr std::size_t kOwnPagesFrom = 256 * 1024;
inline constexpr std::size_t kKeptMappings = 4;
inline constexpr std::size_t kKeptMappingBytes = std::size_t{16} << 20;
inline constexpr std::size_t kKeptBytes = std::size_t{32} << 20;
void* allocate(std::size_t bytes);
void release(void* block, std::size_t bytes) noexcept;
// Bytes of pixels held in pages of their own now, in the whole process.
std::int64_t mappedBytes() noexcept;
// Bytes of pages kept for the next pictures now, and those sent back to the
// system (under memory pressure: they hold no picture).
std::int64_t keptBytes() noexcept;
void dropKept() noexcept;
// Of a picture of `bytes`, what mappedBytes() counts: all from kOwnPagesFrom on, none below.
inline std::int64_t countedBytes(std::int64_t bytes) noexcept {
    return bytes >= static_cast<std::int64_t>(kOwnPagesFrom) ? bytes : 0;
}
// While one lives, the pixels given pages of their own on the thread that
// made it are added to `tally`, and those handed back on that thread taken
// off: what a piece of work on that thread holds of them now. One at a time
// on a thread; `tally` must outlive it.
class ThreadTally {
public:
    explicit ThreadTally(std::atomic<std::int64_t>& tally) noexcept;
    ~ThreadTally();
    ThreadTally(const ThreadTally&) = delete;
    ThreadTally& operator=(const ThreadTally&) = delete;

private:
    std::atomic<std::int64_t>* previous_;
};
}  // namespace pixelpages

// Pixels on the pages above, their bytes left unset as the uninitialised allocator leaves them.
template <typename T>
struct PixelAllocator : UninitializedAllocator<T> {
    template <typename U>
    struct rebind {
        using other = PixelAllocator<U>;
    };
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(pixelpages::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { pixelpages::release(p, n * sizeof(T)); }
    template <typename U>
    friend bool operator==(const PixelAllocator&, const PixelAllocator<U>&) noexcept {
        return true;
    }
};

enum class PixelFormat { rgb8, rgba8 };

class Image {
public:
    Image() = default;
    // Pixels are zero. The stride is width × channels bytes.
    Image(int width, int height, PixelFormat format);
    // Pixels are not set: for a decoder that writes every byte of every row.
    static Image uninitialized(int width, int height, PixelFormat format);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    int channels() const { return format_ == PixelFormat::rgba8 ? 4 : 3; }
    std::size_t stride() const { return stride_; }
    // Bytes per row × height: what the image costs in a cache.
    std::size_t byteCount() const { return pixels_.size(); }
    bool empty() const { return width_ == 0 || height_ == 0; }

    std::uint8_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }

    bool operator==(const Image&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::rgb8;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> pixels_;
};

// The same picture as RGBA, alpha 255 where the source had none.
Image toRgba(const Image& image);

}  // namespace selvarin::imaging
