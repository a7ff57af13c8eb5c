/*
 * Times two ways of storing the same bytes durably, so that an operation's time can be set against
 * what the disk itself costs. One way makes a new file at every write. The other rotates files
 * between a record, its previous copy and a spare, and needs a few writes before a spare exists.
 * The comparison reads back the snapshot an operation left, writes those bytes both ways in the
 * same folder and gathers the times in parallel lists, from which the report takes medians and
 * ratios.
 */
#include "DiskFloor.h"
#include "BenchSummary.h"
#include "Spread.h"

#include "platform/LateRelease.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace selvarin::bench {

namespace {

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes its own copy because sorting the caller's list would break the sample-by-sample pairing
// that the report relies on. Gives 0 for no samples; for 4, 1, 3, 2 it averages the middle pair 2
// and 3 to 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A single write may take fewer bytes than asked, so the loop goes on from where the last one
// stopped. A result of 0 aborts too, or the loop would never end.
void writeWhole(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
}

constexpr const char* kRecord = "floor-kept.json";
constexpr const char* kPrevious = "floor-kept.previous.json";
constexpr const char* kWritten = ".floor-taken";  // the file being written
// The record's second name on its way to the previous copy, and after the
// swap the replaced previous copy's name: the file kept between writes.
constexpr const char* kLink = ".floor-link";

// A symbolic link counts as itself, even when its target is gone.
bool exists(int folder, const char* name) {
    struct stat status {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

void writeFreshLikeTheFloor(std::string_view bytes, const std::filesystem::path& folder, int folderDescriptor) {
    const std::filesystem::path temporary = folder / "floor.tmp";
    const std::filesystem::path target = folder / "floor.json";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    writeWhole(fd, bytes);
    ::fsync(fd);
    ::close(fd);
    std::rename(temporary.c_str(), target.c_str());
    ::fsync(folderDescriptor);
}

KeptFileFloor::KeptFileFloor(const std::filesystem::path& folder)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_ < 0) std::abort();
    // A leftover name would make the exclusive create or the link in a later write fail. Names
    // that are absent are simply passed over.
    for (const char* name : {kRecord, kPrevious, kWritten, kLink}) ::unlinkat(folder_, name, 0);
}

KeptFileFloor::~KeptFileFloor() {
    for (const char* name : {kRecord, kPrevious, kWritten, kLink}) ::unlinkat(folder_, name, 0);
    ::close(folder_);
}

void KeptFileFloor::write(std::string_view bytes) {
    // The kept file, under a fresh name, opened for writing; else a new file.
    int fd = -1;
    const bool over = kept_;
    if (over) {
        // Moving the spare away also frees the link name, which linkat below needs unused.
        if (::renameat(folder_, kLink, folder_, kWritten) != 0) std::abort();
        // Opened without truncation, so the old contents stay in place to be written over.
        fd = ::openat(folder_, kWritten, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        fd = ::openat(folder_, kWritten, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) std::abort();
    // The spare is used up from here on; only a successful swap below provides another.
    kept_ = false;
    // The previous copy: the record's file under a second name, swapped with
    // the previous copy, whose file is then kept for the next write.
    bool demoted = false;
    if (exists(folder_, kRecord)) {
        if (::linkat(folder_, kRecord, folder_, kLink, 0) != 0) std::abort();
        // The exchange needs both names to exist. On the second write there is no previous copy
        // yet, so it fails with ENOENT and a plain rename makes one, leaving no spare.
        if (::renameat2(folder_, kLink, folder_, kPrevious, RENAME_EXCHANGE) == 0) {
            demoted = true;
        } else {
            if (errno != ENOENT) std::abort();
            if (::renameat(folder_, kLink, folder_, kPrevious) != 0) std::abort();
        }
    }
    writeWhole(fd, bytes);
    if (over) {
        // Cuts off the old tail: 900 bytes written over a 1,000-byte file would otherwise leave
        // 100 stale ones at the end.
        if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) std::abort();
        if (::fdatasync(fd) != 0) std::abort();
    } else if (::fsync(fd) != 0) {
        std::abort();
    }
    ::close(fd);
    // The record's old file survives this replacement through its second name, the previous copy.
    if (::renameat(folder_, kWritten, folder_, kRecord) != 0) std::abort();
    ::fsync(folder_);
    kept_ = demoted;
}

// From an empty folder this takes three writes: the first makes the record, the second the
// previous copy, the third swaps out a spare. With a spare already kept it writes nothing.
void KeptFileFloor::warm(std::string_view bytes) {
    while (!kept_) write(bytes);
}

// The floor's files go in the snapshot's own folder, so both are measured on the same file system.
// The folder is read from the member, which is initialized first, as the parameter has been moved
// from.
FloorComparison::FloorComparison(std::filesystem::path snapshot)
    : snapshot_(std::move(snapshot)), kept_(snapshot_.parent_path()) {}

FloorComparison::~FloorComparison() = default;

void FloorComparison::add(std::chrono::nanoseconds operation, const RecoverySaveStatistics& steps,
                          std::chrono::nanoseconds cpu) {
    // The files the operation replaced are freed, and that freeing committed
    // to the disk, before the floors are measured: they do not pay for them.
    platform::settleLateReleases();
    ::syncfs(kept_.folder());
    operations_.push_back(milliseconds(operation));
    if (cpu.count() >= 0) cpus_.push_back(milliseconds(cpu));
    checks_.push_back(milliseconds(steps.storedCheck));
    encodes_.push_back(milliseconds(steps.encode));
    writes_.push_back(milliseconds(steps.write));
    readBacks_.push_back(milliseconds(steps.readBack));
    const std::string bytes = StateMigration::checkedRead(platform::realFileSystem(), snapshot_);
    snapshotBytes_ = static_cast<double>(bytes.size());
    // Writes only on the first call, outside the timing; after that, each timed write leaves a
    // spare for the next.
    kept_.warm(bytes);
    // The sync before the clock starts keeps one floor's pending disk work from being charged to
    // the other.
    const auto timed = [&](auto write, std::vector<double>& into) {
        ::syncfs(kept_.folder());
        const auto started = std::chrono::steady_clock::now();
        write();
        into.push_back(milliseconds(std::chrono::steady_clock::now() - started));
    };
    const auto kept = [&] { timed([&] { kept_.write(bytes); }, floors_); };
    const auto fresh = [&] {
        timed([&] { writeFreshLikeTheFloor(bytes, snapshot_.parent_path(), kept_.folder()); }, freshFloors_);
    };
    // The operation just added is already counted, so the first sample runs the kept-file floor
    // first and the second the fresh one.
    if (operations_.size() % 2) {
        kept();
        fresh();
    } else {
        fresh();
        kept();
    }
}

double FloorComparison::operationSeconds() const { return median(operations_) / 1000; }
// With no processor times given the result is -1, which can't be mistaken for a measured 0.
double FloorComparison::operationCpuSeconds() const { return cpus_.empty() ? -1 : median(cpus_) / 1000; }
double FloorComparison::floorSeconds() const { return median(floors_) / 1000; }

void FloorComparison::report(benchmark::State& state) const {
    const double operation = median(operations_);
    const double floor = median(floors_);
    const double fresh = median(freshFloors_);
    state.counters["op_ms"] = operation;
    if (!cpus_.empty()) state.counters["op_cpu_ms"] = median(cpus_);
    state.counters["storedCheck_ms"] = median(checks_);
    state.counters["encode_ms"] = median(encodes_);
    state.counters["write_ms"] = median(writes_);
    state.counters["readBack_ms"] = median(readBacks_);
    state.counters["floor_ms"] = floor;
    state.counters["freshFloor_ms"] = fresh;
    // A ratio of medians, 1.5 for 30 ms over 20 ms; a zero floor gives 0 instead of a division by
    // zero.
    state.counters["toFloor"] = floor > 0 ? operation / floor : 0;
    state.counters["toFreshFloor"] = fresh > 0 ? operation / fresh : 0;
    state.counters["goal_ms"] = floorGoalSeconds(floor / 1000) * 1000;
    state.counters["met"] = withinFloorGoal(operation / 1000, floor / 1000) ? 1 : 0;
    // The operation's own main-thread work: its time less its snapshot's write, sample by sample.
    std::vector<double> beside;
    // Both lists grow by one in every add, so equal indexes belong to the same operation.
    // Subtracting medians would differ: operations 10, 20, 60 with writes 5, 18, 10 leave 5, 2,
    // 50, median 5, not 20 - 10 = 10.
    for (std::size_t i = 0; i < operations_.size(); ++i) beside.push_back(operations_[i] - writes_[i]);
    state.counters["besideWrite_ms"] = median(beside);
    state.counters["besideWrite_p99_ms"] = percentile99(beside);
    state.counters["bytes_MB"] = snapshotBytes_ / 1e6;
    state.counters["op_p99_ms"] = percentile99(operations_);
    state.counters["floor_p99_ms"] = percentile99(floors_);
}

}  // namespace selvarin::bench
