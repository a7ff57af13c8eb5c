#include "DiskFloor.h"
#include "Spread.h"

#include "platform/LateRelease.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace selvarin::bench {

namespace {

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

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

void rewriteAndSyncLikeTheFloor(std::string_view bytes, const std::filesystem::path& folder, int folderDescriptor) {
    const std::filesystem::path kept = folder / "floor-kept.tmp";
    const int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) std::abort();
    ::fdatasync(fd);
    ::close(fd);
    if (::renameat2(folderDescriptor, "floor-kept.tmp", folderDescriptor, "floor-rewrite.json", RENAME_EXCHANGE) != 0 &&
        ::renameat(folderDescriptor, "floor-kept.tmp", folderDescriptor, "floor-rewrite.json") != 0)
        std::abort();
    ::fsync(folderDescriptor);
}

FloorComparison::FloorComparison(std::filesystem::path snapshot)
    : snapshot_(std::move(snapshot)),
      folder_(::open(snapshot_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_ < 0) std::abort();
}

FloorComparison::~FloorComparison() { ::close(folder_); }

void FloorComparison::add(std::chrono::nanoseconds operation, const RecoverySaveStatistics& steps) {
    // The files the operation replaced are freed, and that freeing committed
    // to the disk, before the floor is measured: the floor does not pay for them.
    platform::settleLateReleases();
    ::syncfs(folder_);
    operations_.push_back(milliseconds(operation));
    checks_.push_back(milliseconds(steps.storedCheck));
    encodes_.push_back(milliseconds(steps.encode));
    writes_.push_back(milliseconds(steps.write));
    readBacks_.push_back(milliseconds(steps.readBack));
    const std::string bytes = StateMigration::checkedRead(platform::realFileSystem(), snapshot_);
    snapshotBytes_ = static_cast<double>(bytes.size());
    const auto started = std::chrono::steady_clock::now();
    writeAndSyncLikeTheFloor(bytes, snapshot_.parent_path(), folder_);
    floors_.push_back(milliseconds(std::chrono::steady_clock::now() - started));
}

void FloorComparison::report(benchmark::State& state) const {
    state.counters["op_ms"] = median(operations_);
    state.counters["storedCheck_ms"] = median(checks_);
    state.counters["encode_ms"] = median(encodes_);
    state.counters["write_ms"] = median(writes_);
    state.counters["readBack_ms"] = median(readBacks_);
    state.counters["floor_ms"] = median(floors_);
    state.counters["toFloor"] = median(floors_) > 0 ? median(operations_) / median(floors_) : 0;
    // The operation's own main-thread work: its time less its snapshot's write, sample by sample.
    std::vector<double> beside;
    for (std::size_t i = 0; i < operations_.size(); ++i) beside.push_back(operations_[i] - writes_[i]);
    state.counters["besideWrite_ms"] = median(beside);
    state.counters["besideWrite_p99_ms"] = percentile99(beside);
    state.counters["bytes_MB"] = snapshotBytes_ / 1e6;
    state.counters["op_p99_ms"] = percentile99(operations_);
    state.counters["floor_p99_ms"] = percentile99(floors_);
}

}  // namespace selvarin::bench
