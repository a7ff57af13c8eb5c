#include "DiskFloor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace selvarin::bench {

void writeAndSyncLikeTheFloor(std::string_view bytes, const std::filesystem::path& folder, int folderDescriptor) {
    const std::filesystem::path temporary = folder / "floor.tmp";
    const std::filesystem::path target = folder / "floor.json";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    ::fsync(fd);
    ::close(fd);
    std::rename(temporary.c_str(), target.c_str());
    ::fsync(folderDescriptor);
}

}  // namespace selvarin::bench
