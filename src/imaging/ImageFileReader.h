// Reads a photo file by position with pread, so that no mapping of the file
// exists: a file cut short while it is read gives a short read, not a signal.
// One reader per decode; not shared between threads.
#pragma once

#include "imaging/Image.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace selvarin::imaging {

// File bytes read whole: allocated without being cleared, since the read
// fills them.
using FileBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// Read-only access to bytes at positions: a file or a buffer in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` with `count` bytes at `offset`; false when they are not all there.
    virtual bool readAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) const = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    // A read of a few bytes (a directory entry, a segment marker) outside the
    // kept head reads the aligned block of the file around it and serves the
    // next reads within that block from memory (the last two blocks read
    // are kept): directories and the headers of embedded pictures lie close
    // together, so walking them costs a read a block, not one a field.
    bool readAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) const override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// `length` bytes of another source from `offset` on (a picture inside a
// file), read through it; the other source must outlive it.
class WindowSource : public ByteSource {
public:
    WindowSource(const ByteSource& source, std::uint64_t offset, std::uint64_t length)
        : source_(source), offset_(offset), length_(length) {}
    std::uint64_t size() const override { return length_; }
    bool readAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) const override {
        return offset <= length_ && count <= length_ - offset && source_.readAt(offset_ + offset, count, out);
    }

private:
    const ByteSource& source_;
    std::uint64_t offset_;
    std::uint64_t length_;
};

// The first bytes of a photo file that decoders walking its segments or
// directories read at once (ImageFileReader::keepHead): the segments of a
// camera JPEG up to its frame but a large EXIF segment, the first
// directories of a TIFF-based file.
inline constexpr std::size_t kKeptFileHead = 16 * 1024;

class ImageFileReader : public ByteSource {
public:
    // Throws ImageError unreadable when the path is not a readable regular
    // file, and empty when it has no bytes.
    explicit ImageFileReader(const std::filesystem::path& path);

    std::uint64_t size() const override { return size_; }
    // A read of a few bytes (a directory entry, a segment marker) outside the
    // kept head reads the aligned block of the file around it and serves the
    // next reads within that block from memory (the last two blocks read
    // are kept): directories and the headers of embedded pictures lie close
    // together, so walking them costs a read a block, not one a field.
    bool readAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) const override;

    // The whole file; ImageError tooLarge above `limit` bytes, damaged when
    // the file shrinks while it is read.
    FileBytes readAll(std::uint64_t limit) const;
    // The first bytes, fewer when the file is shorter.
    std::vector<std::uint8_t> head(std::size_t count) const;
    // Reads the first `count` bytes (fewer when the file is shorter) once, so
    // that every later read that lies within them is served from memory: a
    // decoder that walks a file's first segments or directories a few bytes
    // at a time makes one read of the file for them. ImageError unreadable
    // when they cannot be read.
    void keepHead(std::size_t count);

private:
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kSmallRead = 512;
    struct Block {
        std::uint64_t offset = 0;
        std::size_t size = 0;  // 0: none read yet
        std::uint8_t bytes[kBlock];
    };
    bool readFile(std::uint64_t offset, std::size_t count, std::uint8_t* out) const;
    bool readBlock(std::uint64_t offset, std::size_t count, std::uint8_t* out) const;

    UniqueFd fd_;
    std::uint64_t size_ = 0;
    FileBytes head_;
    mutable std::unique_ptr<Block[]> blocks_;  // two, the last read at [lastBlock_]
    mutable int lastBlock_ = 0;
};

}  // namespace selvarin::imaging
