#include "imaging/ImageFileReader.h"

#include "imaging/ImageError.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin::imaging {

bool MemorySource::readAt(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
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
    std::size_t done = 0;
    while (done < count) {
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
    if (size_ > limit) throw ImageError(ImageError::Kind::tooLarge, "file of " + std::to_string(size_) + " bytes");
    FileBytes bytes(static_cast<std::size_t>(size_));
    if (!readAt(0, bytes.size(), bytes.data())) throw ImageError(ImageError::Kind::damaged, "short read");
    return bytes;
}

std::vector<std::uint8_t> ImageFileReader::head(std::size_t count) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)));
    if (!readAt(0, bytes.size(), bytes.data())) throw ImageError(ImageError::Kind::unreadable, "short read");
    return bytes;
}

}  // namespace selvarin::imaging
