/*
 * Opens a regular file and serves reads at any position from three levels: the kept head, two
 * cached blocks for small reads, and pread on the file itself. The size is taken once, at opening,
 * and later bounds the block cache and the whole-file read. keepHead is optional and helps only
 * the reads that come after it. The const reads change the block cache, so two threads must not
 * use one reader at once.
 */
#include "imaging/ImageFileReader.h"

#include "imaging/ImageError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin::imaging {

bool MemorySource::readAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
    // Written as a subtraction because offset + count could wrap around. With 100 bytes, 10 at
    // offset 90 fit and 11 do not.
    if (offset > size_ || count > size_ - offset) return false;
    std::memcpy(out, data_ + offset, count);
    return true;
}

ImageFileReader::ImageFileReader(const std::filesystem::path& path) {
    // The file is first only located (O_PATH opens nothing), so that a FIFO
    // cannot block the reader and a device is never opened; only a regular
    // file is then opened for reading, through that very descriptor.
    const UniqueFd located(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!located.valid())
        throw ImageError(ImageError::Kind::unreadable, "open " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(located.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw ImageError(ImageError::Kind::unreadable, "not a regular file: " + path.string());
    // `located` must stay open until the second open is done, since this path names its descriptor
    // number.
    const std::string reopen = "/proc/self/fd/" + std::to_string(located.get());
    int fd;
    do {
        fd = ::open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw ImageError(ImageError::Kind::unreadable, "open " + path.string() + ": " + std::strerror(errno));
    fd_.reset(fd);
    size_ = static_cast<std::uint64_t>(info.st_size);
    if (size_ == 0) throw ImageError(ImageError::Kind::empty, path.string());
}

bool ImageFileReader::readAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
    // An empty head_ lets only a read of no bytes at offset 0 through here, so keepHead need not
    // have been called.
    if (offset <= head_.size() && count <= head_.size() - offset) {
        if (count > 0) std::memcpy(out, head_.data() + offset, count);
        return true;
    }
    // A failed block read is not final: the exact range is then tried on the file itself.
    if (count <= kSmallRead && readBlock(offset, count, out)) return true;
    return readFile(offset, count, out);
}

bool ImageFileReader::readBlock(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
    if (offset > size_ || count > size_ - offset) return false;
    if (count == 0) return true;
    if (!blocks_) blocks_ = std::make_unique<Block[]>(2);
    // The block loaded last is tried first. A hit leaves lastBlock_ alone, so the next load
    // replaces the older load, even if that one was used more recently.
    for (int k : {lastBlock_, 1 - lastBlock_}) {
        const Block& b = blocks_[static_cast<std::size_t>(k)];
        if (b.size > 0 && offset >= b.offset && offset - b.offset <= b.size && count <= b.size - (offset - b.offset)) {
            std::memcpy(out, b.bytes + (offset - b.offset), count);
            return true;
        }
    }
    // The aligned block around the read, or one from the read on where it
    // crosses the block's end.
    std::uint64_t start = offset / kBlock * kBlock;
    // With 4096-byte blocks, 100 bytes at 5000 load the block at 4096, but 200 bytes at 8100 would
    // end at 8300, past 8192, so the block starts at 8100. Small reads are at most 512 bytes and
    // therefore fit.
    if (offset + count > start + kBlock) start = offset;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size_ - start));
    lastBlock_ = 1 - lastBlock_;
    Block& b = blocks_[static_cast<std::size_t>(lastBlock_)];
    // Marked empty before the read, because a failed read may leave the buffer half overwritten
    // and it must not be served later.
    b.size = 0;
    if (!readFile(start, size, b.bytes)) return false;  // the file shrank: read what is asked alone
    b.offset = start;
    b.size = size;
    std::memcpy(out, b.bytes + (offset - start), count);
    return true;
}

bool ImageFileReader::readFile(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
    std::size_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop goes on from `done`. A return of 0
        // is the end of the file and fails the read, with `out` possibly partly filled.
        const ssize_t n = ::pread(fd_.get(), out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

FileBytes ImageFileReader::readAll(std::uint64_t limit) const {
    // Checked before the allocation, so an oversized file costs no memory.
    if (size_ > limit) throw ImageError(ImageError::Kind::tooLarge, "file of " + std::to_string(size_) + " bytes");
    FileBytes bytes(static_cast<std::size_t>(size_));
    if (!readAt(0, bytes.size(), bytes.data())) throw ImageError(ImageError::Kind::damaged, "short read");
    return bytes;
}

void ImageFileReader::keepHead(std::size_t count) {
    FileBytes bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)));
    if (!readFile(0, bytes.size(), bytes.data())) throw ImageError(ImageError::Kind::unreadable, "short read");
    // Replaced only after a full read; on failure the former head stays in use.
    head_ = std::move(bytes);
}

std::vector<std::uint8_t> ImageFileReader::head(std::size_t count) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)));
    if (!readAt(0, bytes.size(), bytes.data())) throw ImageError(ImageError::Kind::unreadable, "short read");
    return bytes;
}

}  // namespace selvarin::imaging
